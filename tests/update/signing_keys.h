// Ed25519 key pairs made at test time, written as PEM files.
#ifndef KESTRELON_TESTS_UPDATE_SIGNING_KEYS_H
#define KESTRELON_TESTS_UPDATE_SIGNING_KEYS_H

#include <string>

namespace kestrelon::test {

struct KeyPair {
  std::string privateKey;  // path of the PEM private key
  std::string publicKey;   // path of the PEM public key
};

// Makes a fresh pair as `stem`.key and `stem`.pub.
KeyPair MakeKeyPair(const std::string& stem);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A fresh empty folder below the test scratch folder, with a trailing "/".
std::string FreshFolder(const std::string& name);

}  // namespace kestrelon::test

#endif
