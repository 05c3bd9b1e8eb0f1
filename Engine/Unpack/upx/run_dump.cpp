#include "run_dump.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "byte_order.h"
#include "platform/posix_file.h"
#include "unpack_entry.h"

namespace kestrelon::upx {

namespace {

// PE header positions: the NT headers lie at the DOS header's field 0x3C; the section table
// follows a standard 32-bit optional header.
constexpr uint64_t DosNtOffset = 0x3C;
constexpr uint64_t NtSectionCount = 6;
constexpr uint64_t NtEntryPoint = 40;
constexpr uint64_t NtImageBase = 52;
constexpr uint64_t NtSizeOfImage = 80;
constexpr uint64_t NtSectionTable = 248;
constexpr uint64_t SectionSize = 40;
constexpr uint64_t SecVirtualSize = 8;
constexpr uint64_t SecVirtualAddress = 12;
constexpr uint64_t SecSizeOfRawData = 16;
constexpr uint64_t SecPointerToRawData = 20;
// No image beyond the unpacker's input limit is dumped.
constexpr uint64_t MaxImageSize = uint64_t{1} << 30;

// A read-only view of the whole input file.
class MappedFile {
 public:
  ~MappedFile() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  int open(const char* path) {
    struct stat st {};
    fd_ = posix::OpenForReading(path, posix::Links::Follow, &st);
    if (!fd_.valid()) return DumpInputNotOpenable;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return DumpMappingFailed;
    size_ = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
    if (view == MAP_FAILED) return DumpViewFailed;
    data_ = view;
    return DumpWritten;
  }
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }

 private:
  posix::UniqueFd fd_;
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Reads a little-endian field when it lies inside the bytes.
std::optional<uint32_t> field(const uint8_t* bytes, uint64_t size, uint64_t at, int width) {
  if (at > size || size - at < static_cast<uint64_t>(width)) return std::nullopt;
  return width == 2 ? get_le16(bytes + at) : get_le32(bytes + at);
}

struct StubEnd {
  uint32_t imageBase;
  uint32_t sizeOfImage;
  uint32_t sectionCount;
  uint64_t sectionTable;
  uint32_t jumpAddress;
  uint32_t restoredEntryPoint;
};

// Finds the stub's final POPAD; JMP rel32 (61 E9) behind the entry point, inside the second
// section's raw data.
std::optional<StubEnd> findStubEnd(const uint8_t* file, uint64_t size) {
  const auto nt = field(file, size, DosNtOffset, 4);
  if (!nt) return std::nullopt;
  const auto sections = field(file, size, *nt + NtSectionCount, 2);
  const auto entry = field(file, size, *nt + NtEntryPoint, 4);
  const auto base = field(file, size, *nt + NtImageBase, 4);
  const auto imageSize = field(file, size, *nt + NtSizeOfImage, 4);
  const uint64_t table = uint64_t{*nt} + NtSectionTable;
  const auto va = field(file, size, table + SectionSize + SecVirtualAddress, 4);
  const auto raw = field(file, size, table + SectionSize + SecPointerToRawData, 4);
  const auto rawSize = field(file, size, table + SectionSize + SecSizeOfRawData, 4);
  if (!sections || !entry || !base || !imageSize || !va || !raw || !rawSize) return std::nullopt;

  const int64_t entryPosition = int64_t{*entry} - int64_t{*va} + int64_t{*raw};
  const uint64_t end = std::min<uint64_t>(uint64_t{*raw} + *rawSize, size);
  int64_t first = std::max<int64_t>(entryPosition + 1, *raw);
  for (uint64_t i = static_cast<uint64_t>(first); i + 6 <= end; ++i) {
    if (file[i] != 0x61 || file[i + 1] != 0xE9) continue;
    const uint32_t jumpRva = static_cast<uint32_t>(i + 1 - *raw + *va);
    return StubEnd{*base, *imageSize,      *sections,
                   table, *base + jumpRva, jumpRva + 5 + get_le32(file + i + 2)};
  }
  return std::nullopt;
}

// Makes the file layout of the dumped image equal its memory layout.
void repairHeader(uint8_t* image, uint64_t size, const StubEnd& stub) {
  if (const auto nt = field(image, size, DosNtOffset, 4);
      nt && field(image, size, *nt + NtEntryPoint, 4))
    set_le32(image + *nt + NtEntryPoint, stub.restoredEntryPoint);
  for (uint32_t k = 0; k < stub.sectionCount; ++k) {
    const uint64_t s = stub.sectionTable + uint64_t{k} * SectionSize;
    if (s > size || size - s < SectionSize) break;
    set_le32(image + s + SecPointerToRawData, get_le32(image + s + SecVirtualAddress));
    set_le32(image + s + SecSizeOfRawData, get_le32(image + s + SecVirtualSize));
  }
}

struct FreeBlock {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Ends the started process with the exit code it reports and closes its handles.
int endProcess(DebugTarget& target, int result) {
  target.terminate(target.exitCode());
  target.close();
  return result;
}

int writeImage(DebugTarget& target, const char* output, const StubEnd& stub) {
  if (stub.sizeOfImage == 0 || stub.sizeOfImage > MaxImageSize)
    return endProcess(target, DumpOutputNotCreatable);
  std::unique_ptr<uint8_t, FreeBlock> image(
      static_cast<uint8_t*>(std::calloc(stub.sizeOfImage, 1)));
  if (!image) return endProcess(target, DumpOutputNotCreatable);
  target.readMemory(stub.imageBase, image.get(), stub.sizeOfImage);
  repairHeader(image.get(), stub.sizeOfImage, stub);
  posix::UniqueFd fd(::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return endProcess(target, DumpOutputNotCreatable);
  // A disk that fills up half-way leaves no image, so the caller never scans a torn dump as
  // if it were the program; only a regular file of our making is removed again.
  struct stat written {};
  const bool regular = ::fstat(fd.get(), &written) == 0 && S_ISREG(written.st_mode);
  const bool complete = posix::WriteAll(fd.get(), image.get(), stub.sizeOfImage).ok();
  if (!fd.Close() || !complete) {
    if (regular) ::unlink(output);
    return endProcess(target, DumpOutputNotCreatable);
  }
  return endProcess(target, DumpWritten);
}

}  // namespace

int dumpUnpackedImageWith(DebugTarget& target, const char* input, const char* output,
                          unsigned timeoutMs) {
  if (input == nullptr || output == nullptr) return DumpInputNotOpenable;
  StubEnd stub{};
  {
    MappedFile file;
    if (const int r = file.open(input); r != DumpWritten) return r;
    const auto found = findStubEnd(file.data(), file.size());
    if (!found) return DumpStubEndNotFound;
    stub = *found;
  }
  if (!target.start(input)) return DumpNotStarted;

  bool patched = false;
  for (;;) {
    DebugEvent event;
    if (!target.waitForEvent(event, timeoutMs)) return endProcess(target, DumpWaitFailed);
    if (event.kind == DebugEvent::ProcessExitEvent) {
      target.close();
      return DumpProcessEnded;
    }
    if (event.kind == DebugEvent::ExceptionEvent && event.exceptionCode == EXCEPTION_BREAKPOINT) {
      if (patched) return writeImage(target, output, stub);
      // The system's initial breakpoint: plant ours on the stub's final jump.
      const uint8_t int3 = 0xCC;
      target.writeMemory(stub.jumpAddress, &int3, 1);
      patched = true;
      target.continueEvent(true);
      continue;
    }
    target.continueEvent(false);
  }
}

// This platform cannot start a Windows program under a debugger: the checks on the input still
// answer as they would elsewhere (6, 7, 8 and 5), and a file that passes them is "not started".
int DumpUnpackedImage(const char* input, const char* output) {
  const auto target = makePlatformDebugTarget();
  return dumpUnpackedImageWith(*target, input, output);
}

}  // namespace kestrelon::upx
