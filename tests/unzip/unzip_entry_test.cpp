// The unzip interface as the scanner drives it: listing, extraction by index into a folder, and
// every way a hostile archive tries to write where it should not.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/include/kestrelon/unzip.h"
#include "zip_fixture.h"

namespace kestrelon::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One listing callback reduced to the fields the tests compare; the defaulted == lets ElementsAre
// match whole records.
struct ListedMember {
  uint64_t index;
  uint64_t size;
  std::string name;
  uint32_t flags;
  bool operator==(const ListedMember&) const = default;
};

// Records what the library calls back with; one recorder is active at a time.
class Recorder {
 public:
  // The callbacks are plain function pointers with no context argument, so they reach the recorder
  // through the static active_. Constructing a second recorder redirects every callback to it, and
  // destroying any recorder clears the pointer.
  Recorder() { active_ = this; }
  ~Recorder() { active_ = nullptr; }

  std::vector<ListedMember> listed;
  std::vector<std::string> passwordAsks;
  std::string printed;
  std::string password;  // empty: the password callback answers 1 (skip)

  // Fills only the four callbacks; the zero-initialized rest of the record is where the library
  // writes back counts, totals and the last outcome and error, as List and the outcome test read
  // them.
  UnzipCallbacks Callbacks() const {
    UnzipCallbacks callbacks{};
    callbacks.Print = &Recorder::OnPrint;
    callbacks.Password = &Recorder::OnPassword;
    callbacks.List = &Recorder::OnList;
    callbacks.Replace = &Recorder::OnReplace;
    return callbacks;
  }

 private:
  static int32_t OnPrint(const char* text, uint32_t length) {
    active_->printed.append(text, length);
    return 0;
  }
  // Logs the member name of each ask. With no password set it answers 1 so the member is skipped;
  // otherwise it copies at most size - 1 bytes of the password into the buffer and answers 0.
  static int32_t OnPassword(char* buffer, int32_t size, const char*, const char* name) {
    active_->passwordAsks.emplace_back(name);
    if (active_->password.empty()) return 1;
    active_->password.copy(buffer, static_cast<size_t>(size) - 1);
    return 0;
  }
  static void OnList(const UnzipMember* m) {
    active_->listed.push_back({m->Index, m->UncompressedSize, m->Name, m->Flags});
  }
  // Any call fails the test, since extraction is expected to refuse an existing file without
  // asking.
  static int32_t OnReplace(const char*) {
    ADD_FAILURE() << "existing files are never replaced, so nobody is asked";
    return 100;
  }
  static inline Recorder* active_ = nullptr;
};

// Listing mode for the whole archive, with MemberIndex -1 so no single index is chosen.
// ArchivePath points into the caller's string, which must outlive the options.
UnzipOptions ListingOptions(const std::string& archive) {
  UnzipOptions options{};
  options.ListArchive = 1;
  options.KeepFolders = 1;
  options.ArchivePath = archive.c_str();
  options.TargetFolder = "";
  options.MemberIndex = -1;
  return options;
}

// Extraction into target with everything else zero, including KeepFolders, unlike listing. Index
// -1 leaves the choice to include names, or to all members when there are none.
UnzipOptions ExtractionOptions(const std::string& archive, const std::string& target,
                               int64_t index) {
  UnzipOptions options{};
  options.ArchivePath = archive.c_str();
  options.TargetFolder = target.c_str();
  options.MemberIndex = index;
  return options;
}

class UnzipEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchFolderForTest("unzip");
    target_ = root_ + "out/";
    fs::create_directories(target_);
    archive_ = root_ + "test.zip";
  }

  // Callbacks go in by pointer and the library fills their totals, so a copy is handed back for
  // tests that check NumMembers and TotalSize.
  int32_t List(Recorder& recorder, UnzipCallbacks* totals = nullptr) {
    UnzipCallbacks callbacks = recorder.Callbacks();
    const UnzipOptions options = ListingOptions(archive_);
    const int32_t result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    if (totals) *totals = callbacks;
    return result;
  }

  // Extracts the member at index, naming it as the scanner does.
  int32_t Extract(Recorder& recorder, int64_t index, const std::string& storedName) {
    UnzipCallbacks callbacks = recorder.Callbacks();
    const UnzipOptions options = ExtractionOptions(archive_, target_, index);
    // The stored name is also the single include name; IndexAndIncludeNameMustAgree shows that
    // both must point at the same member.
    const char* names[] = {storedName.c_str()};
    return Wiz_SingleEntryUnzip(1, names, 0, nullptr, &options, &callbacks);
  }

  // Only the folder's direct entries, by file name, sorted because directory order is unspecified;
  // a file written into a subfolder would show up as that folder's name.
  std::vector<std::string> TargetFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::string target_;
  std::string archive_;
};

TEST_F(UnzipEntryTest, ListingReportsEveryEntryInDirectoryOrderAndWritesNothing) {
  WriteZip(archive_, {{.name = "a/x.exe", .data = "first"},
                      {.name = "dir/"},
                      {.name = "b/x.exe", .data = std::string(1000, 'b'), .deflate = false},
                      {.name = "link", .data = "/etc/passwd", .unixMode = S_IFLNK | 0777},
                      {.name = "secret.txt", .data = "hidden", .password = "pw"}});
  Recorder recorder;
  UnzipCallbacks totals{};
  EXPECT_EQ(List(recorder, &totals), UnzipOk);
  // Folders and links carry UnzipMemberNotRegular and the password-protected member
  // UnzipMemberEncrypted, in central-directory order with indexes 0 to 4.
  EXPECT_THAT(recorder.listed, ElementsAre(ListedMember{0, 5, "a/x.exe", 0},
                                           ListedMember{1, 0, "dir/", UnzipMemberNotRegular},
                                           ListedMember{2, 1000, "b/x.exe", 0},
                                           ListedMember{3, 11, "link", UnzipMemberNotRegular},
                                           ListedMember{4, 6, "secret.txt", UnzipMemberEncrypted}));
  // Listing an encrypted member must not ask for its password.
  EXPECT_THAT(recorder.passwordAsks, IsEmpty());
  EXPECT_THAT(TargetFiles(), IsEmpty());
  EXPECT_EQ(totals.NumMembers, 5u);
  // The link's size 11 is the length of its target text, so the total is 5 + 1000 + 11 + 6 = 1022,
  // with the folder adding 0.
  EXPECT_EQ(totals.TotalSize, 5u + 1000u + 11u + 6u);
}

TEST_F(UnzipEntryTest, ExtractsTheIndexedMemberUnderItsBaseNameOnly) {
  WriteZip(archive_,
           {{.name = "a/x.exe", .data = "from a"}, {.name = "b/x.exe", .data = "from b"}});
  Recorder recorder;
  // Both members share a base name, so the content shows that index 1 picked the second one.
  EXPECT_EQ(Extract(recorder, 1, "b/x.exe"), UnzipOk);
  EXPECT_THAT(TargetFiles(), ElementsAre("x.exe"));
  EXPECT_EQ(ReadFileBytes(target_ + "x.exe"), "from b");
  struct stat info {};
  ASSERT_EQ(::stat((target_ + "x.exe").c_str(), &info), 0);
  // Masking with 07777 keeps setuid, setgid and sticky bits in the check, so the file must be
  // exactly owner read-write.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(UnzipEntryTest, IndexAndIncludeNameMustAgree) {
  WriteZip(archive_, {{.name = "a.exe", .data = "a"}, {.name = "b.exe", .data = "b"}});
  Recorder recorder;
  // Index 0 holds a.exe, not b.exe, and index 7 does not exist; either mismatch extracts nothing.
  EXPECT_EQ(Extract(recorder, 0, "b.exe"), UnzipNoMatch);
  EXPECT_EQ(Extract(recorder, 7, "a.exe"), UnzipNoMatch);
  EXPECT_THAT(TargetFiles(), IsEmpty());
}

TEST_F(UnzipEntryTest, IncludeNamesAreExactNotWildcards) {
  WriteZip(archive_, {{.name = "*.exe", .data = "star"},
                      {.name = "a.exe", .data = "a"},
                      {.name = "?.exe", .data = "query"}});
  Recorder recorder;
  UnzipCallbacks callbacks = recorder.Callbacks();
  const UnzipOptions options = ExtractionOptions(archive_, target_, -1);
  const char* names[] = {"*.exe"};
  EXPECT_EQ(Wiz_SingleEntryUnzip(1, names, 0, nullptr, &options, &callbacks), UnzipOk);
  // A literal '*' matches only the member stored under that name; a.exe and ?.exe stay
  // unextracted.
  EXPECT_THAT(TargetFiles(), ElementsAre("*.exe"));
  EXPECT_EQ(ReadFileBytes(target_ + "*.exe"), "star");
}

TEST_F(UnzipEntryTest, HostileNamesLandInsideTheTargetOrAreRefused) {
  struct Case {
    std::string stored;
    std::string created;  // empty: refused
  };
  // Leading '..' and '/' parts are dropped like any folder part. A base name of '.' or '..', or
  // one with a control byte such as tab or DEL, is refused, and '$' is ordinary.
  const std::vector<Case> cases = {
      {"../../evil", "evil"},
      {"/abs", "abs"},
      {"a/..", ""},
      {"..", ""},
      {"x/.", ""},
      {"bad\x01name", ""},
      {"tab\there", ""},
      {"del\x7f", ""},
      {"UNPACK.$$$", "UNPACK.$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts from an empty target and its own one-member archive, so a file left by an
    // earlier case cannot make a later one pass.
    fs::remove_all(target_);
    fs::create_directories(target_);
    WriteFileBytes(archive_, BuildRawZip({{.name = c.stored, .data = "payload"}}));
    Recorder recorder;
    const int32_t result = Extract(recorder, 0, c.stored);
    if (c.created.empty()) {
      EXPECT_EQ(result, UnzipWarning);
      EXPECT_THAT(TargetFiles(), IsEmpty());
    } else {
      EXPECT_EQ(result, UnzipOk);
      EXPECT_THAT(TargetFiles(), ElementsAre(c.created));
    }
  }
  // target_ is root_/out/, so '../evil' taken literally would land in root_ and '../../evil' in
  // root_'s parent; both must stay free of it.
  EXPECT_FALSE(fs::exists(root_ + "evil"));
  EXPECT_FALSE(fs::exists(fs::path(root_).parent_path().parent_path() / "evil"));
}

// libzip hands a NUL inside a stored name over as a blank, so listing and extraction see one
// and the same full name, and a NUL can never cut a name short.
TEST_F(UnzipEntryTest, NulInANameCannotCutItShort) {
  // The length 15 keeps the NUL: 'ok.txt' is 6 bytes, the NUL 1 and '/../../x' 8.
  WriteFileBytes(archive_,
                 BuildRawZip({{.name = std::string("ok.txt\0/../../x", 15), .data = "payload"}}));
  Recorder recorder;
  ASSERT_EQ(List(recorder), UnzipOk);
  ASSERT_EQ(recorder.listed.size(), 1u);
  // The NUL shows as a blank, so the name keeps its folder part.
  EXPECT_EQ(recorder.listed[0].name, "ok.txt /../../x");
  EXPECT_EQ(Extract(recorder, 0, recorder.listed[0].name), UnzipOk);
  // Only the part after the last '/' is used, giving 'x' inside the target.
  EXPECT_THAT(TargetFiles(), ElementsAre("x"));
  EXPECT_FALSE(fs::exists(root_ + "x"));
}

TEST_F(UnzipEntryTest, NeverReplacesAFileOrFollowsALink) {
  WriteZip(archive_,
           {{.name = "keep.VIR", .data = "member"}, {.name = "link.exe", .data = "member"}});
  // A regular file and a link to a file outside the target take both names before extraction.
  WriteFileBytes(target_ + "keep.VIR", "quarantined");
  WriteFileBytes(root_ + "outside", "untouched");
  fs::create_symlink(root_ + "outside", target_ + "link.exe");
  Recorder recorder;
  // Both refusals are warnings, and neither the quarantined content nor the link's destination
  // changes.
  EXPECT_EQ(Extract(recorder, 0, "keep.VIR"), UnzipWarning);
  EXPECT_EQ(Extract(recorder, 1, "link.exe"), UnzipWarning);
  EXPECT_EQ(ReadFileBytes(target_ + "keep.VIR"), "quarantined");
  EXPECT_EQ(ReadFileBytes(root_ + "outside"), "untouched");
  EXPECT_TRUE(fs::is_symlink(target_ + "link.exe"));
}

// Another unzip tool may write a link entry's bytes out as a file; here they become one too,
// so they are scanned, and no link is ever made.
TEST_F(UnzipEntryTest, ALinkEntryYieldsItsBytesAsAPlainFileAndAFolderNothing) {
  WriteZip(archive_, {{.name = "link", .data = "/etc/passwd", .unixMode = S_IFLNK | 0777},
                      {.name = "sub/"},
                      {.name = "modefolder", .unixMode = S_IFDIR | 0755}});
  Recorder recorder;
  // The link member becomes a regular file holding the 11 bytes of its target path. The folder
  // marked by a trailing '/' and the one marked by its mode are each a warning.
  EXPECT_EQ(Extract(recorder, 0, "link"), UnzipOk);
  EXPECT_EQ(Extract(recorder, 1, "sub/"), UnzipWarning);
  EXPECT_EQ(Extract(recorder, 2, "modefolder"), UnzipWarning);
  EXPECT_THAT(TargetFiles(), ElementsAre("link"));
  EXPECT_FALSE(fs::is_symlink(target_ + "link"));
  EXPECT_EQ(ReadFileBytes(target_ + "link"), "/etc/passwd");
}

// What a caller learns of each member it asks for, and the name it may give one.
TEST_F(UnzipEntryTest, EveryExtractionSaysWhatBecameOfItsMember) {
  // Defaults describe a clean extraction; each row overrides fields from the left.
  struct Case {
    std::string label;
    std::string archive;               // bytes
    const char* targetName = nullptr;  // the caller's name for the member
    int32_t result = UnzipOk;
    int32_t outcome = UnzipExtractExtracted;
    int error = 0;
    std::string created{};  // the file that holds the whole member, if any
  };
  const std::string payload = "payload";
  std::string damaged;
  {
    // 64 stored bytes, because BreakStoredChecksum needs at least 17 and must find the data
    // unchanged in the archive bytes.
    const std::string stored(64, 's');
    WriteZip(archive_, {{.name = "crc.exe", .data = stored, .deflate = false}});
    damaged = ReadFileBytes(archive_);
    BreakStoredChecksum(damaged, stored);
  }
  std::string bomb;
  {
    // A mebibyte of zeros deflates to a few bytes, and its listed size is cut to 4000 so the data
    // runs past it.
    WriteZip(archive_, {{.name = "bomb.bin", .data = std::string(1 << 20, '\0')}});
    bomb = ReadFileBytes(archive_);
    SetListedSize(bomb, 4000);
  }
  WriteZip(archive_, {{.name = "locked.exe", .data = payload, .password = "pw"}});
  const std::string locked = ReadFileBytes(archive_);
  // Hand-made one-member archives holding 'payload', stored unless a method is given.
  const auto raw = [](std::string name, uint16_t method = 0) {
    return BuildRawZip({{.name = std::move(name), .data = "payload", .method = method}});
  };
  // A refused or overlong stored name is extracted when the caller gives a TargetName; without
  // one, the 300-byte name ends in UnzipExtractNameRefused.
  const std::vector<Case> cases = {
      {"plain", raw("a/x.exe"), nullptr, UnzipOk, UnzipExtractExtracted, 0, "x.exe"},
      {"refused name, own name", raw("a/.."), "MEMBER.1", UnzipOk, UnzipExtractExtracted, 0,
       "MEMBER.1"},
      {"newline, own name", raw("x\r\nInfected: y"), "MEMBER.2", UnzipOk, UnzipExtractExtracted, 0,
       "MEMBER.2"},
      {"too long", raw(std::string(300, 'n')), nullptr, UnzipWarning, UnzipExtractNameRefused},
      {"too long, own name", raw(std::string(300, 'n')), "MEMBER.3", UnzipOk, UnzipExtractExtracted,
       0, "MEMBER.3"},
      {"own name that cannot be", raw("x.exe"), "../x", UnzipBadParameter, UnzipExtractNothing},
      {"unsupported method", raw("old.exe", 6), nullptr, UnzipWarning, UnzipExtractUnsupported},
      {"no password", locked, nullptr, UnzipWarning, UnzipExtractNoPassword},
      {"checksum", damaged, nullptr, UnzipError, UnzipExtractDamaged},
      {"longer than listed", bomb, nullptr, UnzipError, UnzipExtractLongerThanListed},
      {"name taken", raw("taken.exe"), nullptr, UnzipWarning, UnzipExtractNotCreated, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(target_);
    fs::create_directories(target_);
    // taken.exe is created again each round, so only the member stored under that name meets an
    // existing file and reports EEXIST.
    WriteFileBytes(target_ + "taken.exe", "already here");
    WriteFileBytes(archive_, c.archive);
    Recorder recorder;
    UnzipCallbacks callbacks = recorder.Callbacks();
    // Preset so that the comparison shows the call wrote an outcome of its own.
    callbacks.LastOutcome = -1;
    UnzipOptions options = ExtractionOptions(archive_, target_, 0);
    options.TargetName = c.targetName;
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks), c.result);
    // For a bad parameter the test does not compare outcome or error.
    if (c.result != UnzipBadParameter) {
      EXPECT_EQ(callbacks.LastOutcome, c.outcome);
      EXPECT_EQ(callbacks.LastError, c.error);
    }
    if (!c.created.empty()) {
      EXPECT_EQ(ReadFileBytes(target_ + c.created), payload);
    }
  }
  UnzipCallbacks callbacks = Recorder().Callbacks();
  UnzipOptions byName = ExtractionOptions(archive_, target_, -1);
  // A TargetName with MemberIndex -1 is refused, since one name cannot serve several members.
  byName.TargetName = "MEMBER.1";  // names one member only
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &byName, &callbacks), UnzipBadParameter);
}

// A write the disk refuses (here the file-size limit) is a failure of its own, with its reason.
TEST_F(UnzipEntryTest, AWriteTheDiskRefusesIsReportedWithItsError) {
  // A mebibyte of one repeated byte deflates small, yet extraction must write far past the 64 KiB
  // limit.
  WriteZip(archive_, {{.name = "big.bin", .data = std::string(1 << 20, 'b')}});
  Recorder recorder;
  UnzipCallbacks callbacks = recorder.Callbacks();
  const UnzipOptions options = ExtractionOptions(archive_, target_, 0);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of the signal ending
  // the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t result = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
  // Limit and handler are restored before any expectation, so the rest of the run writes without
  // the limit.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, UnzipError);
  EXPECT_EQ(callbacks.LastOutcome, UnzipExtractWriteFailed);
  EXPECT_EQ(callbacks.LastError, EFBIG);
}

TEST_F(UnzipEntryTest, ZipBombWritesNoMoreThanItsListedSize) {
  WriteZip(archive_, {{.name = "bomb.bin", .data = std::string(64 * 1024 * 1024, '\0')}});
  std::string bytes = ReadFileBytes(archive_);
  // 64 MiB of zeros must deflate below 200 KiB, so a small archive holds far more than the 4000
  // bytes it will claim.
  ASSERT_LT(bytes.size(), 200u * 1024u);
  SetListedSize(bytes, 4000);
  WriteFileBytes(archive_, bytes);
  Recorder recorder;
  ASSERT_EQ(List(recorder), UnzipOk);
  EXPECT_EQ(recorder.listed.at(0).size, 4000u);
  EXPECT_EQ(Extract(recorder, 0, "bomb.bin"), UnzipError);
  // Extraction stops at the listed size: exactly 4000 bytes reach the disk and the call ends in
  // UnzipError.
  EXPECT_EQ(fs::file_size(target_ + "bomb.bin"), 4000u);
}

TEST_F(UnzipEntryTest, SizeLimitKeepsLargeMembersOut) {
  WriteZip(archive_, {{.name = "big.bin", .data = std::string(5000001, 'x')},
                      {.name = "fits.bin", .data = std::string(5000000, 'y')}});
  Recorder recorder;
  UnzipCallbacks callbacks = recorder.Callbacks();
  UnzipOptions options = ExtractionOptions(archive_, target_, -1);
  // The limit is inclusive: 5000001 bytes are kept out, exactly 5000000 are written, and the
  // skipped member turns the result into a warning.
  options.SizeLimit = 5000000;
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks), UnzipWarning);
  EXPECT_THAT(TargetFiles(), ElementsAre("fits.bin"));
  EXPECT_EQ(fs::file_size(target_ + "fits.bin"), 5000000u);
}

TEST_F(UnzipEntryTest, Zip64SizesAreListedInFullAndNeverWrap) {
  const uint64_t huge = (uint64_t{1} << 32) + 16;  // 16 once cut to 32 bits
  WriteFileBytes(archive_, BuildRawZip({{.name = "huge.bin",
                                         .data = std::string(16, 'h'),
                                         .listedSize = static_cast<int64_t>(huge),
                                         .localSize = 16,
                                         .zip64 = true}}));
  Recorder recorder;
  ASSERT_EQ(List(recorder), UnzipOk);
  ASSERT_EQ(recorder.listed.size(), 1u);
  // The full value 4294967312 must come back, not 16.
  EXPECT_EQ(recorder.listed[0].size, huge);
  EXPECT_EQ(Extract(recorder, 0, "huge.bin"), UnzipError);  // its data ends long before
  // At most the 16 bytes really present are written.
  EXPECT_LE(fs::file_size(target_ + "huge.bin"), 16u);
}

TEST_F(UnzipEntryTest, LocalHeaderThatUnderstatesTheSizeDoesNotShortenTheMember) {
  WriteFileBytes(
      archive_,
      BuildRawZip({{.name = "liar.exe", .data = std::string(300, 'L'), .localSize = 10}}));
  Recorder recorder;
  // The central directory says 300 bytes and the local header 10; all 300 are extracted.
  EXPECT_EQ(Extract(recorder, 0, "liar.exe"), UnzipOk);
  EXPECT_EQ(ReadFileBytes(target_ + "liar.exe"), std::string(300, 'L'));
}

TEST_F(UnzipEntryTest, UnreadableMethodIsFlaggedAndSkipped) {
  // Method 6 is written as given; listing flags it UnzipMemberUnreadable and extraction writes
  // nothing.
  WriteFileBytes(archive_,
                 BuildRawZip({{.name = "old.exe", .data = "imploded bytes", .method = 6}}));
  Recorder recorder;
  ASSERT_EQ(List(recorder), UnzipOk);
  EXPECT_EQ(recorder.listed.at(0).flags, static_cast<uint32_t>(UnzipMemberUnreadable));
  EXPECT_EQ(Extract(recorder, 0, "old.exe"), UnzipWarning);
  EXPECT_THAT(TargetFiles(), IsEmpty());
}

TEST_F(UnzipEntryTest, EncryptedMemberAsksForAPasswordAndIsSkippedWithout) {
  WriteZip(archive_, {{.name = "virus.exe", .data = "infected"},
                      {.name = "locked.exe", .data = "plain text", .password = "secret"}});
  Recorder recorder;
  // Extracting by index 1 asks once, naming the member, and an empty password skips it.
  EXPECT_EQ(Extract(recorder, 1, "locked.exe"), UnzipWarning);
  EXPECT_THAT(recorder.passwordAsks, ElementsAre("locked.exe"));
  EXPECT_THAT(TargetFiles(), IsEmpty());

  recorder.password = "secret";
  EXPECT_EQ(Extract(recorder, 1, "locked.exe"), UnzipOk);
  EXPECT_EQ(ReadFileBytes(target_ + "locked.exe"), "plain text");
  fs::remove(target_ + "locked.exe");

  // A wrong password is caught by the check byte (or, rarely, by the checksum): the plain
  // text never appears.
  recorder.password = "wrong";
  // The result is left unchecked; only the plain text must not reach the disk.
  Extract(recorder, 1, "locked.exe");
  if (fs::exists(target_ + "locked.exe")) {
    EXPECT_NE(ReadFileBytes(target_ + "locked.exe"), "plain text");
  }
}

TEST_F(UnzipEntryTest, DamagedOrMissingArchivesYieldNothing) {
  WriteZip(archive_, {{.name = "a.exe", .data = std::string(5000, 'a')},
                      {.name = "b.exe", .data = std::string(5000, 'b')}});
  const std::string whole = ReadFileBytes(archive_);
  // Half the archive, the archive without its last 10 bytes, a lone local-header signature and an
  // empty file; none of them lists a member.
  const std::vector<std::string> damaged = {whole.substr(0, whole.size() / 2),
                                            whole.substr(0, whole.size() - 10), "PK\x03\x04", ""};
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    WriteFileBytes(archive_, bytes);
    Recorder recorder;
    EXPECT_EQ(List(recorder), UnzipNoArchive);
    EXPECT_THAT(recorder.listed, IsEmpty());
  }
  fs::remove(archive_);
  Recorder recorder;
  EXPECT_EQ(List(recorder), UnzipNoArchive);
  // Opening a FIFO for reading blocks until a writer appears, so the call must answer without
  // waiting for one.
  ASSERT_EQ(::mkfifo(archive_.c_str(), 0600), 0);
  EXPECT_EQ(List(recorder), UnzipNoArchive);  // and does not hang
}

TEST_F(UnzipEntryTest, RefusesMissingRecordsAndModesItDoesNotServe) {
  WriteZip(archive_, {{.name = "a.exe", .data = "a"}});
  UnzipCallbacks callbacks{};
  UnzipOptions options = ListingOptions(archive_);
  // Null options, null callbacks, one include name with a null array, and test mode are each
  // refused.
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, nullptr, &callbacks), UnzipBadParameter);
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, nullptr), UnzipBadParameter);
  EXPECT_EQ(Wiz_SingleEntryUnzip(1, nullptr, 0, nullptr, &options, &callbacks), UnzipBadParameter);
  options.TestArchive = 1;
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks), UnzipBadParameter);
}

TEST_F(UnzipEntryTest, AKeptArchiveServesLaterCallsOnlyWhileItIsTheSameFile) {
  WriteZip(archive_, {{.name = "m.exe", .data = "first", .deflate = false}});
  Recorder recorder;
  UnzipCallbacks callbacks = recorder.Callbacks();
  UnzipOptions options = ListingOptions(archive_);
  // The archive stays open across calls, and each later call sets KeepArchiveOpen as well.
  options.KeepArchiveOpen = 1;
  ASSERT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks), UnzipOk);
  const auto extract = [&] {
    fs::remove(target_ + "m.exe");
    UnzipOptions one = ExtractionOptions(archive_, target_, 0);
    one.KeepArchiveOpen = 1;
    EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &one, &callbacks), UnzipOk);
    return ReadFileBytes(target_ + "m.exe");
  };
  EXPECT_EQ(extract(), "first");

  // Rewritten in place with the same size and time stamp: still the kept archive.
  const auto stamp = fs::last_write_time(archive_);
  // Both archives hold one stored 5-byte member of the same name, which gives them the same size.
  WriteZip(root_ + "other.zip", {{.name = "m.exe", .data = "other", .deflate = false}});
  WriteFileBytes(archive_, ReadFileBytes(root_ + "other.zip"));
  fs::last_write_time(archive_, stamp);
  EXPECT_EQ(extract(), "first");

  // A different file under the name is read afresh.
  WriteZip(archive_, {{.name = "m.exe", .data = "changed"}});
  // 'changed' is deflated and longer, so the size differs and the new content is read.
  EXPECT_EQ(extract(), "changed");

  // A call with no archive path and MemberIndex -1 releases the kept archive, after which no open
  // descriptor may resolve to it.
  UnzipOptions release{};
  release.MemberIndex = -1;
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &release, &callbacks), UnzipOk);
  // read_symlink with an error code gives an empty path for a descriptor it cannot read, such as
  // one closed during the walk.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    EXPECT_NE(fs::read_symlink(fd.path(), error), fs::path(archive_));
  }
}

// A host callback that throws (here: out of memory while it lists) must not end the host: the
// call answers UnzipError, leaves no descriptor open, and the next call is served.
TEST_F(UnzipEntryTest, AnExceptionFromACallbackEndsOnlyThatCall) {
  WriteZip(archive_, {{.name = "m.exe", .data = "bytes"}});
  Recorder recorder;
  UnzipCallbacks callbacks = recorder.Callbacks();
  // A lambda with no captures converts to the plain function pointer the record expects.
  callbacks.List = [](const UnzipMember*) { throw std::bad_alloc(); };
  const UnzipOptions options = ListingOptions(archive_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks), UnzipError);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Wiz_SingleEntryUnzip stopped: std::bad_alloc"));
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    EXPECT_NE(fs::read_symlink(fd.path(), error), fs::path(archive_));
  }
  // Fresh callbacks from the recorder list the same archive normally.
  EXPECT_EQ(List(recorder), UnzipOk);
  EXPECT_EQ(recorder.listed.size(), 1u);
}

TEST(UzpVersion2, FillsARecordThatIsLargeEnough) {
  UnzipVersion version{};
  // A StructSize of 0 is refused; the record must declare its size before the call fills it.
  EXPECT_EQ(UzpVersion2(&version), UnzipBadParameter);
  version.StructSize = sizeof version;
  EXPECT_EQ(UzpVersion2(&version), UnzipOk);
  EXPECT_EQ(version.Major, 5u);
  EXPECT_EQ(version.Minor, 50u);
  ASSERT_NE(version.Backend, nullptr);
  EXPECT_GT(std::string(version.Backend).size(), 0u);
}

TEST(UnzipExports, TheEngineLibraryExportsBothEntriesByName) {
  // KESTRELON_PROGRAM_FOLDER comes from the build, and RTLD_NOW resolves every symbol at load, so
  // a missing dependency fails here.
  void* library = ::dlopen(KESTRELON_PROGRAM_FOLDER "/libkestrelon.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  // Lookup by the plain names shows that both are exported unmangled.
  EXPECT_NE(::dlsym(library, "Wiz_SingleEntryUnzip"), nullptr);
  EXPECT_NE(::dlsym(library, "UzpVersion2"), nullptr);
  ::dlclose(library);
}

}  // namespace
}  // namespace kestrelon::testing
