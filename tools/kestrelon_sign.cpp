// kestrelon-sign --key PRIVATE.pem --name NAME --version N FILE [OUTPUT]
// Writes the signed record that lets FILE be installed as NAME of version N (default output:
// FILE + ".sig").
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update_signature.h"

namespace {

namespace sig = kestrelon::update_signature;

constexpr char Usage[] =
    "usage: kestrelon-sign --key PRIVATE.pem --name NAME --version N FILE [OUTPUT]\n"
    "  NAME: the installed file name (kestrelon, libkestrelon.so, KESTRELON.DAT)\n"
    "  make a key: openssl genpkey -algorithm ED25519 -out PRIVATE.pem\n"
    "  its public half: openssl pkey -in PRIVATE.pem -pubout -out KESTRELON.PUB\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrelon-sign: %s\n", message.c_str());
  return 1;
}

bool ParseVersion(const char* text, int& version) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 32767) return false;
  version = static_cast<int>(value);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string key;
  std::string name;
  int version = -1;
  std::string file;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--key" && i + 1 < argc) {
      key = argv[++i];
    } else if (arg == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (arg == "--version" && i + 1 < argc) {
      if (!ParseVersion(argv[++i], version)) return Fail("--version wants 0 to 32767");
    } else if (file.empty() && !arg.starts_with("--")) {
      file = arg;
    } else if (output.empty() && !arg.starts_with("--")) {
      output = arg;
    } else {
      std::fputs(Usage, stderr);
      return 2;
    }
  }
  if (key.empty() || name.empty() || version < 0 || file.empty()) {
    std::fputs(Usage, stderr);
    return 2;
  }
  if (output.empty()) output = file + sig::RecordSuffix;
  const auto record = sig::SignComponent(file, name, version, key);
  if (!record) {
    return Fail("cannot sign " + file +
                " (unreadable file, bad name or not an Ed25519 private key)");
  }
  if (!WriteFile(output, sig::FormatRecord(*record))) return Fail("cannot write " + output);
  return 0;
}
