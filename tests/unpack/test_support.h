// Files for the unpacker's tests: a private folder per test, whole-file reads and writes.
#ifndef KESTRELON_TESTS_UNPACK_TEST_SUPPORT_H
#define KESTRELON_TESTS_UNPACK_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_bytes.h"

namespace kestrelon::upx::testing {

using Bytes = std::vector<uint8_t>;

// Words of a fixture, for tests that edit packed files in place.
using kestrelon::testing::GetLe16;
using kestrelon::testing::GetLe32;
using kestrelon::testing::PutBe32;
using kestrelon::testing::PutLe16;
using kestrelon::testing::PutLe32;

// A fresh folder below the build's test folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

// Writes `packed` to a file, unpacks it with UnpackFile and returns the result; `restored`
// receives the output when there is one.
int unpackBytes(const TempDir& dir, const Bytes& packed, Bytes* restored = nullptr);

// UnpackFile on `packed` with what it reported on the standard error.
struct Outcome {
  int result;
  Bytes restored;
  bool outputLeft;
  std::string report;
};
Outcome unpackReported(const TempDir& dir, const Bytes& packed);

// A damaged file: UnpackFile answers 20, leaves no output, and its report names `report` (when
// one is given). `label` names the case in a failure.
void expectDamagedFailure(const Bytes& file, const char* report, const std::string& label = {});

// Runs `body` with the standard error stream sent to a file and returns what was written.
template <class Body>
std::string captureStderr(Body body);
std::string captureFd(int fd, void (*body)(void*), void* context);

template <class Body>
std::string captureStderr(Body body) {
  return captureFd(
      2, [](void* b) { (*static_cast<Body*>(b))(); }, &body);
}
template <class Body>
std::string captureStdout(Body body) {
  return captureFd(
      1, [](void* b) { (*static_cast<Body*>(b))(); }, &body);
}

}  // namespace kestrelon::upx::testing

#endif
