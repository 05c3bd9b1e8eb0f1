// kestrelon-mkdat [--version N] [--signature TEXT] OUTPUT
// Makes a pattern file from NAME<TAB>BODY lines on standard input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Engine/core/pattern_file_format.h"
#include "pattern_list.h"
#include "platform/posix_file.h"
#include "tool_support.h"

namespace {

using kestrelon::tools::Fail;
using kestrelon::tools::WriteWholeFile;

// Printed, with exit status 2, for an unknown argument, a flag without its value, a second output
// or no output.
constexpr char Usage[] =
    "usage: kestrelon-mkdat [--version N] [--signature TEXT] OUTPUT < list\n"
    "  list lines: NAME<TAB>BODY (hexadecimal pairs, ?? a wildcard); '#' starts a comment\n";

constexpr char Tool[] = "kestrelon-mkdat";

}  // namespace

// Reads the whole list from standard input, parses it and writes the pattern file; the version
// defaults to 100 and the signature to the engine's PatternFileSignature.
int main(int argc, char** argv) {
  uint16_t version = 100;
  std::string signature = kestrelon::engine::PatternFileSignature;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The i + 1 < argc check sends a flag given last, with no value, to the usage branch.
    if (arg == "--version" && i + 1 < argc) {
      const auto number = kestrelon::tools::ParseNumber(argv[++i], 65535);
      if (!number) return Fail(Tool, "--version wants 0 to 65535");
      // ParseNumber was given 65535 as its limit, which matches the range of uint16_t.
      version = static_cast<uint16_t>(*number);
    } else if (arg == "--signature" && i + 1 < argc) {
      signature = argv[++i];
      if (signature.size() != kestrelon::engine::PatternSignatureSize)
        return Fail(Tool, "--signature wants exactly 12 characters");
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

  const auto input = kestrelon::posix::ReadUpTo(STDIN_FILENO);
  if (!input) return Fail(Tool, std::string("cannot read the list: ") + std::strerror(errno));
  const kestrelon::tools::PatternList list = kestrelon::tools::ParsePatternList(*input);
  // A non-empty error string means the list was refused, and then nothing is written.
  if (!list.error.empty()) return Fail(Tool, list.error);
  if (!WriteWholeFile(output, kestrelon::tools::MakePatternFile(list.entries, version, signature)))
    return Fail(Tool, std::string("cannot write ") + output);
  return 0;
}
