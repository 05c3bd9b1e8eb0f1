/*
 * Finds the cross-built originals under PE_ORIGINALS_DIR, compares two PE files by running the
 * outside Python script through a shell pipe, and cuts a data directory's file bytes out of a PE
 * image. A missing original comes back empty, so the skip macro can skip rather than fail.
 */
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
  // If the pipe cannot be opened, the result is -1.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> chunk{};
  std::string text;
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) text += chunk.data();
  const int status = pclose(pipe);
  if (report != nullptr) *report = text;
  // A comparer ended by a signal also gives -1.
  if (!WIFEXITED(status)) return -1;
  // 127: the shell found no interpreter; like a missing parser, nothing to judge with.
  return WEXITSTATUS(status) == 127 ? 3 : WEXITSTATUS(status);
}

Bytes directoryBytes(const Bytes& pe, int index) {
  const size_t header = GetLe32(pe, 0x3C);
  const uint32_t rva = GetLe32(pe, header + 120 + 8 * static_cast<size_t>(index));
  const uint32_t size = GetLe32(pe, header + 124 + 8 * static_cast<size_t>(index));
  // NumberOfSections, a 16-bit little-endian value.
  const size_t sections = pe.at(header + 6) | pe.at(header + 7) << 8;
  for (size_t i = 0; i < sections; ++i) {
    const size_t s = header + 248 + 40 * i;
    const uint32_t va = GetLe32(pe, s + 12), raw = GetLe32(pe, s + 16), at = GetLe32(pe, s + 20);
    // The directory must lie wholly inside one section's raw data; 64-bit sums keep rva + size
    // from wrapping. For rva 0x3010 and size 0x40 in a section at 0x3000 with 0x200 raw bytes at
    // file position 0x1400, the bytes 0x1410 to 0x144F are returned.
    if (rva >= va && rva + uint64_t{size} <= uint64_t{va} + raw) {
      const auto start = pe.begin() + static_cast<std::ptrdiff_t>(at + (rva - va));
      return Bytes(start, start + size);
    }
  }
  // No section holds it, so the result is empty.
  return {};
}

}  // namespace kestrelon::upx::testing
