/*
 * Owns a calloc'd block through a unique_ptr whose deleter calls std::free, with a data pointer
 * that may start partway into it. Every positional access goes through checkRange against getSize,
 * the bytes from the data pointer to the block's end.
 */
#include "mem_buffer.h"

#include <cstdlib>

#include "exceptions.h"

namespace kestrelon::upx {

MemBuffer::MemBuffer(uint64_t size) {
  if (size != 0) alloc(size);
}

void MemBuffer::alloc(uint64_t size, uint64_t baseOffset) {
  checkInternal(alloc_ptr_ == nullptr, "MemBuffer already allocated");
  checkInternal(size > 0, "MemBuffer size");
  // Capping both parts keeps size + baseOffset far from wrapping and keeps the size that getSize
  // reports within 32 bits.
  if (size > MaxBufferSize || baseOffset > MaxBufferSize) raiseCantPack("out of memory");
  const uint64_t total = size + baseOffset;
  // calloc hands out large blocks as untouched zero pages, so a size claimed by a hostile
  // header costs memory only as far as data really arrive.
  auto* block = static_cast<uint8_t*>(std::calloc(total, 1));
  if (block == nullptr) raiseCantPack("out of memory");
  alloc_ptr_.reset(block);
  alloc_size_ = total;
  // alloc(100, 16) gives a 116-byte block with data 16 bytes in, and getSize() returns 100.
  data_ = block + baseOffset;
}

void MemBuffer::Release::operator()(uint8_t* p) const { std::free(p); }

void MemBuffer::free() {
  alloc_ptr_.reset();
  data_ = nullptr;
  alloc_size_ = 0;
}

uint32_t MemBuffer::getSize() const {
  if (alloc_ptr_ == nullptr) return 0;
  const uint64_t base = static_cast<uint64_t>(data_ - alloc_ptr_.get());
  checkInternal(alloc_size_ > base, "MemBuffer data outside its allocation");
  return static_cast<uint32_t>(alloc_size_ - base);
}

bool MemBuffer::contains(uint64_t offset, uint64_t length) const {
  const uint64_t size = getSize();
  // Compares length with size - offset instead of adding them, so no sum can wrap.
  return offset <= size && length <= size - offset;
}

uint8_t* MemBuffer::view(uint64_t offset, uint64_t length) {
  checkRange(getSize(), offset, length);
  return data_ + offset;
}

const uint8_t* MemBuffer::view(uint64_t offset, uint64_t length) const {
  checkRange(getSize(), offset, length);
  return data_ + offset;
}

void checkRange(uint64_t size, uint64_t offset, uint64_t length) {
  if (offset > size || length > size - offset) raiseCantUnpack("position out of bounds");
}

}  // namespace kestrelon::upx
