// Feeds arbitrary bytes to the unzip interface as an archive: a listing pass, then every listed
// member extracted by index into a scratch folder, as the scanner does it. Inputs of even
// length go the in-memory road (the archive opened from the bytes); inputs of odd length the
// road the scanner takes, through the exported entry with the archive as a file, kept open from
// the listing to the last extraction, some members under a name of the caller's.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/include/kestrelon/unzip.h"
#include "Engine/unzip/unzip_call.h"
#include "fuzz/scratch_folder.h"

namespace {

struct Listed {
  uint64_t index;
  uint64_t size;
  std::string name;
};

std::vector<Listed> listed;
std::string scratch;  // the target folder
std::string archivePath;

constexpr size_t MaxMembersTried = 64;
constexpr uint64_t SizeLimit = 1 << 20;

void OnList(const UnzipMember* member) {
  listed.push_back({member->Index, member->UncompressedSize, member->Name});
}

int32_t OnPassword(char* buffer, int32_t size, const char*, const char*) {
  if (size < 2) return 1;
  buffer[0] = 'x';
  buffer[1] = '\0';
  return 0;
}

int32_t OnPrint(const char*, uint32_t) { return 0; }

UnzipCallbacks Callbacks() {
  UnzipCallbacks callbacks{};
  callbacks.List = &OnList;
  callbacks.Password = &OnPassword;
  callbacks.Print = &OnPrint;
  return callbacks;
}

zip_t* OpenFromMemory(const uint8_t* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr && source != nullptr) zip_source_free(source);
  zip_error_fini(&error);
  return archive;
}

// The options of the listing call, members extracted into the scratch folder.
UnzipOptions ListingOptions(const char* archive) {
  UnzipOptions options{};
  options.ArchivePath = archive;
  options.TargetFolder = scratch.c_str();
  options.ListArchive = 1;
  options.MemberIndex = -1;
  options.SizeLimit = SizeLimit;
  return options;
}

void InMemory(const uint8_t* data, size_t size) {
  zip_t* archive = OpenFromMemory(data, size);
  if (archive == nullptr) return;
  UnzipCallbacks callbacks = Callbacks();
  UnzipOptions options = ListingOptions("");
  using kestrelon::unzip::RunUnzipCall;
  RunUnzipCall(archive, 0, nullptr, 0, nullptr, options, callbacks);
  options.ListArchive = 0;
  for (size_t i = 0; i < listed.size() && i < MaxMembersTried; ++i) {
    const char* name = listed[i].name.c_str();
    options.MemberIndex = static_cast<int64_t>(listed[i].index);
    RunUnzipCall(archive, 1, &name, 0, nullptr, options, callbacks);
  }
  zip_discard(archive);
}

// A member the library says it extracted is there in full: a regular file of its listed size.
void CheckExtracted(const UnzipCallbacks& callbacks, const std::string& file, uint64_t size) {
  if (callbacks.LastOutcome != UnzipExtractExtracted) return;
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) != size)
    abort();
}

void ThroughTheExport(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(archivePath.c_str(), "wb");
  if (out == nullptr) abort();
  if (size != 0 && std::fwrite(data, 1, size, out) != size) abort();
  std::fclose(out);
  UnzipCallbacks callbacks = Callbacks();
  UnzipOptions options = ListingOptions(archivePath.c_str());
  options.KeepArchiveOpen = 1;
  if (Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks) == UnzipOk) {
    options.ListArchive = 0;
    for (size_t i = 0; i < listed.size() && i < MaxMembersTried; ++i) {
      const std::string ours = "MEMBER." + std::to_string(i + 1);
      const bool ownName = i % 2 == 1;  // every other member under a name of ours
      const char* name = listed[i].name.c_str();
      options.MemberIndex = static_cast<int64_t>(listed[i].index);
      options.TargetName = ownName ? ours.c_str() : nullptr;
      Wiz_SingleEntryUnzip(ownName ? 0 : 1, ownName ? nullptr : &name, 0, nullptr, &options,
                           &callbacks);
      if (ownName) CheckExtracted(callbacks, scratch + "/" + ours, listed[i].size);
    }
  }
  UnzipOptions release{};
  release.MemberIndex = -1;
  Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &release, &callbacks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = kestrelon::fuzz::MakeScratchFolder("unzip-fuzz");
  scratch = folder + "/out";
  archivePath = folder + "/archive.zip";
  std::filesystem::create_directory(scratch);
  static const std::string removed = folder;
  std::atexit([] { std::filesystem::remove_all(removed); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  listed.clear();
  if (size % 2 == 0) {
    InMemory(data, size);
  } else {
    ThroughTheExport(data, size);
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch))
    std::filesystem::remove_all(entry.path());
  return 0;
}
