/*
 * Finds the folder of the running binary once and keeps it in a function-local static that
 * OverrideProgramFolder can replace. Every folder string it hands out ends with "/".
 * OpenProgramSubfolder opens the program folder, following links, and then opens the named folder
 * relative to that descriptor. ProgramSubfolderProblem turns the errno that OpenProgramSubfolder
 * leaves into a line of text.
 */
#include "program_folder.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "posix_tree.h"

namespace kestrelon {
namespace {

// /proc/self/exe names the running binary; when the link cannot be read, the current working
// folder is used instead.
std::string FolderOfRunningBinary() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return AddBackslash(std::filesystem::current_path().string());
  return AddBackslash(exe.parent_path().string());
}

std::string& FolderStore() {
  // Computed on the first call only, so an override made before that call still pays for one
  // lookup.
  static std::string folder = FolderOfRunningBinary();
  return folder;
}

}  // namespace

const std::string& ProgramFolder() { return FolderStore(); }

void OverrideProgramFolder(const std::string& folder) { FolderStore() = AddBackslash(folder); }

posix::UniqueFd OpenProgramSubfolder(const char* name) {
  // The program folder itself may be reached through a link (an installation moved and linked
  // back); only our own folders in it must be real ones.
  posix::UniqueFd program(::open(ProgramFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!program.valid()) return posix::UniqueFd();
  posix::UniqueFd folder = posix::OpenFolderAt(program.get(), name);
  // Closing the program folder's descriptor may change errno, and callers read errno to learn why
  // the subfolder failed, so it is kept and put back.
  const int error = errno;
  program.Close();
  errno = error;
  return folder;
}

std::string ProgramSubfolderProblem(const char* name, int error) {
  const std::string folder = std::string(name) + " in the program folder";
  if (error == ENOTDIR || error == ELOOP) return folder + " is not a folder";
  if (error == ENOENT) return folder + " is missing";
  return folder + " cannot be opened: " + std::strerror(error);
}

std::string AddBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + '/';
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kestrelon
