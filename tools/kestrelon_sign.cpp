// kestrelon-sign --key PRIVATE.pem --name NAME --version N FILE [OUTPUT]
// Writes the signed record that lets FILE be installed as NAME of version N (default output:
// FILE + ".sig").
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/update_signature.h"
#include "tool_support.h"

namespace {

namespace sig = kestrelon::update_signature;
using kestrelon::tools::Fail;
using kestrelon::tools::WriteWholeFile;

// Printed, with exit status 2, when an argument is unknown, a flag lacks its value, a third path
// is given or a required flag is missing.
constexpr char Usage[] =
    "usage: kestrelon-sign --key PRIVATE.pem --name NAME --version N FILE [OUTPUT]\n"
    "  NAME: the installed file name (kestrelon, libkestrelon.so, KESTRELON.DAT)\n"
    "  make a key: openssl genpkey -algorithm ED25519 -out PRIVATE.pem\n"
    "  its public half: openssl pkey -in PRIVATE.pem -pubout -out KESTRELON.PUB\n";

constexpr char Tool[] = "kestrelon-sign";

}  // namespace

int main(int argc, char** argv) {
  std::string key;
  std::string name;
  // -1 marks that no --version was seen, and the check after the loop refuses it.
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
      // The limit 32767 matches the largest version that SignComponent accepts, so the tool
      // refuses 32768 before trying to sign.
      const auto number = kestrelon::tools::ParseNumber(argv[++i], 32767);
      if (!number) return Fail(Tool, "--version wants 0 to 32767");
      version = *number;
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
  // With no output given, the record goes beside the file, named with RecordSuffix, which is where
  // the sign test looks for it.
  if (output.empty()) output = file + sig::RecordSuffix;
  const auto record = sig::SignComponent(file, name, version, key);
  if (!record) {
    return Fail(
        Tool, "cannot sign " + file + " (unreadable file, bad name or not an Ed25519 private key)");
  }
  if (!WriteWholeFile(output, sig::FormatRecord(*record)))
    return Fail(Tool, "cannot write " + output);
  return 0;
}
