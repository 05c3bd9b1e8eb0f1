/*
 * Builds test archives and files at run time. WriteZip lets libzip produce ordinary archives,
 * while BuildRawZip assembles archives byte by byte with data written as given, so its headers can
 * disagree with one another. SetListedSize and BreakStoredChecksum patch bytes of a finished
 * one-member archive that the tests read back with ReadFileBytes and write again with
 * WriteFileBytes. ScratchFolderForTest gives each test its own emptied folder.
 */
#include "zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/fixture_bytes.h"

namespace kestrelon::testing {
namespace {

// Reads libzip's message before zip_discard frees the archive and then throws, so no archive stays
// open after a failure.
void Fail(const std::string& what, zip_t* archive) {
  const std::string detail = archive ? zip_strerror(archive) : "";
  if (archive) zip_discard(archive);
  throw std::runtime_error(what + ": " + detail);
}

// zlib's CRC-32 from the starting value 0, as the ZIP headers store it.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipMember>& members) {
  int error = 0;
  // ZIP_TRUNCATE empties any existing file at the path.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path);
  for (const ZipMember& member : members) {
    // The buffer is not copied and libzip reads it when the archive is closed, so each member's
    // data must live until zip_close; freep 0 leaves it owned by the caller.
    zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
    if (source == nullptr) Fail("source", archive);
    // ZIP_FL_ENC_RAW stores the name bytes without encoding conversion. On failure the source
    // still belongs to the caller and is freed here.
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      Fail("add " + member.name, archive);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, member.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) !=
        0)
      Fail("compression", archive);
    if (!member.password.empty() &&
        zip_file_set_encryption(archive, at, ZIP_EM_TRAD_PKWARE, member.password.c_str()) != 0)
      Fail("encryption", archive);
    // The mode goes into the upper 16 bits of the external attributes, where Unix-made entries
    // keep it.
    if (member.unixMode != 0 && zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                                 member.unixMode << 16) != 0)
      Fail("attributes", archive);
  }
  // Data, compression and encryption are written only here; if that fails the archive is still
  // open and Fail discards it.
  if (zip_close(archive) != 0) Fail("close " + path, archive);
}

// Local headers and data come first while central entries collect in a buffer, then the central
// directory and its end record follow. Every size field is 4 bytes wide, so only the ZIP64 extra
// block carries sizes above 32 bits.
std::string BuildRawZip(const std::vector<RawMember>& members) {
  std::string out;
  std::string central;
  for (const RawMember& m : members) {
    // A value of -1 means the real data size; for example localSize 10 with 300 data bytes gives a
    // local header of 10 while the central entry says 300.
    const uint64_t listed = m.listedSize < 0 ? m.data.size() : static_cast<uint64_t>(m.listedSize);
    const uint64_t local = m.localSize < 0 ? listed : static_cast<uint64_t>(m.localSize);
    // Offset of this local header, stored in the central entry so readers can find the member.
    const uint64_t offset = out.size();
    const uint32_t crc = Crc(m.data);
    // Local header: sizes as the member claims there.
    AppendLe(out, 0x04034b50, 4);
    AppendLe(out, 20, 2);
    AppendLe(out, 0, 2);
    AppendLe(out, m.method, 2);
    AppendLe(out, 0, 4);  // time and date
    AppendLe(out, crc, 4);
    // Compressed and uncompressed local sizes both take the local value, whatever the method.
    AppendLe(out, local, 4);
    AppendLe(out, local, 4);
    AppendLe(out, m.name.size(), 2);
    AppendLe(out, 0, 2);
    out += m.name;
    out += m.data;
    // Central directory entry: the real compressed size, the listed uncompressed size.
    std::string extra;
    // ZIP64 extra block: tag 1, 16 data bytes, then the listed uncompressed size and the
    // compressed size at 8 bytes each.
    if (m.zip64) {
      AppendLe(extra, 0x0001, 2);
      AppendLe(extra, 16, 2);
      AppendLe(extra, listed, 8);
      AppendLe(extra, m.data.size(), 8);
    }
    AppendLe(central, 0x02014b50, 4);
    AppendLe(central, 0x0314, 2);  // made by Unix
    // Version needed to extract: 45 with ZIP64, 20 otherwise.
    AppendLe(central, m.zip64 ? 45 : 20, 2);
    AppendLe(central, 0, 2);
    AppendLe(central, m.method, 2);
    AppendLe(central, 0, 4);
    AppendLe(central, crc, 4);
    // With ZIP64 the 32-bit fields hold 0xFFFFFFFF, and readers take the sizes from the extra
    // block.
    AppendLe(central, m.zip64 ? 0xFFFFFFFFu : m.data.size(), 4);
    AppendLe(central, m.zip64 ? 0xFFFFFFFFu : listed, 4);
    AppendLe(central, m.name.size(), 2);
    AppendLe(central, extra.size(), 2);
    AppendLe(central, 0, 2);  // comment
    AppendLe(central, 0, 2);  // disk
    AppendLe(central, 0, 2);  // internal attributes
    // Regular-file mode 0644 in the upper 16 bits of the external attributes.
    AppendLe(central, 0100644u << 16, 4);
    AppendLe(central, offset, 4);
    central += m.name;
    central += extra;
  }
  const uint64_t centralOffset = out.size();
  out += central;
  // End record: two zero disk numbers, the member count for this disk and in total, the
  // directory's size and offset, and no comment.
  AppendLe(out, 0x06054b50, 4);
  AppendLe(out, 0, 4);
  AppendLe(out, members.size(), 2);
  AppendLe(out, members.size(), 2);
  AppendLe(out, central.size(), 4);
  AppendLe(out, centralOffset, 4);
  AppendLe(out, 0, 2);
  return out;
}

// Finds the first local header and the last central entry; the uncompressed size sits 22 and 24
// bytes past their signatures. With one member, these are that member's two headers.
void SetListedSize(std::string& zipBytes, uint32_t uncompressedSize) {
  const size_t local = zipBytes.find("PK\x03\x04");
  const size_t central = zipBytes.rfind("PK\x01\x02");
  if (local == std::string::npos || central == std::string::npos)
    throw std::runtime_error("not a one-member archive");
  PutLe32(zipBytes, local + 22, uncompressedSize);
  PutLe32(zipBytes, central + 24, uncompressedSize);
}

void BreakStoredChecksum(std::string& zipBytes, const std::string& data) {
  const size_t at = zipBytes.find(data);
  // Works on the first occurrence of the data. XOR 0x20 flips one bit of its last byte, for
  // example 's' becomes 'S', and fewer than 17 bytes would put that byte within the first 16.
  if (at == std::string::npos || data.size() < 17) throw std::runtime_error("no such data");
  zipBytes[at + data.size() - 1] ^= 0x20;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // A file that cannot be opened reads as empty, so a missing file compares equal to "".
  if (!in) return {};
  // Opened at the end with ios::ate, so tellg gives the size.
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ScratchFolderForTest(const std::string& tag) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = tag;
  // Without a running test, the tag alone names the folder.
  if (test) name += std::string("-") + test->test_suite_name() + "-" + test->name();
  // Parameterized gtest names contain '/', which would otherwise become extra folder levels.
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path folder = std::filesystem::path(KESTRELON_TEST_TMP) / name;
  // Leftovers from an earlier run are removed first, and the trailing '/' lets callers append file
  // names directly.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

}  // namespace kestrelon::testing
