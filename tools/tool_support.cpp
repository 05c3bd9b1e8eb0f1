/*
 * Shared helpers for the command-line tools: an error line with exit code, a strict decimal
 * argument parser, and a whole-file writer.
 */
#include "tool_support.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix_file.h"

namespace kestrelon::tools {

int Fail(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return 1;
}

std::optional<int> ParseNumber(const char* text, int max) {
  char* end = nullptr;
  // Reset first, because strtol sets errno only on overflow.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // strtol accepts leading spaces and a '+', so " +5" passes; no digits, trailing text or a minus
  // value fail.
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max) return std::nullopt;
  return static_cast<int>(value);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  posix::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.valid()) return false;
  const bool written = posix::WriteAll(out.get(), bytes.data(), bytes.size()).ok();
  // Close runs even after a failed write, so the descriptor is always released.
  return out.Close() && written;
}

}  // namespace kestrelon::tools
