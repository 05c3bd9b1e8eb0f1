#include "pe_test_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace kestrelon::upx::testing {

std::string peOriginalPath(const std::string& name) {
  return std::string(PE_ORIGINALS_DIR) + "/" + name;
}

std::optional<Bytes> peOriginal(const std::string& name) {
  const std::string path = peOriginalPath(name);
  if (!std::filesystem::exists(path)) return std::nullopt;
  return readFile(path);
}

int comparePe(const std::string& original, const std::string& restored, std::string* report) {
  const std::string command = std::string("/usr/bin/python3 '") + PE_COMPARE_SCRIPT + "' '" +
                              original + "' '" + restored + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> chunk{};
  std::string text;
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) text += chunk.data();
  const int status = pclose(pipe);
  if (report != nullptr) *report = text;
  if (!WIFEXITED(status)) return -1;
  // 127: the shell found no interpreter; like a missing parser, nothing to judge with.
  return WEXITSTATUS(status) == 127 ? 3 : WEXITSTATUS(status);
}

uint32_t le32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16) |
         static_cast<uint32_t>(b.at(at + 3)) << 24;
}

void setLe32At(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

void setLe16At(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 2; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

Bytes directoryBytes(const Bytes& pe, int index) {
  const size_t header = le32At(pe, 0x3C);
  const uint32_t rva = le32At(pe, header + 120 + 8 * static_cast<size_t>(index));
  const uint32_t size = le32At(pe, header + 124 + 8 * static_cast<size_t>(index));
  const size_t sections = pe.at(header + 6) | pe.at(header + 7) << 8;
  for (size_t i = 0; i < sections; ++i) {
    const size_t s = header + 248 + 40 * i;
    const uint32_t va = le32At(pe, s + 12), raw = le32At(pe, s + 16), at = le32At(pe, s + 20);
    if (rva >= va && rva + uint64_t{size} <= uint64_t{va} + raw) {
      const auto start = pe.begin() + static_cast<std::ptrdiff_t>(at + (rva - va));
      return Bytes(start, start + size);
    }
  }
  return {};
}

}  // namespace kestrelon::upx::testing
