/*
 * Out-of-line RvaWindow parts: the bounds failure and the search for a text's terminating zero.
 */
#include "pe_format.h"

#include "exceptions.h"

namespace kestrelon::upx::pe {

void RvaWindow::raiseOutside() { raiseCantUnpack("position out of bounds"); }

uint64_t RvaWindow::textLength(uint64_t rva) const {
  const uint8_t* start = at(rva, 1);
  // room counts the bytes from rva to the window's end, so memchr never reads past the window.
  const uint64_t room = size_ - (rva - baseRva_);
  const void* end = std::memchr(start, 0, room);
  if (end == nullptr) raiseCantUnpack("unterminated name");
  return static_cast<uint64_t>(static_cast<const uint8_t*>(end) - start);
}

}  // namespace kestrelon::upx::pe
