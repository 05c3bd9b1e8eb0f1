/*
 * Recognises a ZIP by its first four bytes. Otherwise it follows the MZ header's pointer to the PE
 * signature and compares the first section's name with the packer prefixes. Any short read or
 * failed seek yields FileKindUnknown, and the file's error is passed back afterwards.
 */
#include "file_kind_probe.h"

#include <cstring>

#include "Engine/include/kestrelon/kestrelon.h"
#include "host_message.h"
#include "regular_file.h"

namespace kestrelon::engine {
namespace {

constexpr size_t DosHeaderSize = 64;
// The DOS header field that holds the file offset of the PE signature.
constexpr size_t NewHeaderOffsetField = 0x3C;
// The PE signature, the file header and an optional header taken to be 224 bytes long.
constexpr size_t NewHeadersSize = 4 + 20 + 224;
// As long as the longest prefix below.
constexpr size_t SectionNameProbe = 7;

struct SectionPrefix {
  const char* name;
  size_t length;
  int32_t kind;
};

// Compared in this order.
constexpr SectionPrefix PackerSections[] = {
    {"UPX", 3, FileKindUpx},          {"pec1", 4, FileKindPeCompact},
    {"pcs1", 4, FileKindPcShrink},    {"BitArts", 7, FileKindBitArts},
    {".shrink", 7, FileKindShrinker},
};

// Assembled byte by byte, so neither alignment nor host byte order matters.
uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t ProbeOpenFile(RegularFile& file) {
  unsigned char zipSignature[4];
  if (file.ReadExact(zipSignature, sizeof zipSignature) &&
      std::memcmp(zipSignature, "PK\3\4", 4) == 0)
    return FileKindZip;
  // The signature read moved the file position, or failed on a file under four bytes, so the MZ
  // check has to start again at offset 0.
  if (!file.Seek(0)) {
    ShowMessage("Failed to move file pointer (ZIP)!", "KES Unpack Engine");
    return FileKindUnknown;
  }

  unsigned char dosHeader[DosHeaderSize];
  if (!file.ReadExact(dosHeader, sizeof dosHeader) || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
    return FileKindUnknown;
  unsigned char unused[DosHeaderSize];  // a file shorter than 128 bytes ends here
  if (!file.ReadExact(unused, sizeof unused)) return FileKindUnknown;

  // Held in 64 bits so that adding NewHeadersSize cannot wrap.
  const uint64_t newHeader = ReadLe32(dosHeader + NewHeaderOffsetField);
  unsigned char newHeaders[NewHeadersSize];
  if (!file.Seek(newHeader) || !file.ReadExact(newHeaders, sizeof newHeaders) ||
      std::memcmp(newHeaders, "PE\0\0", 4) != 0)
    return FileKindUnknown;

  // The first section header is taken to follow a 224-byte optional header, whatever the file
  // header says.
  char sectionName[SectionNameProbe];
  if (!file.Seek(newHeader + NewHeadersSize) || !file.ReadExact(sectionName, sizeof sectionName))
    return FileKindUnknown;
  // Only each prefix's length is compared, so a section named UPX0 or UPX1 counts as UPX; the
  // first prefix that matches wins.
  for (const SectionPrefix& prefix : PackerSections)
    if (std::memcmp(sectionName, prefix.name, prefix.length) == 0) return prefix.kind;
  return FileKindUnknown;
}

}  // namespace

int32_t ProbeFileKind(const char* path, int& notRead) {
  RegularFile file(path);
  const int32_t kind = file.IsOpen() ? ProbeOpenFile(file) : FileKindUnknown;
  // This is set on every path, including a failed open, so the caller always sees the file's errno
  // or 0.
  notRead = file.Error();
  return kind;
}

}  // namespace kestrelon::engine
