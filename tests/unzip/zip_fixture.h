// Archives for the tests, made at run time: ordinary ones by libzip, and hand-made ones for the
// lies libzip will not write (sizes that disagree, names with NUL bytes, odd methods).
#ifndef KESTRELON_TESTS_ZIP_FIXTURE_H
#define KESTRELON_TESTS_ZIP_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kestrelon::testing {

struct ZipMember {
  std::string name{};
  std::string data{};
  bool deflate = true;
  std::string password{};  // non-empty: traditional PKWARE encryption with this password
  uint32_t unixMode = 0;   // non-zero: the entry's Unix mode, e.g. S_IFLNK | 0777 for a link
};

// Writes the members with libzip, in order; throws std::runtime_error on failure.
void WriteZip(const std::string& path, const std::vector<ZipMember>& members);

// A stored member of a hand-made archive.
struct RawMember {
  std::string name{};       // may hold NUL bytes
  std::string data{};       // the bytes as stored
  uint16_t method = 0;      // 0 stored; anything else is written as given
  int64_t listedSize = -1;  // uncompressed size in the central directory (-1: data's size)
  int64_t localSize = -1;   // uncompressed and compressed size in the local header (-1: same)
  bool zip64 = false;       // sizes in a ZIP64 extra field of the central directory
};
std::string BuildRawZip(const std::vector<RawMember>& members);

// For a libzip-made archive of one member: rewrites the uncompressed size in its local header
// and central directory entry, so that the member lies about its size.
void SetListedSize(std::string& zipBytes, uint32_t uncompressedSize);

// Flips a byte inside the stored bytes `data` of a member stored without compression, so that
// its checksum no longer fits (the data's first 16 bytes stay as they were).
void BreakStoredChecksum(std::string& zipBytes, const std::string& data);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A fresh, empty folder below the build's test folder, unique to the running test.
std::string ScratchFolderForTest(const std::string& tag);

}  // namespace kestrelon::testing

#endif
