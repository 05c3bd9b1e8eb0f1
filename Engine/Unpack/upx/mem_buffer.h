// An owned block of memory whose every access by position is checked: positions and lengths
// come from packed files and are untrusted, so a view outside the block fails the unpack.
#ifndef KESTRELON_UNPACK_UPX_MEM_BUFFER_H
#define KESTRELON_UNPACK_UPX_MEM_BUFFER_H

#include <cstdint>
#include <memory>

namespace kestrelon::upx {

// The largest file the unpacker reads or restores: 1 GiB. A fuzzing build (never shipped) takes
// 16 MiB, so that a header claiming a huge size fails at once instead of spending the run on
// zero pages; the checks it meets are the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr uint64_t MaxFileSize = uint64_t{1} << 24;
#else
inline constexpr uint64_t MaxFileSize = uint64_t{1} << 30;
#endif

// The largest block the unpacker allocates: the input limit plus room for the slack that
// handlers add behind their data.
inline constexpr uint64_t MaxBufferSize = MaxFileSize + (uint64_t{1} << 20);

class MemBuffer {
 public:
  MemBuffer() = default;
  explicit MemBuffer(uint64_t size);
  MemBuffer(const MemBuffer&) = delete;
  MemBuffer& operator=(const MemBuffer&) = delete;
  ~MemBuffer() = default;

  // Allocates size + baseOffset zeroed bytes; the data starts baseOffset bytes in. A size
  // beyond MaxBufferSize fails as "out of memory".
  void alloc(uint64_t size, uint64_t baseOffset = 0);
  void free();

  uint8_t* getData() { return data_; }
  const uint8_t* getData() const { return data_; }
  uint32_t getSize() const;

  // The `length` bytes at `offset`, after checking that they lie inside the block.
  uint8_t* view(uint64_t offset, uint64_t length);
  const uint8_t* view(uint64_t offset, uint64_t length) const;
  bool contains(uint64_t offset, uint64_t length) const;

 private:
  struct Release {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Release> alloc_ptr_;
  uint8_t* data_ = nullptr;
  uint64_t alloc_size_ = 0;
};

// Fails the unpack with "position out of bounds" unless [offset, offset + length) lies in
// [0, size); sums are taken in 64 bits so they cannot wrap.
void checkRange(uint64_t size, uint64_t offset, uint64_t length);

}  // namespace kestrelon::upx

#endif
