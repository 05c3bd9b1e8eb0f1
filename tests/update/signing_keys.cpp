/*
 * Test helpers that use OpenSSL to make Ed25519 key pairs as PEM files, write and read whole files
 * as raw bytes, and give each test an emptied scratch folder.
 */
#include "signing_keys.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace kestrelon::test {

// The unique_ptr frees the key on every return, including the throws; the private PEM is written
// unencrypted, and both files are tried before a failure throws.
KeyPair MakeKeyPair(const std::string& stem) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("key generation failed");
  KeyPair pair{stem + ".key", stem + ".pub"};
  FILE* out = std::fopen(pair.privateKey.c_str(), "wb");
  const bool privateWritten =
      out != nullptr &&
      PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (out != nullptr) std::fclose(out);
  out = std::fopen(pair.publicKey.c_str(), "wb");
  const bool publicWritten = out != nullptr && PEM_write_PUBKEY(out, key.get()) == 1;
  if (out != nullptr) std::fclose(out);
  if (!privateWritten || !publicWritten) throw std::runtime_error("key files not written");
  return pair;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char chunk[4096];
  // The condition also admits the last short chunk, whose byte count still shows in gcount after
  // read fails; a file that cannot be opened yields an empty string.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

std::string FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(KESTRELON_TEST_TMP) / "update" / name;
  // Removes what an earlier run left, so every call hands back an empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

}  // namespace kestrelon::test
