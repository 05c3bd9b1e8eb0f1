// Feeds arbitrary bytes to the unzip interface as an archive: a listing pass, then every listed
// member extracted by index into a scratch folder, as the scanner does it.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrelon/unzip.h"
#include "unzip_call.h"

namespace {

std::vector<std::string> listedNames;
std::filesystem::path scratch;

void OnList(const UnzipMember* member) { listedNames.emplace_back(member->Name); }

int32_t OnPassword(char* buffer, int32_t size, const char*, const char*) {
  if (size < 2) return 1;
  buffer[0] = 'x';
  buffer[1] = '\0';
  return 0;
}

int32_t OnPrint(const char*, uint32_t) { return 0; }

zip_t* OpenFromMemory(const uint8_t* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr && source != nullptr) zip_source_free(source);
  zip_error_fini(&error);
  return archive;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/kestrelon-unzip-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  scratch = folder;
  std::atexit([] { std::filesystem::remove_all(scratch); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  zip_t* archive = OpenFromMemory(data, size);
  if (archive == nullptr) return 0;

  UnzipCallbacks callbacks{};
  callbacks.List = &OnList;
  callbacks.Password = &OnPassword;
  callbacks.Print = &OnPrint;
  const std::string target = scratch.string();
  UnzipOptions options{};
  options.ArchivePath = "";
  options.TargetFolder = target.c_str();
  options.ListArchive = 1;
  options.MemberIndex = -1;
  options.SizeLimit = 1 << 20;

  listedNames.clear();
  using kestrelon::unzip::RunUnzipCall;
  RunUnzipCall(archive, 0, nullptr, 0, nullptr, options, callbacks);
  options.ListArchive = 0;
  for (size_t i = 0; i < listedNames.size() && i < 64; ++i) {
    const char* name = listedNames[i].c_str();
    options.MemberIndex = static_cast<int64_t>(i);
    RunUnzipCall(archive, 1, &name, 0, nullptr, options, callbacks);
  }
  zip_discard(archive);
  for (const auto& entry : std::filesystem::directory_iterator(scratch))
    std::filesystem::remove_all(entry.path());
  return 0;
}
