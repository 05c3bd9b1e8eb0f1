/*
 * Tests signing and verifying of update components. SignComponent makes a record for a file, name
 * and version; FormatRecord and ParseRecord turn that record into text and back; and
 * VerifyComponent checks a file against its record and a public key, naming each refusal by its
 * own Verdict. The fixture gives each test a fresh folder, a trusted key pair and a small
 * component file, and its helpers sign that file into the record beside it and verify it as
 * KESTRELON.DAT.
 */
#include "platform/update_signature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "signing_keys.h"

namespace kestrelon::update_signature {
namespace {

using test::KeyPair;

class SignatureTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, so each test works in its own folder.
    folder_ = test::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    trusted_ = test::MakeKeyPair(folder_ + "trusted");
    file_ = folder_ + "kestrelon.dat";
    record_ = file_ + RecordSuffix;
    test::WriteFile(file_, "pattern bytes version 101");
  }

  // Signs file_ under any name and version, but always writes the result to the one record path
  // that Verify reads.
  void Sign(std::string_view name, int version, const KeyPair& keys) {
    const auto record = SignComponent(file_, name, version, keys.privateKey);
    ASSERT_TRUE(record.has_value());
    test::WriteFile(record_, FormatRecord(*record));
  }

  // The expected name is always KESTRELON.DAT and the key is always the trusted public key; only
  // the expected version varies.
  Verdict Verify(std::optional<int> expectedVersion = std::nullopt) {
    return VerifyComponent(file_, record_, "KESTRELON.DAT", trusted_.publicKey, expectedVersion);
  }

  std::string folder_;
  KeyPair trusted_;
  std::string file_;
  std::string record_;
};

TEST_F(SignatureTest, SignedComponentVerifiesAndItsRecordReadsBack) {
  Sign("KESTRELON.DAT", 101, trusted_);
  EXPECT_EQ(Verify(), Verdict::Verified);
  EXPECT_EQ(Verify(101), Verdict::Verified);

  const auto record = ParseRecord(test::ReadFile(record_));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->name, "KESTRELON.DAT");
  EXPECT_EQ(record->version, 101);
  EXPECT_EQ(record->sha256Hex, FileSha256Hex(file_));
  // Formatting the parsed record gives back the bytes that were written, so the text form
  // round-trips.
  EXPECT_EQ(FormatRecord(*record), test::ReadFile(record_));
}

TEST_F(SignatureTest, RecordWithCrLfLinesAndUpperCaseHexStillVerifies) {
  Sign("KESTRELON.DAT", 7, trusted_);
  const auto record = *ParseRecord(test::ReadFile(record_));
  std::string upper;
  for (char c : record.signatureHex) upper += static_cast<char>(std::toupper(c));
  // Rebuilds the record by hand with CR LF line ends and the signature in capitals, to show that
  // parsing accepts both.
  test::WriteFile(record_, std::string(RecordHeader) + "\r\nname: KESTRELON.DAT\r\nversion: 7\r\n" +
                               "sha256: " + record.sha256Hex + "\r\nsignature: " + upper + "\r\n");
  EXPECT_EQ(Verify(), Verdict::Verified);
}

TEST_F(SignatureTest, EveryFaultOfTheRecordTheFileOrTheKeyIsRefused) {
  Sign("KESTRELON.DAT", 101, trusted_);
  EXPECT_EQ(Verify(102), Verdict::WrongVersion);

  const KeyPair stranger = test::MakeKeyPair(folder_ + "stranger");
  EXPECT_EQ(VerifyComponent(file_, record_, "KESTRELON.DAT", stranger.publicKey),
            Verdict::BadSignature);
  EXPECT_EQ(VerifyComponent(file_, record_, "KESTRELON.DAT", folder_ + "absent.pub"),
            Verdict::KeyUnusable);
  EXPECT_EQ(VerifyComponent(file_, record_, "KESTRELON.DAT", trusted_.privateKey),
            Verdict::KeyUnusable);
  EXPECT_EQ(VerifyComponent(file_, folder_ + "absent.sig", "KESTRELON.DAT", trusted_.publicKey),
            Verdict::RecordMissing);
  EXPECT_EQ(VerifyComponent(file_, record_, "libkestrelon.so", trusted_.publicKey),
            Verdict::WrongName);

  // Changes one character of the content, so the file's digest no longer matches the record.
  test::WriteFile(file_, "pattern bytes version 10l");
  EXPECT_EQ(Verify(), Verdict::DigestMismatch);
  // A missing component is reported as a digest mismatch as well.
  std::filesystem::remove(file_);
  EXPECT_EQ(Verify(), Verdict::DigestMismatch);
}

TEST_F(SignatureTest, SignatureForAnotherNameOrVersionDoesNotCarryOver) {
  // A genuine signature for another component or version, its fields edited to fit.
  for (const auto& [name, version] : {std::pair{"libkestrelon.so", 101}, {"KESTRELON.DAT", 100}}) {
    Sign(name, version, trusted_);
    // Only the fields are rewritten and the signature stays the one made for the other name or
    // version, so BadSignature shows that the signature covers both fields.
    auto record = *ParseRecord(test::ReadFile(record_));
    record.name = "KESTRELON.DAT";
    record.version = 101;
    test::WriteFile(record_, FormatRecord(record));
    EXPECT_EQ(Verify(101), Verdict::BadSignature) << name << " " << version;
  }
  // Unedited records for another name or version are refused by the field itself, not by the
  // signature.
  Sign("libkestrelon.so", 101, trusted_);
  EXPECT_EQ(Verify(), Verdict::WrongName);
  Sign("KESTRELON.DAT", 100, trusted_);
  EXPECT_EQ(Verify(101), Verdict::WrongVersion);
}

TEST(SignatureRecord, MalformedRecordsAreRefused) {
  // 64 and 128 hex digits are the lengths of a SHA-256 digest and of an Ed25519 signature.
  const std::string sha(64, 'a');
  const std::string signature(128, 'b');
  const auto text = [&](std::string name, std::string version, std::string digest,
                        std::string sig) {
    return std::string(RecordHeader) + "\nname: " + name + "\nversion: " + version +
           "\nsha256: " + digest + "\nsignature: " + sig + "\n";
  };
  // 32767 is the largest version accepted; 32768 is among the refused cases.
  ASSERT_TRUE(ParseRecord(text("KESTRELON.DAT", "32767", sha, signature)).has_value());
  // Each case breaks one rule: empty or blank text, the header's first character dropped, a name
  // that is empty, holds a slash or space, is '..' or has 65 characters, a version that is empty,
  // negative or too large, a digest one digit short or long or not hex, a signature two digits
  // short, an extra line, trailing blank lines, fields out of order, or no space after a colon.
  const std::string cases[] = {
      "",
      "\n\n\n\n\n",
      text("KESTRELON.DAT", "1", sha, signature).substr(1),
      text("", "1", sha, signature),
      text("../kestrelon", "1", sha, signature),
      text("a b", "1", sha, signature),
      text("..", "1", sha, signature),
      text(std::string(65, 'n'), "1", sha, signature),
      text("KESTRELON.DAT", "", sha, signature),
      text("KESTRELON.DAT", "-1", sha, signature),
      text("KESTRELON.DAT", "32768", sha, signature),
      text("KESTRELON.DAT", "99999999999", sha, signature),
      text("KESTRELON.DAT", "1", sha.substr(1), signature),
      text("KESTRELON.DAT", "1", sha + "a", signature),
      text("KESTRELON.DAT", "1", std::string(63, 'a') + "g", signature),
      text("KESTRELON.DAT", "1", sha, signature.substr(2)),
      text("KESTRELON.DAT", "1", sha, signature) + "extra: line\n",
      text("KESTRELON.DAT", "1", sha, signature) + std::string(1024, '\n'),
      std::string(RecordHeader) + "\nversion: 1\nname: KESTRELON.DAT\nsha256: " + sha +
          "\nsignature: " + signature + "\n",
      std::string(RecordHeader) + "\nname:KESTRELON.DAT\nversion: 1\nsha256: " + sha +
          "\nsignature: " + signature + "\n",
  };
  for (const std::string& record : cases) {
    EXPECT_FALSE(ParseRecord(record).has_value()) << record;
  }
}

TEST_F(SignatureTest, SigningRefusesWhatCouldNeverVerify) {
  // Signing applies the same version and name limits as the parser, and fails for a public key or
  // an absent file.
  EXPECT_FALSE(SignComponent(file_, "KESTRELON.DAT", 32768, trusted_.privateKey).has_value());
  EXPECT_FALSE(SignComponent(file_, "a/b", 1, trusted_.privateKey).has_value());
  EXPECT_FALSE(SignComponent(file_, "KESTRELON.DAT", 1, trusted_.publicKey).has_value());
  EXPECT_FALSE(SignComponent(folder_ + "absent", "KESTRELON.DAT", 1, trusted_.privateKey));
}

}  // namespace
}  // namespace kestrelon::update_signature
