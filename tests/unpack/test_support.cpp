/*
 * Supports the unpacker tests. TempDir gives each test its own folder, named from the process id
 * and a shared counter. unpackBytes writes the packed bytes there, runs UnpackFile to a fixed
 * output name and reads back any output. unpackReported does the same and adds the standard error
 * text that captureFd collected. expectDamagedFailure builds on these to check that a failure
 * returns 20, leaves no output file and names the expected report.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "Engine/Unpack/upx/unpack_entry.h"

namespace kestrelon::upx::testing {

TempDir::TempDir() {
  // The counter is static and atomic, so two TempDirs in one process never get the same name, even
  // when made from several threads; the pid keeps processes apart.
  static std::atomic<int> counter{0};
  root_ = std::filesystem::path(KESTRELON_TEST_TMP) /
          ("unpack-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Clears anything an earlier run with the same pid and counter left behind before creating the
  // folder.
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Gives the owner full rights back first, so a test that made the folder read-only does not stop
  // remove_all; errors are ignored so the destructor never throws.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A missing or unreadable file gives an empty vector instead of failing.
  Bytes bytes(ec ? 0 : size);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

int unpackBytes(const TempDir& dir, const Bytes& packed, Bytes* restored) {
  const std::string in = dir.path("packed.bin");
  const std::string out = dir.path("UNPACK.$$$");
  // Both files are removed first, so a stale output from an earlier call on the same folder can't
  // pass for this call's output.
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  writeFile(in, packed);
  const int result = UnpackFile(in.c_str(), out.c_str());
  // With no output file, restored is set to empty, so it never keeps bytes from an earlier call.
  if (restored != nullptr) *restored = exists(out) ? readFile(out) : Bytes{};
  return result;
}

Outcome unpackReported(const TempDir& dir, const Bytes& packed) {
  Outcome o{};
  o.report = captureStderr([&] { o.result = unpackBytes(dir, packed, &o.restored); });
  o.outputLeft = exists(dir.path("UNPACK.$$$"));
  return o;
}

void expectDamagedFailure(const Bytes& file, const char* report, const std::string& label) {
  // With no label, the report text names the case.
  const std::string name = label.empty() && report != nullptr ? report : label;
  TempDir dir;
  const Outcome out = unpackReported(dir, file);
  EXPECT_EQ(out.result, 20) << name;
  EXPECT_FALSE(out.outputLeft) << name;
  if (report != nullptr) {
    EXPECT_NE(out.report.find(report), std::string::npos) << name << ": " << out.report;
  }
}

std::string captureFd(int fd, void (*body)(void*), void* context) {
  char name[] = "/tmp/kestrelon-capture-XXXXXX";
  const int file = mkstemp(name);
  const int saved = dup(fd);
  // The descriptor itself is redirected, and the copy in saved puts it back afterwards.
  dup2(file, fd);
  body(context);
  dup2(saved, fd);
  close(saved);
  close(file);
  const Bytes bytes = readFile(name);
  unlink(name);
  const std::string text(bytes.begin(), bytes.end());
  return text;
}

}  // namespace kestrelon::upx::testing
