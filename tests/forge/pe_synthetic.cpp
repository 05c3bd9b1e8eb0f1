// A small PE file built from the published format alone, for tests and fuzzing where no cross
// compiler is at hand: code with calls, data with absolute addresses and their base
// relocations, imports by name and by ordinal, exports with a forwarder, and a resource tree
// with a group icon and a named type.
#include <cstring>
#include <string>

#include "pe_forge.h"

namespace kestrelon::forge {

namespace {

constexpr uint32_t RawDataAlignment = 0x200;
constexpr uint32_t SectionAlignment = 0x1000;

struct Writer {
  Bytes b;
  explicit Writer(size_t size = 0) : b(size, 0) {}
  void put16(size_t at, uint32_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
  size_t text(size_t at, const std::string& s) {
    std::memcpy(&b.at(at), s.c_str(), s.size() + 1);
    return at + s.size() + 1;
  }
};

struct SectionSpec {
  const char* name;
  uint32_t rva;
  Bytes data;
  uint32_t characteristics;
};

Bytes importSection(uint32_t base) {
  // Descriptors, lookup tables, address tables, hint/name entries, DLL names.
  Writer w(0x200);
  struct Dll {
    const char* name;
    std::vector<std::pair<uint32_t, const char*>> items;  // ordinal, or 0 and a name
  };
  const Dll dlls[] = {{"KERNEL32.dll", {{0, "GetTickCount"}, {0, "Sleep"}}},
                      {"WS2_32.dll", {{3, nullptr}, {115, nullptr}}},
                      {"USER32.dll", {{0, "MessageBoxA"}}}};
  size_t lookup = 4 * 20, names = 0x100;
  size_t address = lookup + 4 * (2 + 1 + 2 + 1 + 1 + 1);
  size_t d = 0;
  for (const Dll& dll : dlls) {
    w.put32(d, base + static_cast<uint32_t>(lookup));
    w.put32(d + 16, base + static_cast<uint32_t>(address));
    for (const auto& [ordinal, name] : dll.items) {
      uint32_t value = 0x80000000u | ordinal;
      if (name != nullptr) {
        names += names & 1;
        value = base + static_cast<uint32_t>(names);
        w.put16(names, 7);
        names = w.text(names + 2, name);
      }
      w.put32(lookup, value);
      w.put32(address, value);
      lookup += 4;
      address += 4;
    }
    lookup += 4;
    address += 4;
    d += 20;
  }
  d = 0;
  for (const Dll& dll : dlls) {
    w.put32(d + 12, base + static_cast<uint32_t>(names));
    names = w.text(names, dll.name);
    d += 20;
  }
  return w.b;
}

Bytes exportSection(uint32_t base, uint32_t code) {
  Writer w(0x100);
  w.put32(12, base + 0x80);  // Name
  w.put32(16, 1);            // Base
  w.put32(20, 3);            // NumberOfFunctions
  w.put32(24, 2);            // NumberOfNames
  w.put32(28, base + 40);
  w.put32(32, base + 52);
  w.put32(36, base + 60);
  w.put32(40, code + 0x10);
  w.put32(44, base + 0xA0);  // a forwarder: its text lies inside the directory
  w.put32(48, code + 0x40);
  w.put32(52, base + 0x90);
  w.put32(56, base + 0x98);
  w.put16(60, 0);
  w.put16(62, 2);
  w.text(0x80, "synthetic.dll");
  w.text(0x90, "Alpha");
  w.text(0x98, "Gamma");
  w.text(0xA0, "KERNEL32.Sleep");
  w.b.resize(0xB0);
  return w.b;
}

Bytes resourceSection(uint32_t base) {
  // Root: a named type ("DATA") and two id types (3 icon, 14 group icon); each with one name
  // and one language. Directories first, then the data entries, the names, and the data.
  Writer w(0x200);
  auto directory = [&](size_t at, uint32_t named, uint32_t ids) {
    w.put16(at + 12, named);
    w.put16(at + 14, ids);
  };
  auto entry = [&](size_t at, uint32_t name, uint32_t child) {
    w.put32(at, name);
    w.put32(at + 4, child);
  };
  constexpr uint32_t Dir = 0x80000000u;
  directory(0, 1, 2);
  entry(16, Dir | 0x150, Dir | 0x28);  // "DATA"
  entry(24, 3, Dir | 0x40);
  entry(32, 14, Dir | 0x58);
  const size_t nameDirs[] = {0x70, 0x88, 0xA0};
  const size_t dataEntries[] = {0xB8, 0xC8, 0xD8};
  for (size_t i = 0; i < 3; ++i) {
    const size_t typeDir = 0x28 + 0x18 * i;
    directory(typeDir, i == 0 ? 1 : 0, i == 0 ? 0 : 1);
    entry(typeDir + 16, i == 0 ? (Dir | 0x15A) : 1, Dir | static_cast<uint32_t>(nameDirs[i]));
    directory(nameDirs[i], 0, 1);
    entry(nameDirs[i] + 16, 0x409, static_cast<uint32_t>(dataEntries[i]));
  }
  const uint32_t sizes[] = {16, 40, 20};
  const size_t data[] = {0x170, 0x180, 0x1B0};
  for (size_t i = 0; i < 3; ++i) {
    w.put32(dataEntries[i], base + static_cast<uint32_t>(data[i]));
    w.put32(dataEntries[i] + 4, sizes[i]);
  }
  const char16_t* labels[] = {u"DATA", u"BLOB"};
  size_t at = 0x150;  // behind the data entries, which end at 0xE8
  for (const char16_t* label : labels) {
    const size_t length = std::char_traits<char16_t>::length(label);
    w.put16(at, static_cast<uint32_t>(length));
    for (size_t k = 0; k < length; ++k) w.put16(at + 2 + 2 * k, label[k]);
    at += 2 + 2 * length;
  }
  w.text(0x170, "named blob 0123");
  for (size_t k = 0; k < 40; ++k) w.b[0x180 + k] = static_cast<uint8_t>(k * 7);
  // Group icon: reserved, type 1, one image of 16x16, 32 bits, 40 bytes, id 1.
  const Bytes group = hex("0000 0100 0100 1010 0000 0100 2000 28000000 0100");
  std::copy(group.begin(), group.end(), w.b.begin() + 0x1B0);
  w.b.resize(0x1C8);
  return w.b;
}

}  // namespace

Bytes makeSyntheticPe(uint32_t seed, bool dll) {
  const uint32_t imageBase = dll ? 0x10000000 : 0x400000;
  std::vector<SectionSpec> sections = {
      {".text", 0x1000, sampleBytes(0x5F0, seed, true), 0x60000020},
      {".data", 0x2000, {}, 0xC0000040},
      {".idata", 0x3000, importSection(0x3000), 0xC0000040},
      {".edata", 0x4000, exportSection(0x4000, 0x1000), 0x40000040},
      {".rsrc", 0x5000, resourceSection(0x5000), 0x40000040},
      {".reloc", 0x6000, {}, 0x42000040},
  };
  // Absolute addresses into the code, and the block that relocates them.
  Writer data(0x40), reloc(8 + 2 * 8);
  reloc.put32(0, 0x2000);
  reloc.put32(4, 8 + 2 * 8);
  for (uint32_t k = 0; k < 8; ++k) {
    data.put32(4 * k + 8, imageBase + 0x1000 + 0x20 * k);
    reloc.put16(8 + 2 * k, 0x3000 | (4 * k + 8));
  }
  sections[1].data = data.b;
  sections[5].data = reloc.b;

  const size_t pe = 0x80;
  Writer f(0x400);
  f.b[0] = 'M';
  f.b[1] = 'Z';
  f.put16(0x18, 0x40);
  f.put32(0x3C, pe);
  std::memcpy(&f.b[pe], "PE\0\0", 4);
  f.put16(pe + 4, 0x14C);
  f.put16(pe + 6, static_cast<uint32_t>(sections.size()));
  f.put32(pe + 8, 0x5EED0000 | (seed & 0xFFFF));
  f.put16(pe + 20, 0xE0);
  f.put16(pe + 22, dll ? 0x2102 : 0x0102);
  f.put16(pe + 24, 0x10B);
  f.put32(pe + 28, 0x600);  // SizeOfCode
  f.put32(pe + 40, 0x1000);
  f.put32(pe + 44, 0x1000);
  f.put32(pe + 52, imageBase);
  f.put32(pe + 56, SectionAlignment);
  f.put32(pe + 60, RawDataAlignment);
  f.put16(pe + 64, 4);
  f.put16(pe + 72, 4);
  f.put32(pe + 80, 0x7000);  // SizeOfImage
  f.put32(pe + 84, 0x400);   // SizeOfHeaders
  f.put16(pe + 92, 2);       // a GUI program
  f.put32(pe + 96, 0x100000);
  f.put32(pe + 100, 0x1000);
  f.put32(pe + 104, 0x100000);
  f.put32(pe + 108, 0x1000);
  f.put32(pe + 116, 16);
  auto setDirectory = [&](int index, uint32_t rva, size_t size) {
    f.put32(pe + 120 + 8 * static_cast<size_t>(index), rva);
    f.put32(pe + 124 + 8 * static_cast<size_t>(index), static_cast<uint32_t>(size));
  };
  setDirectory(0, 0x4000, sections[3].data.size());
  setDirectory(1, 0x3000, sections[2].data.size());
  setDirectory(2, 0x5000, sections[4].data.size());
  setDirectory(5, 0x6000, sections[5].data.size());
  setDirectory(12, 0x3000 + 4 * 20 + 4 * 8, 4 * 8);

  size_t raw = 0x400;
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionSpec& s = sections[i];
    const size_t h = pe + 248 + 40 * i;
    std::memcpy(&f.b[h], s.name, std::strlen(s.name));
    const size_t rawSize =
        (s.data.size() + RawDataAlignment - 1) / RawDataAlignment * RawDataAlignment;
    f.put32(h + 8, static_cast<uint32_t>(s.data.size()));
    f.put32(h + 12, s.rva);
    f.put32(h + 16, static_cast<uint32_t>(rawSize));
    f.put32(h + 20, static_cast<uint32_t>(raw));
    f.put32(h + 36, s.characteristics);
    f.b.resize(raw + rawSize, 0);
    std::copy(s.data.begin(), s.data.end(), f.b.begin() + static_cast<std::ptrdiff_t>(raw));
    raw += rawSize;
  }
  return f.b;
}

}  // namespace kestrelon::forge
