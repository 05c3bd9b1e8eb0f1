// Signed records that vouch for a downloaded component before it is installed.
//
// Beside each staged component lies a small text record (the component's staged name + ".sig")
// holding the name the component is installed under, its version, the SHA-256 of its bytes and
// an Ed25519 signature over those three. Only a record signed by the trusted key in the program
// folder, whose digest matches the staged bytes, lets a component be installed.
#ifndef KESTRELON_PLATFORM_UPDATE_SIGNATURE_H
#define KESTRELON_PLATFORM_UPDATE_SIGNATURE_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "program_files.h"

namespace kestrelon::update_signature {

// Appended to a staged component's file name to name its record.
inline constexpr auto& RecordSuffix = files::SignatureRecordSuffix;
// First line of every record; part of the signed text, so a signature made for another purpose
// never passes as one of ours.
inline constexpr char RecordHeader[] = "KESTRELON-SIGNATURE 1";
// A record is a few short lines; anything longer is not one.
inline constexpr std::size_t MaxRecordSize = 1024;

struct SignatureRecord {
  std::string name;          // the installed file name, e.g. "KESTRELON.DAT"
  int version = 0;           // 0 to 32767
  std::string sha256Hex;     // 64 lower-case hex digits
  std::string signatureHex;  // 128 lower-case hex digits
};

enum class Verdict {
  Verified,
  RecordMissing,    // no record, or it cannot be read
  RecordMalformed,  // not in the record form
  KeyUnusable,      // the trusted key is missing or not an Ed25519 public key
  WrongName,        // signed for another component
  WrongVersion,     // signed for another version than the one expected
  DigestMismatch,   // the file is not the one that was signed (or cannot be read)
  BadSignature,     // not signed by the trusted key
};

const char* VerdictText(Verdict verdict);

// Parses a record's text. Lines end with LF or CR LF; keys, order and field forms are fixed.
std::optional<SignatureRecord> ParseRecord(std::string_view text);

// The record's text as written to disk.
std::string FormatRecord(const SignatureRecord& record);

// The exact bytes the signature covers: the header, name, version and digest lines.
std::string SignedText(const SignatureRecord& record);

// SHA-256 of a file's bytes as lower-case hex, or nothing when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);

// Reads the descriptor from where it stands to its end, hands each piece read to `each` (when
// given), and answers the SHA-256 of exactly the bytes read, as lower-case hex. Nothing when a
// read fails or `each` answers false. What `each` kept is then what the digest is of.
[[nodiscard]] std::optional<std::string> StreamSha256Hex(
    int fd, const std::function<bool(std::string_view)>& each = {});

// True when the file at publicKeyPath holds an Ed25519 public key in PEM form.
bool TrustedKeyUsable(const std::string& publicKeyPath);

// Checks the component at filePath against the record at recordPath and the PEM public key at
// publicKeyPath. expectedName must match the record's name; expectedVersion, when given, its
// version (the applier has no version to expect; the live update has). A verified record is
// copied to `verified` when one is given. Files that are not regular files (a FIFO) are never
// waited for: they count as missing.
Verdict VerifyComponent(const std::string& filePath, const std::string& recordPath,
                        std::string_view expectedName, const std::string& publicKeyPath,
                        std::optional<int> expectedVersion = std::nullopt,
                        SignatureRecord* verified = nullptr);

// As VerifyComponent, for bytes that were read once and hashed to sha256Hex (lower-case hex):
// the verdict holds for exactly those bytes, whatever the file they came from holds by now.
Verdict VerifyDigest(std::string_view sha256Hex, const std::string& recordPath,
                     std::string_view expectedName, const std::string& publicKeyPath,
                     std::optional<int> expectedVersion = std::nullopt,
                     SignatureRecord* verified = nullptr);

// Makes the record for the file at filePath with the PEM private key at privateKeyPath, or
// nothing when the file or key cannot be used or the version is out of range.
std::optional<SignatureRecord> SignComponent(const std::string& filePath, std::string_view name,
                                             int version, const std::string& privateKeyPath);

}  // namespace kestrelon::update_signature

#endif
