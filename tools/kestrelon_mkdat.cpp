// kestrelon-mkdat [--version N] [--signature TEXT] OUTPUT
// Makes a pattern file from NAME<TAB>BODY lines on standard input.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pattern_file_format.h"
#include "pattern_list.h"

namespace {

constexpr char Usage[] =
    "usage: kestrelon-mkdat [--version N] [--signature TEXT] OUTPUT < list\n"
    "  list lines: NAME<TAB>BODY (hexadecimal pairs, ?? a wildcard); '#' starts a comment\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrelon-mkdat: %s\n", message.c_str());
  return 1;
}

bool ParseVersion(const char* text, uint16_t& version) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
  version = static_cast<uint16_t>(value);
  return true;
}

std::string ReadStandardInput() {
  std::string bytes;
  char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.append(chunk, got);
  return bytes;
}

bool WriteFile(const char* path, const std::string& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t version = 100;
  std::string signature = kestrelon::engine::PatternFileSignature;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      if (!ParseVersion(argv[++i], version)) return Fail("--version wants 0 to 65535");
    } else if (arg == "--signature" && i + 1 < argc) {
      signature = argv[++i];
      if (signature.size() != kestrelon::engine::PatternSignatureSize)
        return Fail("--signature wants exactly 12 characters");
    } else if (output == nullptr && !arg.empty() && arg.front() != '-') {
      output = argv[i];
    } else {
      std::fputs(Usage, stderr);
      return 2;
    }
  }
  if (output == nullptr) {
    std::fputs(Usage, stderr);
    return 2;
  }

  const std::string input = ReadStandardInput();
  const kestrelon::tools::PatternList list = kestrelon::tools::ParsePatternList(input);
  if (!list.error.empty()) return Fail(list.error);
  if (!WriteFile(output, kestrelon::tools::MakePatternFile(list.entries, version, signature)))
    return Fail(std::string("cannot write ") + output);
  return 0;
}
