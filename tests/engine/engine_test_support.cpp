/*
 * Host side of the engine tests. Process-wide recorders, held in function-local statics, collect
 * what the engine reports through the exported KestrelonHost functions at the bottom. ScanYield,
 * ThreadName and ScratchFolder each set something up when constructed and undo it when destroyed.
 * RunMaker writes a list file and hands it to RunMakerFrom, which builds a shell command for
 * kestrelon-mkdat and returns its exit status. Because a ScanYield installs itself as the current
 * yield, only one should be alive at a time.
 */
#include "engine_test_support.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrelon::test {
namespace {

// The pointer is returned by reference so that the ScanYield constructor and destructor can set
// it, and KestrelonHostScanYield reads the same slot.
ScanYield*& CurrentYield() {
  static ScanYield* current = nullptr;
  return current;
}

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

// Each embedded quote becomes '\'' (close the quote, add an escaped quote, reopen it), so a'b
// becomes 'a'\''b' and the shell sees one word.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

ScanYield::ScanYield(std::function<bool(int)> stopAt) : stopAt_(std::move(stopAt)) {
  CurrentYield() = this;
}

// This clears whatever yield is current rather than restoring an earlier one, so yields do not
// nest.
ScanYield::~ScanYield() { CurrentYield() = nullptr; }

int32_t ScanYield::Answer() {
  // The counter is bumped before stopAt_ is asked, so the first call passes 1. With no stopAt_ the
  // answer is always 0.
  ++calls_;
  return stopAt_ && stopAt_(calls_) ? 1 : 0;
}

ThreadName::ThreadName(const char* name) {
  // PR_GET_NAME writes at most 16 bytes including the terminator, and saved_ holds 17, so the
  // saved name stays terminated for the restore.
  prctl(PR_GET_NAME, saved_.data());
  prctl(PR_SET_NAME, name);
}

ThreadName::~ThreadName() { prctl(PR_SET_NAME, saved_.data()); }

const std::vector<Message>& RecordedMessages() { return Messages(); }

std::vector<int32_t>& UnpackOutputErrors() {
  static std::vector<int32_t> errors;
  return errors;
}

std::vector<int32_t>& FileNotReadErrors() {
  static std::vector<int32_t> errors;
  return errors;
}
void ClearMessages() { Messages().clear(); }

std::vector<std::string> RecordedTexts() {
  std::vector<std::string> texts;
  for (const Message& m : Messages()) texts.push_back(m.text);
  return texts;
}

ScratchFolder::ScratchFolder() {
  std::filesystem::create_directories(KESTRELON_TEST_TMP);
  std::string pattern = std::string(KESTRELON_TEST_TMP) + "/engine-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string that then
  // becomes the folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open or a short write throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int RunMakerFrom(const std::string& input, const std::string& output, const std::string& options,
                 std::string* errors) {
  const std::string errorPath = output + ".err";
  const std::string command =
      ShellQuote(std::string(KESTRELON_PROGRAM_FOLDER) + "/kestrelon-mkdat") + " " + options + " " +
      ShellQuote(output) + " < " + ShellQuote(input) + " 2> " + ShellQuote(errorPath);
  // Standard error goes to a side file next to the output, which is read into errors and then
  // removed either way.
  const int status = std::system(command.c_str());
  if (errors != nullptr) *errors = ReadBytes(errorPath);
  std::remove(errorPath.c_str());
  // A shell killed by a signal gives -1, never an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunMaker(const std::string& list, const std::string& output, const std::string& options,
             std::string* errors) {
  const std::string listPath = output + ".list";
  WriteBytes(listPath, list);
  const int status = RunMakerFrom(listPath, output, options, errors);
  std::remove(listPath.c_str());
  return status;
}

std::string PatternListLine(std::string_view name, std::string_view body) {
  return std::string(name) + "\t" + std::string(body) + "\n";
}

std::string Hex(std::string_view text) {
  std::string bytes;
  int high = -1;
  // Characters that are not hex digits are skipped and digits pair up in order. For example "0a 1"
  // gives the single byte 10, and the lone trailing 1 is dropped.
  for (char c : text) {
    int value = -1;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else
      continue;
    if (high < 0) {
      high = value;
    } else {
      bytes += static_cast<char>(high * 16 + value);
      high = -1;
    }
  }
  return bytes;
}

}  // namespace kestrelon::test

// The host's scan yield, found by the engine through the process's symbol table.
extern "C" __attribute__((visibility("default"))) int32_t KestrelonHostScanYield(void) {
  // With no live ScanYield the answer is 0, which means go on.
  kestrelon::test::ScanYield* yield = kestrelon::test::CurrentYield();
  return yield != nullptr ? yield->Answer() : 0;
}

// Where the engine's unpacker said its output could not be written, found like the others.
extern "C" __attribute__((visibility("default"))) void KestrelonHostUnpackOutputFailed(
    int32_t error) {
  kestrelon::test::UnpackOutputErrors().push_back(error);
}

// Where the engine said a file could not be read, found like the others.
extern "C" __attribute__((visibility("default"))) void KestrelonHostFileNotRead(int32_t error) {
  kestrelon::test::FileNotReadErrors().push_back(error);
}

// The host's message box, found by the library through the process's symbol table.
extern "C" __attribute__((visibility("default"))) void KestrelonHostMessageBox(const char* text,
                                                                               const char* title) {
  kestrelon::test::Messages().push_back({text, title});
}
