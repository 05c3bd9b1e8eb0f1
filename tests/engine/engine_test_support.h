// Shared test helpers: the message recorder, scratch folders, files, and pattern files made by
// the pattern-file maker.
#ifndef KESTRELON_TESTS_ENGINE_TEST_SUPPORT_H
#define KESTRELON_TESTS_ENGINE_TEST_SUPPORT_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon::test {

struct Message {
  std::string text;
  std::string title;
  bool operator==(const Message&) const = default;
};

// Every message box the engine showed since the last ClearMessages().
const std::vector<Message>& RecordedMessages();
void ClearMessages();
// Every errno the engine gave the host's KestrelonHostUnpackOutputFailed, in order.
std::vector<int32_t>& UnpackOutputErrors();
// Every errno the engine gave the host's KestrelonHostFileNotRead, in order.
std::vector<int32_t>& FileNotReadErrors();
std::vector<std::string> RecordedTexts();

// The host's scan yield, which the engine calls between two blocks of a file: it counts the
// calls and answers what `answer` says (go on without one). While an object lives, its answer
// is the host's.
class ScanYield {
 public:
  explicit ScanYield(std::function<bool(int call)> stopAt = {});  // calls from 1
  ~ScanYield();
  ScanYield(const ScanYield&) = delete;
  ScanYield& operator=(const ScanYield&) = delete;
  int Calls() const { return calls_; }
  // The host's answer: non-zero to end the scan.
  int32_t Answer();

 private:
  std::function<bool(int)> stopAt_;
  int calls_ = 0;
};

// Names this thread while the object lives: /proc/thread-self/comm then holds the name, in a
// file whose size says it is empty.
class ThreadName {
 public:
  explicit ThreadName(const char* name);
  ~ThreadName();
  ThreadName(const ThreadName&) = delete;
  ThreadName& operator=(const ThreadName&) = delete;

 private:
  std::array<char, 17> saved_{};
};

// A fresh folder below the build's test folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

// Runs kestrelon-mkdat with `list` on its standard input; returns its exit status and fills
// `errors` with what it wrote to standard error.
int RunMaker(const std::string& list, const std::string& output, const std::string& options,
             std::string* errors = nullptr);

// As RunMaker, with standard input opened from `input`.
int RunMakerFrom(const std::string& input, const std::string& output, const std::string& options,
                 std::string* errors = nullptr);

// One NAME<TAB>BODY line per record.
std::string PatternListLine(std::string_view name, std::string_view body);

// Bytes from hexadecimal text (spaces allowed).
std::string Hex(std::string_view text);

}  // namespace kestrelon::test

#endif
