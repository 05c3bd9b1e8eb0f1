#include "archive_session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <limits>

#include "member_name.h"
#include "member_writer.h"
#include "posix_file.h"

namespace kestrelon::unzip {

struct ArchiveSession::MemberFacts {
  zip_uint64_t index = 0;
  std::string name;
  zip_stat_t stat{};
  uint32_t flags = 0;
};

namespace {

constexpr int32_t PasswordBufferSize = 256;

int32_t Worse(int32_t a, int32_t b) { return std::max(a, b); }

const char* MethodName(uint16_t method) {
  switch (method) {
    case ZIP_CM_STORE: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduced";
    case 6: return "Imploded";
    case ZIP_CM_DEFLATE: return "Deflate";
    case ZIP_CM_DEFLATE64: return "Deflate64";
    case ZIP_CM_BZIP2: return "BZip2";
    case ZIP_CM_LZMA: return "LZMA";
    case 93: return "Zstandard";
    case ZIP_CM_XZ: return "XZ";
    case 98: return "PPMd";
    default: return "Unknown";
  }
}

// Space saved in percent, as unzip tools show it: never negative, never above 100.
int32_t CompressionFactor(uint64_t compressed, uint64_t uncompressed) {
  if (uncompressed == 0 || compressed >= uncompressed) return 0;
  const double saved =
      100.0 - 100.0 * static_cast<double>(compressed) / static_cast<double>(uncompressed);
  return static_cast<int32_t>(std::clamp(saved, 0.0, 100.0));
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Folder entries end in "/"; a Unix-made archive may also hold links and devices, which are
// never written out: only regular files reach the scanner.
bool IsRegularFileEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  if (!name.empty() && name.back() == '/') return false;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return true;
  if (system != ZIP_OPSYS_UNIX) return true;
  const auto type = (attributes >> 16) & S_IFMT;
  return type == 0 || type == S_IFREG;
}

void ExplicitWipe(char* buffer, size_t size) {
  volatile char* p = buffer;
  while (size-- > 0) *p++ = 0;
}

}  // namespace

ArchiveSession::ArchiveSession(zip_t* archive, const UnzipOptions& options,
                               UnzipCallbacks& callbacks)
    : archive_(archive), options_(options), callbacks_(callbacks) {}

ArchiveSession::MemberFacts ArchiveSession::ReadFacts(zip_uint64_t index) const {
  MemberFacts facts;
  facts.index = index;
  zip_stat_init(&facts.stat);
  // Names are taken as stored, byte for byte: a guessed conversion would turn control bytes
  // into harmless-looking glyphs and hide them from the name checks.
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &facts.stat) != 0) {
    facts.flags = UnzipMemberNotRegular | UnzipMemberUnreadable;
    return facts;
  }
  if (facts.stat.valid & ZIP_STAT_NAME) facts.name = facts.stat.name;
  if (!IsRegularFileEntry(archive_, index, facts.name)) facts.flags |= UnzipMemberNotRegular;
  const bool encrypted = (facts.stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                         facts.stat.encryption_method != ZIP_EM_NONE;
  if (encrypted) facts.flags |= UnzipMemberEncrypted;
  const bool readable =
      zip_compression_method_supported(facts.stat.comp_method, 0) &&
      (!encrypted || zip_encryption_method_supported(facts.stat.encryption_method, 0));
  if (!readable) facts.flags |= UnzipMemberUnreadable;
  return facts;
}

void ArchiveSession::FillTotals() {
  callbacks_.NumMembers = MemberCount();
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  for (zip_uint64_t i = 0; i < callbacks_.NumMembers; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive_, i, 0, &st) != 0) continue;
    compressed = SaturatingAdd(compressed, st.comp_size);
    uncompressed = SaturatingAdd(uncompressed, st.size);
  }
  callbacks_.TotalSizeComp = compressed;
  callbacks_.TotalSize = uncompressed;
  callbacks_.CompFactor = CompressionFactor(compressed, uncompressed);
  int commentLength = 0;
  if (zip_get_archive_comment(archive_, &commentLength, 0) == nullptr) commentLength = 0;
  callbacks_.CommentLength = static_cast<uint16_t>(std::clamp(commentLength, 0, 0xFFFF));
}

zip_uint64_t ArchiveSession::MemberCount() const {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count > 0 ? static_cast<zip_uint64_t>(count) : 0;
}

int32_t ArchiveSession::ListMembers() {
  const zip_uint64_t count = MemberCount();
  for (zip_uint64_t i = 0; i < count; ++i) {
    const MemberFacts facts = ReadFacts(i);
    if (callbacks_.Service && callbacks_.Service(facts.name.c_str(), facts.stat.size) != 0)
      return UnzipAborted;
    if (!callbacks_.List) continue;
    struct tm local {};
    const time_t modified = (facts.stat.valid & ZIP_STAT_MTIME) ? facts.stat.mtime : 0;
    localtime_r(&modified, &local);
    UnzipMember member{};
    member.Index = facts.index;
    member.UncompressedSize = facts.stat.size;
    member.CompressedSize = facts.stat.comp_size;
    member.Factor = CompressionFactor(facts.stat.comp_size, facts.stat.size);
    member.Date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    member.Time = local.tm_hour * 100 + local.tm_min;
    member.Name = facts.name.c_str();
    member.Method = MethodName(facts.stat.comp_method);
    member.Crc = facts.stat.crc;
    member.Flags = facts.flags;
    callbacks_.List(&member);
  }
  return UnzipOk;
}

bool ArchiveSession::Selected(const MemberFacts& facts, const MemberSelection& selection) const {
  const auto named = [&](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), facts.name) != names.end();
  };
  if (!selection.include.empty() && !named(selection.include)) return false;
  return !named(selection.exclude);
}

int32_t ArchiveSession::ExtractMembers(const MemberSelection& selection) {
  const char* target =
      options_.TargetFolder && options_.TargetFolder[0] != '\0' ? options_.TargetFolder : ".";
  const posix::UniqueFd folder(::open(target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    Print(std::string("error: cannot open the target folder ") + target + "\n");
    return UnzipError;
  }
  int32_t result = UnzipOk;
  bool matched = false;
  const auto work = [&](zip_uint64_t index) {
    const MemberFacts facts = ReadFacts(index);
    if (!Selected(facts, selection)) return false;
    matched = true;
    const int32_t one = ExtractOne(facts, folder.get());
    result = one == UnzipAborted ? one : Worse(result, one);
    return one == UnzipAborted;
  };
  const zip_uint64_t count = MemberCount();
  if (selection.index >= 0) {
    if (static_cast<zip_uint64_t>(selection.index) < count)
      work(static_cast<zip_uint64_t>(selection.index));
  } else {
    for (zip_uint64_t i = 0; i < count; ++i)
      if (work(i)) break;
  }
  return matched ? result : UnzipNoMatch;
}

int32_t ArchiveSession::ExtractOne(const MemberFacts& facts, int folderFd) {
  if (callbacks_.Service && callbacks_.Service(facts.name.c_str(), facts.stat.size) != 0)
    return UnzipAborted;
  const auto skip = [&](const char* why) {
    Print("skipping: " + facts.name + "  " + why + "\n");
    return UnzipWarning;
  };
  if (facts.flags & UnzipMemberNotRegular) return skip("(not a regular file)");
  if (options_.SizeLimit != 0 && facts.stat.size > options_.SizeLimit) return skip("(too large)");
  const std::optional<std::string> fileName = SafeMemberFileName(facts.name);
  if (!fileName) return skip("(refused name)");

  zip_file_t* member = OpenMember(facts);
  if (member == nullptr) return UnzipWarning;
  const WriteOutcome outcome = WriteMemberFile(member, facts.stat.size, folderFd, *fileName);
  zip_fclose(member);
  switch (outcome) {
    case WriteOutcome::Written: Print("  extracting: " + *fileName + "\n"); return UnzipOk;
    case WriteOutcome::NotCreated: return skip("(cannot create the file)");
    case WriteOutcome::LongerThanListed:
      Print("error: " + facts.name + " is longer than listed, cut at its listed size\n");
      return UnzipError;
    case WriteOutcome::ReadFailed:
      Print("error: " + facts.name + " is damaged or incomplete\n");
      return UnzipError;
    case WriteOutcome::WriteFailed:
      Print("error: writing " + *fileName + " failed\n");
      return UnzipError;
  }
  return UnzipError;
}

zip_file_t* ArchiveSession::OpenMember(const MemberFacts& facts) {
  const auto skip = [&](const char* why) -> zip_file_t* {
    Print("skipping: " + facts.name + "  " + why + "\n");
    return nullptr;
  };
  if (!(facts.flags & UnzipMemberEncrypted)) {
    if (facts.flags & UnzipMemberUnreadable) return skip("(unsupported compression method)");
    zip_file_t* member = zip_fopen_index(archive_, facts.index, 0);
    return member ? member : skip("(cannot be read)");
  }
  std::array<char, PasswordBufferSize> password{};
  const bool answered =
      callbacks_.Password && callbacks_.Password(password.data(), PasswordBufferSize,
                                                 "Enter password: ", facts.name.c_str()) == 0;
  password.back() = '\0';
  zip_file_t* member = nullptr;
  if (answered && password[0] != '\0' && !(facts.flags & UnzipMemberUnreadable))
    member = zip_fopen_index_encrypted(archive_, facts.index, 0, password.data());
  ExplicitWipe(password.data(), password.size());
  if (member == nullptr) return skip("(encrypted, no usable password)");
  return member;
}

void ArchiveSession::Print(const std::string& text) const {
  if (callbacks_.Print) callbacks_.Print(text.c_str(), static_cast<uint32_t>(text.size()));
}

}  // namespace kestrelon::unzip
