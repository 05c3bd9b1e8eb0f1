// The call-trick filters: packing replaced the relative operands of x86 CALL and JMP by
// position-independent values; `unfilter` puts the relative operands back.
#ifndef KESTRELON_UNPACK_UPX_FILTER_H
#define KESTRELON_UNPACK_UPX_FILTER_H

#include <cstdint>

namespace kestrelon::upx {

class Filter {
 public:
  explicit Filter(int level);

  void init(int id = 0, uint32_t addValue = 0);
  // Restores the buffer. True when done (id 0 included), false and untouched when the buffer
  // is shorter or longer than the filter allows. Unknown ids raise "unfilter-1", ids without
  // a restoring transform "unfilter-2".
  bool unfilter(uint8_t* buffer, uint32_t length, bool verify = false);

  uint8_t* buf = nullptr;
  uint32_t buf_len = 0;
  uint32_t adler = 0;
  uint32_t addvalue = 0;
  int32_t forced_cto = -1;
  const int* preferred_ctos = nullptr;
  uint8_t cto = 0;
  uint32_t calls = 0;
  uint32_t noncalls = 0;
  uint32_t wrongcalls = 0;
  uint32_t lastcall = 0;
  int32_t id = 0;
  int32_t clevel;
};

}  // namespace kestrelon::upx

#endif
