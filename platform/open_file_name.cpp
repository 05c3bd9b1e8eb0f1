/*
 * Builds and parses the "/proc/self/fd/N" names by which the process reaches descriptors it holds.
 * Parsing accepts only the exact form OpenFileName(int) writes, so a built name parses back to its
 * descriptor.
 */
#include "open_file_name.h"

#include <charconv>
#include <climits>

namespace kestrelon::posix {
namespace {

constexpr std::string_view OwnDescriptors = "/proc/self/fd/";

}  // namespace

std::string OpenFileName(int fd) { return std::string(OwnDescriptors) + std::to_string(fd); }

std::string OpenFileName(int folderFd, std::string_view name) {
  return OpenFileName(folderFd) + "/" + std::string(name);
}

std::string OpenFolderName(int folderFd) { return OpenFileName(folderFd) + "/."; }

std::optional<int> DescriptorOfOpenFileName(std::string_view path) {
  if (!path.starts_with(OwnDescriptors)) return std::nullopt;
  const std::string_view digits = path.substr(OwnDescriptors.size());
  // Only the plain decimal form OpenFileName writes: no sign, no leading zero, nothing after.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  int fd = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  // from_chars takes a leading minus for int, so "-3" parses and the fd < 0 test refuses it.
  // "12/x" stops at the slash and fails the end test, and a number too large for int fails with an
  // error.
  if (error != std::errc() || end != digits.data() + digits.size() || fd < 0) return std::nullopt;
  return fd;
}

}  // namespace kestrelon::posix
