// The LE layout written here: the 196-byte header, then object table, page map, resident
// names, entry table, fixup page table, fixup records (the last three bytes zero, pointed at
// as the empty import tables), the data pages, the non-resident names.
#include "wcle_forge.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kestrelon::forge {

namespace {

constexpr uint32_t LeHeaderSize = 196;

void putLe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void pushLe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void pushLe32(Bytes& b, uint32_t v) {
  pushLe16(b, v);
  pushLe16(b, v >> 16);
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
uint32_t size32(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

uint32_t pagesFor(uint32_t length, uint32_t pageSize) { return (length + pageSize - 1) / pageSize; }

// Everything an LE file holds, tables already encoded.
struct LeParts {
  uint32_t pageSize = 4096;
  uint32_t pages = 0;
  uint32_t lastPageBytes = 0;
  uint32_t cs = 1, eip = 0, ss = 1, esp = 0, autoData = 0;
  Bytes objects;  // 24 bytes each
  Bytes residentNames, entries, fixupPages, fixupRecords, data, nonResidentNames;
};

// Lays the tables out one after another right behind the 196-byte header and records each table's
// offset in the header as it goes, so the header offsets match the append order at the end. Table
// offsets count from the start of the LE header. The data pages offset counts from `exeStart`
// instead: for a 128-byte stub with `exeStart` 0 and tables ending at 0x400, it is 0x480.
Bytes writeLe(const Bytes& stub, uint32_t exeStart, const LeParts& p) {
  // Each object table entry is 24 bytes, so the count is derived from the encoded table's length.
  const uint32_t objectCount = size32(p.objects) / 24;
  Bytes h(LeHeaderSize, 0);
  h[0] = 'L';
  h[1] = 'E';
  putLe16(h, 0x08, 2);      // 80386
  putLe16(h, 0x0A, 1);      // OS/2 style, as the DOS extenders take it
  putLe32(h, 0x10, 0x200);  // module flags: a program
  putLe32(h, 0x14, p.pages);
  putLe32(h, 0x18, p.cs);
  putLe32(h, 0x1C, p.eip);
  putLe32(h, 0x20, p.ss);
  putLe32(h, 0x24, p.esp);
  putLe32(h, 0x28, p.pageSize);
  putLe32(h, 0x2C, p.lastPageBytes);
  uint32_t at = LeHeaderSize;
  putLe32(h, 0x40, at);
  putLe32(h, 0x44, objectCount);
  at += size32(p.objects);
  putLe32(h, 0x48, at);
  // The page map holds 4 bytes per page.
  at += 4 * p.pages;
  putLe32(h, 0x58, at);
  at += size32(p.residentNames);
  putLe32(h, 0x5C, at);
  at += size32(p.entries);
  const uint32_t fixupPageTable = at;
  putLe32(h, 0x68, at);
  at += size32(p.fixupPages);
  putLe32(h, 0x6C, at);
  at += size32(p.fixupRecords);
  // The import module and import procedure tables both point at the last three bytes of the fixup
  // records.
  putLe32(h, 0x70, at - 3);
  putLe32(h, 0x78, at - 3);
  // The fixup section is the page table plus the records. The loader section runs from the object
  // table, which starts at 196, to the fixup page table, and then on through the fixup section.
  const uint32_t fixupSection = size32(p.fixupRecords) + size32(p.fixupPages);
  putLe32(h, 0x30, fixupSection);
  putLe32(h, 0x38, fixupSection + fixupPageTable - LeHeaderSize);
  const uint32_t dataPages = size32(stub) - exeStart + at;
  putLe32(h, 0x80, dataPages);
  // Without non-resident names, offsets 0x88 and 0x8C stay zero. With them, the table sits right
  // behind the data pages and uses the same base.
  if (!p.nonResidentNames.empty()) {
    putLe32(h, 0x88, dataPages + size32(p.data));
    putLe32(h, 0x8C, size32(p.nonResidentNames));
  }
  putLe32(h, 0x94, p.autoData);

  Bytes file = stub;
  append(file, h);
  append(file, p.objects);
  // Pages are numbered 1 to `pages` in file order. The number is stored high byte first in the
  // entry's middle two bytes, with zero flags: page 0x0102 gives 00 01 02 00.
  for (uint32_t i = 1; i <= p.pages; ++i) {
    const Bytes entry{0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0};
    append(file, entry);
  }
  // Same order as the offsets computed above.
  for (const Bytes* part :
       {&p.residentNames, &p.entries, &p.fixupPages, &p.fixupRecords, &p.data, &p.nonResidentNames})
    append(file, *part);
  return file;
}

// Flat layout of the program's objects: each begins at the sum of the virtual sizes before
// it, each rounded up to the page size.
struct Flat {
  std::vector<uint32_t> base;  // by object index (0-based)
  std::vector<uint32_t> pages;
  Bytes image;  // every page of every object
  // `object` is 1-based. `vector::at` throws std::out_of_range for an object number outside the
  // table.
  uint32_t at(uint32_t object, uint32_t offset) const { return base.at(object - 1) + offset; }
};

// Pads each object to whole pages of its virtual size. In the sample, code 0x2345 takes 3 pages at
// base 0, data 0x10800 takes 17 pages at 0x3000, and stack takes 2 pages at 0x14000, for 22 pages
// in all.
Flat flatten(const LeProgram& program) {
  Flat f;
  const uint32_t page = program.pageSize;
  for (const LeObject& o : program.objects) {
    if (o.data.size() > o.virtualSize)
      throw std::invalid_argument("forge: object data beyond its size");
    f.base.push_back(size32(f.image));
    f.pages.push_back(pagesFor(o.virtualSize, page));
    Bytes padded = o.data;
    padded.resize(size_t{f.pages.back()} * page, 0);
    append(f.image, padded);
  }
  return f;
}

// Each entry holds virtual size, relocation base, flags, 1-based first page, page count and the
// reserved word. With the sample's page counts, the first pages are 1, 4 and 21.
Bytes objectTable(const LeProgram& program, const Flat& flat, bool flatBasesInReserved) {
  Bytes table;
  uint32_t firstPage = 1;
  for (size_t k = 0; k < program.objects.size(); ++k) {
    const LeObject& o = program.objects[k];
    pushLe32(table, o.virtualSize);
    pushLe32(table, o.relocationBase);
    pushLe32(table, o.flags);
    pushLe32(table, firstPage);
    pushLe32(table, flat.pages[k]);
    pushLe32(table, flatBasesInReserved ? flat.base[k] : 0);
    firstPage += flat.pages[k];
  }
  return table;
}

// A type 0 bundle is its count and a zero type byte. A type 3 bundle is its entry count as one
// byte, type 3, a 16-bit object, then a flags byte and a 32-bit offset per entry. With `flat`,
// every bundle names object 1 and offsets become flat addresses, so object 2 offset 0x1004 becomes
// 0x4004. A zero byte ends the table.
Bytes entryTable(const LeProgram& program, const Flat* flat) {
  Bytes out;
  for (const LeBundle& b : program.entries) {
    if (b.type == 0) {
      out.push_back(b.count);
      out.push_back(0);
      continue;
    }
    out.push_back(static_cast<uint8_t>(b.entries.size()));
    out.push_back(3);
    pushLe16(out, flat ? 1 : b.object);
    for (const auto& [flags, offset] : b.entries) {
      out.push_back(flags);
      pushLe32(out, flat ? flat->at(b.object, offset) : offset);
    }
  }
  out.push_back(0);
  return out;
}

// Flags 0x10 is set only when the target offset needs 32 bits: 0x10100 takes four bytes, 0x1234
// takes two.
void pushTargetRecord(Bytes& out, uint8_t sourceType, uint32_t sourceOffset, uint32_t object,
                      uint32_t target) {
  const bool wide = target > 0xFFFF;
  out.push_back(sourceType);
  out.push_back(wide ? 0x10 : 0x00);
  pushLe16(out, sourceOffset);
  out.push_back(static_cast<uint8_t>(object));
  if (wide)
    pushLe32(out, target);
  else
    pushLe16(out, target);
}

// The original's fixup records, page by page: self-relative, then selectors, then the 32-bit
// offsets, the one that crossed in from the page before first. The image gets the target
// offset in each 32-bit source and zero in each self-relative source.
void originalFixups(const LeProgram& program, const Flat& flat, Bytes& image, Bytes& pageTable,
                    Bytes& records) {
  const uint32_t page = program.pageSize;
  struct Placed {
    uint32_t position;
    const LeFixup* fixup;
  };
  std::vector<Placed> placed;
  // Fixups are placed by flat position so each page's records come out in ascending source order
  // within each kind.
  for (const LeFixup& fx : program.fixups) placed.push_back({flat.at(fx.object, fx.offset), &fx});
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.position < b.position; });
  const uint32_t pages = size32(flat.image) / page;
  pageTable.clear();
  records.clear();
  // The page table gets a leading 0 and then the running record length after each page, giving
  // pages+1 entries. Entries q and q+1 bracket page q's records.
  pushLe32(pageTable, 0);
  for (uint32_t q = 0; q < pages; ++q) {
    const uint32_t begin = q * page;
    const uint32_t end = begin + page;
    auto inPage = [&](const Placed& p, LeFixupKind kind) {
      return p.fixup->kind == kind && p.position >= begin && p.position < end;
    };
    for (const Placed& p : placed)
      if (inPage(p, LeFixupKind::SelfRelative32)) {
        // A 4-byte source must end inside its page.
        if (p.position % page > page - 4)
          throw std::invalid_argument("forge: self-relative fixup across pages");
        putLe32(image, p.position, 0);
        pushTargetRecord(records, 0x08, p.position % page, p.fixup->targetObject,
                         p.fixup->targetOffset);
      }
    for (const Placed& p : placed)
      if (inPage(p, LeFixupKind::Selector16)) {
        if (p.position % page > page - 2)
          throw std::invalid_argument("forge: selector fixup across pages");
        // A selector record has type 0x02, no flags, the source offset and the target object, with
        // no target offset.
        records.insert(records.end(), {0x02, 0x00});
        pushLe16(records, p.position % page);
        records.push_back(static_cast<uint8_t>(p.fixup->targetObject));
      }
    // An Offset32 source that starts in the page before and reaches into this one is recorded
    // again here, with a source offset below zero truncated to 16 bits. The sample fixup at 0xFFE
    // gets 0xFFFE in page 1, after its ordinary record in page 0.
    for (const Placed& p : placed)
      if (p.fixup->kind == LeFixupKind::Offset32 && p.position < begin && p.position + 4 > begin)
        pushTargetRecord(records, 0x07, (p.position - begin) & 0xFFFF, p.fixup->targetObject,
                         p.fixup->targetOffset);
    for (const Placed& p : placed)
      if (inPage(p, LeFixupKind::Offset32)) {
        putLe32(image, p.position, p.fixup->targetOffset);
        pushTargetRecord(records, 0x07, p.position % page, p.fixup->targetObject,
                         p.fixup->targetOffset);
      }
    pushLe32(pageTable, size32(records));
  }
  // These three zero bytes are what the import table offsets point at.
  records.insert(records.end(), 3, 0);
}

// Encodes ascending positions as deltas from the previous one, starting from -4, so the first
// delta is position+4. Positions 0x20 and 0x40 give 0x24 and 0x20. A delta below 0xF0 takes one
// byte. Below 0x100000 it takes 0xF0 ORed with the delta's upper bits, then the low 16 bits:
// 0x1FF8 gives F0 F8 1F. Anything larger gives F0 00 00 followed by 32 bits. A zero byte ends the
// stream.
Bytes relocationStream(const std::vector<uint32_t>& positions) {
  Bytes out;
  int64_t last = -4;
  for (uint32_t p : positions) {
    const auto delta = static_cast<uint32_t>(p - last);
    // A delta of zero means a repeated position and could not be told apart from the terminator.
    if (delta == 0) throw std::invalid_argument("forge: two fixups at one place");
    if (delta < 0xF0) {
      out.push_back(static_cast<uint8_t>(delta));
    } else if (delta < 0x100000) {
      out.push_back(static_cast<uint8_t>(0xF0 | delta >> 16));
      pushLe16(out, delta & 0xFFFF);
    } else {
      out.insert(out.end(), {0xF0, 0x00, 0x00});
      pushLe32(out, delta);
    }
    last = p;
  }
  out.push_back(0);
  return out;
}

// An all-zero image trims to 0.
uint32_t trimmedLength(const Bytes& image) {
  size_t n = image.size();
  while (n > 0 && image[n - 1] == 0) --n;
  return static_cast<uint32_t>(n);
}

}  // namespace

// The bytes-on-last-page field and the 512-byte page count describe `length`: 128 gives 128 and 1.
// Offset 0x3C points at `length`, so the LE header follows the stub directly. Bytes from 64 on get
// a repeating nonzero pattern.
Bytes leDosStub(size_t length) {
  if (length < 64) throw std::invalid_argument("forge: DOS stub below 64 bytes");
  Bytes stub(length, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  putLe16(stub, 2, static_cast<uint32_t>(length % 512));
  putLe16(stub, 4, static_cast<uint32_t>((length + 511) / 512));
  putLe16(stub, 8, 4);  // header paragraphs
  putLe16(stub, 0x18, 0x40);
  putLe32(stub, 0x3C, static_cast<uint32_t>(length));
  for (size_t i = 64; i < length; ++i) stub[i] = static_cast<uint8_t>(0xB4 + i % 7);
  return stub;
}

Bytes buildLe(const LeProgram& program) {
  const Flat flat = flatten(program);
  LeParts p;
  p.pageSize = program.pageSize;
  // The page count comes from the padded image, before trimming.
  p.pages = size32(flat.image) / program.pageSize;
  p.cs = program.eipObject;
  p.eip = program.eipOffset;
  p.ss = program.espObject;
  p.esp = program.espOffset;
  p.autoData = program.autoDataObject;
  p.objects = objectTable(program, flat, false);
  p.residentNames = program.residentNames;
  p.entries = entryTable(program, nullptr);
  p.data = flat.image;
  // Fixups write into the image before trimming, because the values they write decide where the
  // last nonzero byte is.
  originalFixups(program, flat, p.data, p.fixupPages, p.fixupRecords);
  p.data.resize(trimmedLength(p.data));
  // If the trimmed data ends before the last page, the unsigned subtraction wraps to a value of at
  // least a page and the check below throws. The sample ends at 0x15080, giving 22 pages with 0x80
  // bytes on the last.
  p.lastPageBytes = size32(p.data) - (p.pages - 1) * program.pageSize;
  if (p.pages == 0 || p.lastPageBytes == 0 || p.lastPageBytes >= program.pageSize)
    throw std::invalid_argument("forge: the image must end inside its last page");
  p.nonResidentNames = program.nonResidentNames;
  Bytes file = writeLe(program.stub, program.exeStart, p);
  append(file, program.overlay);
  return file;
}

Bytes packWcle(const LeProgram& program, const WcleOptions& o) {
  const uint32_t page = program.pageSize;
  const Flat flat = flatten(program);
  Bytes image = flat.image;
  // The fixups go into the image as flat addresses, then the call trick goes over the code.
  std::vector<uint32_t> offsets, selfRelative;
  std::map<uint32_t, uint8_t> selectors;
  for (const LeFixup& fx : program.fixups) {
    const uint32_t at = flat.at(fx.object, fx.offset);
    const uint32_t target = flat.at(fx.targetObject, fx.targetOffset);
    switch (fx.kind) {
      case LeFixupKind::Offset32:
        // The flat target address is stored most significant byte first.
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(target >> (8 * (3 - i)));
        offsets.push_back(at);
        break;
      case LeFixupKind::SelfRelative32:
        // The self-relative slot gets the flat displacement from the end of the 4-byte source.
        putLe32(image, at, target - (at + 4));
        selfRelative.push_back(at);
        break;
      case LeFixupKind::Selector16:
        if (fx.targetObject != program.espObject && fx.targetObject != program.eipObject)
          throw std::invalid_argument("forge: selector of neither the code nor the stack object");
        // One entry per position, in ascending order. The byte depends on whether the target is
        // the stack object or the code object.
        selectors[at] = fx.targetObject == program.espObject ? 0xDB : 0xCB;
        break;
    }
  }
  // The filter runs over the code object's whole pages only. It is given their flat start, and its
  // result is copied back.
  if (o.filter != 0) {
    const uint32_t code = program.eipObject - 1;
    const auto first = image.begin() + flat.base[code];
    Bytes span(first, first + size_t{flat.pages[code]} * page);
    if (!forwardFilter(o.filter, span, flat.base[code], o.cto))
      throw std::invalid_argument("forge: the filter cannot be applied");
    std::copy(span.begin(), span.end(), first);
  }
  std::sort(offsets.begin(), offsets.end());
  std::sort(selfRelative.begin(), selfRelative.end());

  // The block is the image, the relocation stream, one five-byte sequence plus position per
  // selector, byte 0xC3, the self-relative positions ended by 0xFFFFFFFF, and then the trailer.
  Bytes block = image;
  append(block, relocationStream(offsets));
  for (const auto& [at, segment] : selectors) {
    block.insert(block.end(), {0x8C, segment, 0x66, 0x89, 0x9D});
    pushLe32(block, at);
  }
  block.push_back(0xC3);
  for (uint32_t at : selfRelative) pushLe32(block, at);
  pushLe32(block, 0xFFFFFFFF);

  const uint32_t eip = flat.at(program.eipObject, program.eipOffset);
  const uint32_t esp = flat.at(program.espObject, program.espOffset);
  // Trailer by version: from 12, an auto-data byte first. Then the object table with flat bases in
  // its reserved words. Then: from 11, esp then eip; at 10, esp, eip and four bytes; below 10, eip
  // and four bytes. Image size and object count come last in every case.
  if (o.version >= 12) block.push_back(static_cast<uint8_t>(program.autoDataObject));
  append(block, objectTable(program, flat, true));
  if (o.version == 10) pushLe32(block, esp);
  if (o.version >= 11) {
    pushLe32(block, esp);
    pushLe32(block, eip);
  } else {
    pushLe32(block, eip);
    block.insert(block.end(), {0x5A, 0xA5, 0x3C, o.cto});  // only the last byte is read
  }
  pushLe32(block, size32(image));
  block.push_back(static_cast<uint8_t>(program.objects.size()));

  // Edits come before compression, so the header's lengths and checksums describe the edited
  // block.
  if (o.editBlock) o.editBlock(block);
  const Bytes packed = compress(o.method, block, o.level);
  // The original is built only for its file size in the header.
  const Bytes original = buildLe(program);
  HeaderFields h;
  h.version = o.version;
  h.format = 5;
  h.method = o.method;
  h.level = o.level;
  h.u_len = size32(block);
  h.c_len = size32(packed);
  h.u_adler = adler32(block);
  h.c_adler = adler32(packed);
  h.u_file_size = size32(original);
  // Only headers from version 10 carry the filter number. Older ones raise `oldFilterFlag`
  // instead, which admits 0x26 alone.
  h.filter = o.version >= 10 ? o.filter : 0;
  h.filter_cto = o.headerCto >= 0 ? o.headerCto : o.cto;
  h.oldFilterFlag = o.version < 10 && o.filter != 0;
  if (h.oldFilterFlag && o.filter != 0x26)
    throw std::invalid_argument("forge: old LE headers know filter 0x26 only");

  LeParts p;
  p.pageSize = page;
  // The data pages hold the loader bytes, the pack header and the packed block.
  p.data.assign(o.loaderLength, 0x90);
  append(p.data, packHeader(h));
  append(p.data, packed);
  // 5000 bytes in 4096-byte pages gives 2 pages with 904 bytes on the last.
  p.pages = pagesFor(size32(p.data), page);
  p.lastPageBytes = size32(p.data) - (p.pages - 1) * page;
  p.cs = 1;
  p.eip = 0;
  p.ss = 1;
  // Below version 10, the original's flat stack pointer is used. Otherwise esp is the end of the
  // stored pages.
  p.esp = o.version < 10 ? esp : p.pages * page;
  // The one object spans its stored pages plus the block's length. It is based at 0x10000 and
  // starts at page 1.
  pushLe32(p.objects, p.pages * page + size32(block));
  pushLe32(p.objects, 0x10000);
  pushLe32(p.objects, 0x2047);
  pushLe32(p.objects, 1);
  pushLe32(p.objects, p.pages);
  pushLe32(p.objects, 0);
  p.residentNames = program.residentNames;
  p.entries = entryTable(program, &flat);
  pushLe32(p.fixupPages, 0);
  // Every page-table entry after the leading zero is the full record length, so all records fall
  // to page 1 and the other pages get none.
  for (uint32_t q = 0; q < p.pages; ++q) pushLe32(p.fixupPages, size32(o.packedFixups));
  p.fixupRecords = o.packedFixups;
  p.nonResidentNames = program.nonResidentNames;
  Bytes file = writeLe(program.stub, program.exeStart, p);
  append(file, program.overlay);
  return file;
}

LeProgram sampleLeProgram(uint32_t seed, bool withCalls) {
  LeProgram p;
  p.stub = leDosStub(128);
  LeObject code;
  code.virtualSize = 0x2345;
  code.flags = 0x2045;
  code.relocationBase = 0x10000;
  code.data = sampleBytes(code.virtualSize, seed, withCalls);
  LeObject data;
  // Only 0x1200 of its 0x10800 bytes are given, leaving a zero tail.
  data.virtualSize = 0x10800;
  data.flags = 0x2043;
  data.relocationBase = 0x20000;
  data.data = sampleBytes(0x1200, seed + 1);
  LeObject stack;
  stack.virtualSize = 0x1100;
  stack.flags = 0x2043;
  stack.relocationBase = 0x30000;
  stack.data = sampleBytes(0x1080, seed + 2);
  // A nonzero last byte makes the image end inside the last page, as buildLe requires.
  stack.data.back() = 0x5A;
  p.objects = {code, data, stack};
  p.eipObject = 1;
  p.eipOffset = 0x10;
  p.espObject = 3;
  p.espOffset = 0x1000;
  p.residentNames = hex("07 50 52 4F 47 52 41 4D 00 00 00");
  p.nonResidentNames = hex("05 53 54 41 52 54 01 00 00");
  p.entries = {LeBundle{0, 2, 0, {}}, LeBundle{3, 0, 1, {{1, 0x10}, {1, 0x200}}},
               LeBundle{3, 0, 2, {{3, 0x0}, {1, 0x1004}}}};
  using K = LeFixupKind;
  // 0xFFE in the code object crosses into the second page, and target 0x10100 needs the wide form.
  // Selector targets are only objects 1 and 3, the eip and esp objects, as packWcle requires.
  p.fixups = {
      {K::Offset32, 1, 0x20, 2, 0x100},        {K::Offset32, 1, 0x40, 2, 0x1234},
      {K::Offset32, 1, 0xFFE, 1, 0x10},        {K::Offset32, 1, 0x1010, 2, 0x10100},
      {K::Offset32, 2, 0x8, 1, 0x2000},        {K::Offset32, 2, 0x10, 3, 0x1000},
      {K::SelfRelative32, 1, 0x60, 1, 0x2300}, {K::SelfRelative32, 1, 0x1100, 2, 0x40},
      {K::Selector16, 1, 0x80, 1, 0},          {K::Selector16, 1, 0x1200, 3, 0},
      {K::Selector16, 2, 0x20, 3, 0},
  };
  // The fixup sources are the program's own words; keep them clear of the sample's calls.
  for (const LeFixup& fx : p.fixups) {
    Bytes& bytes = p.objects[fx.object - 1].data;
    // Sources beyond an object's given data lie in its zero padding and are left alone.
    for (uint32_t i = 0; i < 4 && fx.offset + i < bytes.size(); ++i) bytes[fx.offset + i] = 0x11;
  }
  p.overlay = sampleBytes(300, seed + 3);
  return p;
}

}  // namespace kestrelon::forge
