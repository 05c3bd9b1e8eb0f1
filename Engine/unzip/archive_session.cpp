/*
 * Runs one listing or extraction call on an archive the caller has already opened, with every
 * report going through the caller's UnzipCallbacks record. ReadFacts turns a central-directory
 * entry into its name, stat, flags and folder mark, and both paths build on it. ListMembers passes
 * each entry to Service and then to List. ExtractMembers opens the target folder, picks members
 * with Selected, and hands each one to ExtractOne, which uses OpenMember and WriteMemberFile. Each
 * member's outcome goes into LastOutcome/LastError, and the call's result is the worst one seen.
 * FillTotals works apart from these and only sums the directory.
 */
#include "archive_session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "member_name.h"
#include "member_writer.h"
#include "platform/posix_file.h"
#include "platform/posix_tree.h"

namespace kestrelon::unzip {

// flags holds UnzipMemberFlag bits. folder is kept apart from UnzipMemberNotRegular because links
// and devices are also marked NotRegular, yet they are still extracted as regular files; only
// folders are skipped.
struct ArchiveSession::MemberFacts {
  zip_uint64_t index = 0;
  std::string name;
  zip_stat_t stat{};
  uint32_t flags = 0;
  bool folder = false;
};

// A member's way out of ExtractOne: what became of it and the errno behind a failed write.
struct ArchiveSession::Outcome {
  UnzipExtractOutcome what = UnzipExtractNothing;
  int error = 0;
};

namespace {

constexpr int32_t PasswordBufferSize = 256;

// The ordering is Ok 0 < Warning 1 < Error 2, so the larger value is the worse one. UnzipAborted
// is never merged through here; ExtractMembers sets it directly.
int32_t Worse(int32_t a, int32_t b) { return std::max(a, b); }

// Codes that have no libzip constant are matched by their number. Any other code is reported as
// "Unknown" and never fails the listing.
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
  // A zero size avoids a division by zero, and a member that grew saves nothing. For example, 30
  // of 120 gives 100 - 25 = 75, and 30 of 90 gives 66.67, which the cast truncates to 66.
  if (uncompressed == 0 || compressed >= uncompressed) return 0;
  const double saved =
      100.0 - 100.0 * static_cast<double>(compressed) / static_cast<double>(uncompressed);
  return static_cast<int32_t>(std::clamp(saved, 0.0, 100.0));
}

// The sum sticks at the maximum instead of wrapping, so large ZIP64 sizes can never add up to a
// small total.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

enum class EntryKind { Regular, Folder, Special };

// Folder entries end in "/"; a Unix-made archive may also hold folders by their mode, and links
// and devices. Nothing but regular files is ever created: a special entry's stored bytes are
// written out as one, as a tool that ignores Unix modes would write them.
EntryKind KindOfEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
  // The Unix mode sits in the high 16 bits of the external attributes. If the attributes cannot be
  // read, or carry no type bits, the entry counts as regular.
  if (!name.empty() && name.back() == '/') return EntryKind::Folder;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
    return EntryKind::Regular;
  if (system != ZIP_OPSYS_UNIX) return EntryKind::Regular;
  const auto type = (attributes >> 16) & S_IFMT;
  if (type == 0 || type == S_IFREG) return EntryKind::Regular;
  return type == S_IFDIR ? EntryKind::Folder : EntryKind::Special;
}

// Skipped members (folder, too large, refused name, no password, unsupported, not created,
// nothing) map to UnzipWarning. Only data or write failures map to UnzipError.
int32_t ResultOf(UnzipExtractOutcome outcome) {
  switch (outcome) {
    case UnzipExtractExtracted: return UnzipOk;
    case UnzipExtractDamaged:
    case UnzipExtractLongerThanListed:
    case UnzipExtractWriteFailed: return UnzipError;
    case UnzipExtractStopped: return UnzipAborted;
    default: return UnzipWarning;
  }
}

void ExplicitWipe(char* buffer, size_t size) {
  // The writes go through a volatile pointer so the compiler cannot drop them as dead stores
  // before the buffer goes away.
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
    // If the stat fails the entry keeps an empty name and a zeroed stat, and is marked unreadable
    // and not regular, without being a folder.
    facts.flags = UnzipMemberNotRegular | UnzipMemberUnreadable;
    return facts;
  }
  // The name is taken only when libzip marks it valid; otherwise it stays empty.
  if (facts.stat.valid & ZIP_STAT_NAME) facts.name = facts.stat.name;
  const EntryKind kind = KindOfEntry(archive_, index, facts.name);
  if (kind != EntryKind::Regular) facts.flags |= UnzipMemberNotRegular;
  facts.folder = kind == EntryKind::Folder;
  const bool encrypted = (facts.stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                         facts.stat.encryption_method != ZIP_EM_NONE;
  if (encrypted) facts.flags |= UnzipMemberEncrypted;
  // An encrypted entry is readable only when both its compression and its encryption method are
  // supported; for a plain entry only the compression method counts.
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
  // This uses its own stat with flags 0. An entry that cannot be stat'ed is left out of the totals
  // but still counted in NumMembers.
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
  // An archive with no comment, or one whose comment cannot be read, reports length 0. The clamp
  // keeps the int inside the record's uint16_t field.
  if (zip_get_archive_comment(archive_, &commentLength, 0) == nullptr) commentLength = 0;
  callbacks_.CommentLength = static_cast<uint16_t>(std::clamp(commentLength, 0, 0xFFFF));
}

zip_uint64_t ArchiveSession::MemberCount() const {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  // A negative count, which libzip returns on error, is treated as an empty archive.
  return count > 0 ? static_cast<zip_uint64_t>(count) : 0;
}

int32_t ArchiveSession::ListMembers() {
  const zip_uint64_t count = MemberCount();
  for (zip_uint64_t i = 0; i < count; ++i) {
    const MemberFacts facts = ReadFacts(i);
    // Service sees each entry before List does. A non-zero answer stops the listing at once, and
    // entries after that one are never reported.
    if (callbacks_.Service && callbacks_.Service(facts.name.c_str(), facts.stat.size) != 0)
      return UnzipAborted;
    if (!callbacks_.List) continue;
    struct tm local {};
    // An entry with no valid mtime shows the epoch, converted to local time.
    const time_t modified = (facts.stat.valid & ZIP_STAT_MTIME) ? facts.stat.mtime : 0;
    localtime_r(&modified, &local);
    UnzipMember member{};
    member.Index = facts.index;
    member.UncompressedSize = facts.stat.size;
    member.CompressedSize = facts.stat.comp_size;
    member.Factor = CompressionFactor(facts.stat.comp_size, facts.stat.size);
    // tm_year counts from 1900 and tm_mon from 0, which is why both are adjusted to give yyyymmdd.
    member.Date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    member.Time = local.tm_hour * 100 + local.tm_min;
    // The name points into facts, which is local to this loop pass, so it is valid only during the
    // List call.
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
  // An empty include list accepts every member. The exclude list is checked last and wins.
  if (!selection.include.empty() && !named(selection.include)) return false;
  return !named(selection.exclude);
}

int32_t ArchiveSession::ExtractMembers(const MemberSelection& selection) {
  const char* target =
      options_.TargetFolder && options_.TargetFolder[0] != '\0' ? options_.TargetFolder : ".";
  // These are reset before anything else, so a call that cannot open the target folder still
  // reports NotCreated with its errno.
  callbacks_.LastOutcome = UnzipExtractNothing;
  callbacks_.LastError = 0;
  const posix::UniqueFd folder = posix::OpenFolderAt(AT_FDCWD, target);
  if (!folder.valid()) {
    callbacks_.LastOutcome = UnzipExtractNotCreated;
    callbacks_.LastError = errno;
    Print(std::string("error: cannot open the target folder ") + target + "\n");
    return UnzipError;
  }
  int32_t result = UnzipOk;
  bool matched = false;
  // The lambda returns true only when the member asked to stop, so the loop can end. Members that
  // are not selected return false and leave matched unset.
  const auto work = [&](zip_uint64_t index) {
    const MemberFacts facts = ReadFacts(index);
    if (!Selected(facts, selection)) return false;
    matched = true;
    const Outcome outcome = ExtractOne(facts, folder.get());
    callbacks_.LastOutcome = outcome.what;
    callbacks_.LastError = outcome.error;
    const int32_t one = ResultOf(outcome.what);
    // Aborted overrides everything; otherwise the result keeps the worst outcome seen so far.
    result = one == UnzipAborted ? one : Worse(result, one);
    return one == UnzipAborted;
  };
  const zip_uint64_t count = MemberCount();
  // An index past the last member works on nothing, so the call answers UnzipNoMatch. The member
  // at a valid index must still pass Selected.
  if (selection.index >= 0) {
    if (static_cast<zip_uint64_t>(selection.index) < count)
      work(static_cast<zip_uint64_t>(selection.index));
  } else {
    for (zip_uint64_t i = 0; i < count; ++i)
      if (work(i)) break;
  }
  return matched ? result : UnzipNoMatch;
}

ArchiveSession::Outcome ArchiveSession::ExtractOne(const MemberFacts& facts, int folderFd) {
  // Service is asked before any check, so even a folder or an oversized member can stop the call.
  if (callbacks_.Service && callbacks_.Service(facts.name.c_str(), facts.stat.size) != 0)
    return {UnzipExtractStopped};
  const auto skip = [&](UnzipExtractOutcome what, const char* why, int error = 0) {
    Print("skipping: " + facts.name + "  " + why + "\n");
    return Outcome{what, error};
  };
  if (facts.folder) return skip(UnzipExtractFolder, "(a folder)");
  // A SizeLimit of 0 means no limit, and a member exactly at the limit is still extracted.
  if (options_.SizeLimit != 0 && facts.stat.size > options_.SizeLimit)
    return skip(UnzipExtractTooLarge, "(too large)");
  // When TargetName is given it is used as it stands; SafeMemberFileName checks only stored names.
  const std::optional<std::string> fileName = options_.TargetName
                                                  ? std::optional<std::string>(options_.TargetName)
                                                  : SafeMemberFileName(facts.name);
  if (!fileName) return skip(UnzipExtractNameRefused, "(refused name)");

  // This default is replaced by OpenMember whenever it returns nullptr.
  UnzipExtractOutcome openFailure = UnzipExtractDamaged;
  zip_file_t* member = OpenMember(facts, openFailure);
  if (member == nullptr) return {openFailure};
  const WriteResult written = WriteMemberFile(member, facts.stat.size, folderFd, *fileName);
  // The member is closed on every write outcome before that outcome is mapped.
  zip_fclose(member);
  switch (written.outcome) {
    case WriteOutcome::Written:
      Print("  extracting: " + *fileName + "\n");
      return {UnzipExtractExtracted};
    case WriteOutcome::NotCreated:
      return skip(UnzipExtractNotCreated, "(cannot create the file)", written.error);
    case WriteOutcome::LongerThanListed:
      Print("error: " + facts.name + " is longer than listed, cut at its listed size\n");
      return {UnzipExtractLongerThanListed};
    case WriteOutcome::ReadFailed:
      Print("error: " + facts.name + " is damaged or incomplete\n");
      return {UnzipExtractDamaged};
    case WriteOutcome::WriteFailed:
      Print("error: writing " + *fileName + " failed\n");
      return {UnzipExtractWriteFailed, written.error};
  }
  // This is reached only if written.outcome holds a value outside the listed cases.
  return {UnzipExtractDamaged};
}

zip_file_t* ArchiveSession::OpenMember(const MemberFacts& facts, UnzipExtractOutcome& failure) {
  const auto skip = [&](UnzipExtractOutcome what, const char* why) -> zip_file_t* {
    Print("skipping: " + facts.name + "  " + why + "\n");
    failure = what;
    return nullptr;
  };
  // An unencrypted member that cannot be read is reported as unsupported. An encrypted one that
  // cannot be read asks for a password but is reported as UnzipExtractNoPassword.
  if (!(facts.flags & UnzipMemberEncrypted)) {
    if (facts.flags & UnzipMemberUnreadable)
      return skip(UnzipExtractUnsupported, "(unsupported compression method)");
    zip_file_t* member = zip_fopen_index(archive_, facts.index, 0);
    return member ? member : skip(UnzipExtractDamaged, "(cannot be read)");
  }
  std::array<char, PasswordBufferSize> password{};
  const bool answered =
      callbacks_.Password && callbacks_.Password(password.data(), PasswordBufferSize,
                                                 "Enter password: ", facts.name.c_str()) == 0;
  // The last byte is forced to NUL whatever the callback wrote, so the password is always
  // terminated.
  password.back() = '\0';
  zip_file_t* member = nullptr;
  // An empty password is treated as no answer, and the encrypted open is never tried with it.
  if (answered && password[0] != '\0' && !(facts.flags & UnzipMemberUnreadable))
    member = zip_fopen_index_encrypted(archive_, facts.index, 0, password.data());
  // The buffer is wiped on both the success and the failure path, before any return.
  ExplicitWipe(password.data(), password.size());
  if (member == nullptr) return skip(UnzipExtractNoPassword, "(encrypted, no usable password)");
  return member;
}

void ArchiveSession::Print(const std::string& text) const {
  if (callbacks_.Print) callbacks_.Print(text.c_str(), static_cast<uint32_t>(text.size()));
}

}  // namespace kestrelon::unzip
