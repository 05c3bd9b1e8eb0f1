/*
 * Reads, writes and checks the signed text records that vouch for update components. ParseRecord
 * accepts exactly five lines with fixed keys and turns the hex fields into lower case. SignedText
 * rebuilds the covered bytes from the parsed fields, so a record's line endings or hex case never
 * change what is verified. VerifyComponent and VerifyDigest share CheckRecord, which reads and
 * parses the record, loads the key, checks the signature and then the name and version. The two
 * differ only in where the digest comes from. SignComponent is the producing side: it builds the
 * same SignedText and signs it with an Ed25519 private key.
 */
#include "update_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>
#include <vector>

#include "hex_digit.h"
#include "posix_file.h"

namespace kestrelon::update_signature {
namespace {

constexpr std::size_t Sha256Size = 32;
constexpr std::size_t Ed25519SignatureSize = 64;
// The highest version a record may carry; ParseVersion's five-digit limit keeps the value below
// int overflow before this bound is applied.
constexpr int MaxVersion = 32767;
constexpr std::size_t MaxNameLength = 64;
// A PEM Ed25519 key is about 120 bytes; this leaves room for comments and line-end variants.
constexpr std::size_t MaxKeyFileSize = 4096;

// Deleters for unique_ptr, so every early return below frees the OpenSSL objects it made.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Records, keys and components are regular files: a FIFO in the place of one must not hang
// the applier, and is no record.
posix::UniqueFd OpenToRead(const std::string& path) {
  return posix::OpenRegularFile(path.c_str(), posix::Links::Follow);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  // One byte more than the limit is asked for, so an oversized file shows up as too long instead
  // of being cut. With a limit of 1024, a 1025-byte file comes back at full size and is refused.
  auto bytes = posix::ReadRegularFile(path.c_str(), posix::Links::Follow, limit + 1);
  if (!bytes || bytes->size() > limit) return std::nullopt;
  return bytes;
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high nibble comes first, so the byte 0xA7 becomes "a7".
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0x0F];
  }
  return hex;
}

// Lower-case form of a hex field of exactly `bytes` bytes, or nothing.
std::optional<std::string> NormalHex(std::string_view text, std::size_t bytes) {
  // A 32-byte digest must be exactly 64 characters, and a 64-byte signature exactly 128.
  if (text.size() != bytes * 2) return std::nullopt;
  std::string hex(text);
  for (char& c : hex) {
    if (HexDigit(c) < 0) return std::nullopt;
    // Lower case is needed because digests are compared as strings with ToHex output, which is
    // lower case.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hex;
}

std::vector<unsigned char> FromHex(std::string_view hex) {
  // Expects text that NormalHex has passed: an even length and only valid digits. An odd trailing
  // digit would simply be dropped.
  std::vector<unsigned char> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  }
  return bytes;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > MaxNameLength || name == "." || name == "..") return false;
  for (char c : name) {
    // Only printable ASCII without space and without either slash is allowed, so a name is a
    // single path component.
    if (c <= ' ' || c > '~' || c == '/' || c == '\\') return false;
  }
  return true;
}

std::optional<int> ParseVersion(std::string_view text) {
  // Leading zeros are accepted: "00042" gives 42, and SignedText then writes "42", so the
  // signature is checked against the short form.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > MaxVersion) return std::nullopt;
  return value;
}

// The value of a "key: value" line, or nothing when the line has another key.
std::optional<std::string_view> FieldValue(std::string_view line, std::string_view key) {
  // The separator must be exactly ": ", so "name:x" or "name : x" is another key. An empty value
  // passes here and is judged by the field's own check.
  if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
      line.substr(key.size(), 2) != ": ") {
    return std::nullopt;
  }
  return line.substr(key.size() + 2);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final LF adds no empty line: "a\nb\n" gives two lines. "a\n\n" gives two as well, the second
  // one empty.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a CR directly before the LF, or at the very end of the text, is dropped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Pkey ReadKey(const std::string& path, bool isPrivate) {
  const auto pem = ReadSmallFile(path, MaxKeyFileSize);
  if (!pem) return nullptr;
  // The cast is safe in range because ReadSmallFile capped the size at MaxKeyFileSize.
  Bio bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  if (!bio) return nullptr;
  Pkey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A well-formed PEM key of another type, such as RSA, is refused here too.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

bool SignatureValid(EVP_PKEY* key, const std::string& text, const std::string& signatureHex) {
  const auto signature = FromHex(signatureHex);
  MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest (null md) and must be verified in one call, hence
  // EVP_DigestVerify over the whole text.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

}  // namespace

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Verified: return "verified";
    case Verdict::RecordMissing: return "signature record missing";
    case Verdict::RecordMalformed: return "signature record malformed";
    case Verdict::KeyUnusable: return "trusted key unusable";
    case Verdict::WrongName: return "signed for another component";
    case Verdict::WrongVersion: return "signed for another version";
    case Verdict::DigestMismatch: return "file differs from the signed one";
    case Verdict::BadSignature: return "signature does not match the trusted key";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

std::optional<SignatureRecord> ParseRecord(std::string_view text) {
  // The size is checked before any splitting, so oversized input costs nothing more.
  if (text.size() > MaxRecordSize) return std::nullopt;
  auto lines = SplitLines(text);
  // A blank line after the signature makes six lines, and the record is refused.
  if (lines.size() != 5 || lines[0] != RecordHeader) return std::nullopt;
  const auto name = FieldValue(lines[1], "name");
  const auto version = FieldValue(lines[2], "version");
  const auto sha = FieldValue(lines[3], "sha256");
  const auto signature = FieldValue(lines[4], "signature");
  // The name is checked before the other fields are parsed.
  if (!name || !version || !sha || !signature || !ValidName(*name)) return std::nullopt;
  SignatureRecord record;
  record.name = std::string(*name);
  const auto versionValue = ParseVersion(*version);
  auto shaHex = NormalHex(*sha, Sha256Size);
  auto signatureHex = NormalHex(*signature, Ed25519SignatureSize);
  if (!versionValue || !shaHex || !signatureHex) return std::nullopt;
  record.version = *versionValue;
  record.sha256Hex = std::move(*shaHex);
  record.signatureHex = std::move(*signatureHex);
  return record;
}

std::string SignedText(const SignatureRecord& record) {
  // The fields come in a fixed order, each ended by LF. A record read with CR LF or upper-case hex
  // therefore yields the same signed bytes as the one that was signed.
  return std::string(RecordHeader) + "\nname: " + record.name +
         "\nversion: " + std::to_string(record.version) + "\nsha256: " + record.sha256Hex + "\n";
}

std::string FormatRecord(const SignatureRecord& record) {
  // The signature line follows the signed text and is not part of it.
  return SignedText(record) + "signature: " + record.signatureHex + "\n";
}

std::optional<std::string> FileSha256Hex(const std::string& path) {
  const posix::UniqueFd fd = OpenToRead(path);
  if (!fd.valid()) return std::nullopt;
  return StreamSha256Hex(fd.get());
}

std::optional<std::string> StreamSha256Hex(int fd,
                                           const std::function<bool(std::string_view)>& each) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  // The file is hashed in 64 KiB pieces, so memory stays flat for any file size.
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const posix::Transfer got = posix::ReadFull(fd, chunk.data(), chunk.size());
    if (!got.ok()) return std::nullopt;
    if (got.count > 0) {
      if (EVP_DigestUpdate(ctx.get(), chunk.data(), got.count) != 1) return std::nullopt;
      // The callback sees each piece after it has entered the digest. Its false aborts the whole
      // hash with nothing.
      if (each && !each(std::string_view(chunk.data(), got.count))) return std::nullopt;
    }
    // A file of exactly 131072 bytes fills two chunks and needs a third read that returns 0 before
    // the loop ends.
    if (got.count < chunk.size()) break;  // the end of the file
  }
  std::array<unsigned char, Sha256Size> digest{};
  unsigned int size = 0;
  // SHA-256 must yield 32 bytes; any other size counts as a failure.
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != Sha256Size) {
    return std::nullopt;
  }
  return ToHex(digest.data(), digest.size());
}

bool TrustedKeyUsable(const std::string& publicKeyPath) {
  // The key is fully parsed and type-checked, then freed at once.
  return ReadKey(publicKeyPath, false) != nullptr;
}

namespace {

// The record at recordPath, once it is signed by the trusted key and names what is expected.
// Everything a verdict needs but the component's bytes.
Verdict CheckRecord(const std::string& recordPath, std::string_view expectedName,
                    const std::string& publicKeyPath, std::optional<int> expectedVersion,
                    SignatureRecord& checked) {
  // A record that cannot be read, including one over MaxRecordSize, counts as missing rather than
  // malformed.
  const auto text = ReadSmallFile(recordPath, MaxRecordSize);
  if (!text) return Verdict::RecordMissing;
  const auto record = ParseRecord(*text);
  if (!record) return Verdict::RecordMalformed;
  // The key is loaded only after the record parses, so a malformed record is reported even when
  // the key is missing.
  const Pkey key = ReadKey(publicKeyPath, false);
  if (!key) return Verdict::KeyUnusable;
  // The signature is checked before the fields it covers are believed.
  if (!SignatureValid(key.get(), SignedText(*record), record->signatureHex)) {
    return Verdict::BadSignature;
  }
  // The name is compared exactly, case included.
  if (record->name != expectedName) return Verdict::WrongName;
  // Without an expected version, any signed version passes.
  if (expectedVersion && record->version != *expectedVersion) return Verdict::WrongVersion;
  // `checked` is written only on success.
  checked = *record;
  return Verdict::Verified;
}

// The verdict on bytes whose digest is `sha256Hex`, for a record that CheckRecord passed.
Verdict CompareDigest(const SignatureRecord& record, std::string_view sha256Hex,
                      SignatureRecord* verified) {
  // Both sides are lower-case hex: record fields by NormalHex, computed digests by ToHex.
  if (sha256Hex != record.sha256Hex) return Verdict::DigestMismatch;
  if (verified != nullptr) *verified = record;
  return Verdict::Verified;
}

}  // namespace

Verdict VerifyComponent(const std::string& filePath, const std::string& recordPath,
                        std::string_view expectedName, const std::string& publicKeyPath,
                        std::optional<int> expectedVersion, SignatureRecord* verified) {
  SignatureRecord record;
  // The cheap checks first: a file is hashed only for a record worth comparing with.
  const Verdict verdict =
      CheckRecord(recordPath, expectedName, publicKeyPath, expectedVersion, record);
  if (verdict != Verdict::Verified) return verdict;
  // A component that cannot be opened or read gets DigestMismatch, not a verdict of its own.
  const auto digest = FileSha256Hex(filePath);
  return digest ? CompareDigest(record, *digest, verified) : Verdict::DigestMismatch;
}

Verdict VerifyDigest(std::string_view sha256Hex, const std::string& recordPath,
                     std::string_view expectedName, const std::string& publicKeyPath,
                     std::optional<int> expectedVersion, SignatureRecord* verified) {
  SignatureRecord record;
  const Verdict verdict =
      CheckRecord(recordPath, expectedName, publicKeyPath, expectedVersion, record);
  // The caller's digest is compared exactly, so upper-case hex never matches.
  return verdict == Verdict::Verified ? CompareDigest(record, sha256Hex, verified) : verdict;
}

std::optional<SignatureRecord> SignComponent(const std::string& filePath, std::string_view name,
                                             int version, const std::string& privateKeyPath) {
  // Name and version are checked before the file is hashed, within the same bounds ParseRecord
  // applies.
  if (!ValidName(name) || version < 0 || version > MaxVersion) return std::nullopt;
  auto digest = FileSha256Hex(filePath);
  const Pkey key = ReadKey(privateKeyPath, true);
  if (!digest || !key) return std::nullopt;
  // signatureHex stays empty here; SignedText does not include it.
  SignatureRecord record{std::string(name), version, std::move(*digest), {}};
  const std::string text = SignedText(record);
  MdCtx ctx(EVP_MD_CTX_new());
  std::array<unsigned char, Ed25519SignatureSize> signature{};
  // size goes in as the buffer's room and comes back as the bytes written; anything but 64 is
  // refused.
  std::size_t size = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &size,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1 ||
      size != Ed25519SignatureSize) {
    return std::nullopt;
  }
  record.signatureHex = ToHex(signature.data(), size);
  return record;
}

}  // namespace kestrelon::update_signature
