// Shared test helpers: the message recorder, scratch folders, files, and pattern files made by
// the pattern-file maker.
#ifndef KESTRELON_TESTS_ENGINE_TEST_SUPPORT_H
#define KESTRELON_TESTS_ENGINE_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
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
std::vector<std::string> RecordedTexts();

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
