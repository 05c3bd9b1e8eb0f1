/*
 * reset assigns a value-initialized record, zeroing every field, then sets the fields whose
 * defaults differ, such as the -1 values and the 0xFF resource-type bytes.
 */
#include "options.h"

#include <cstring>

namespace kestrelon::upx {

Options global_options{};
Options* opt = &global_options;

void Options::reset() {
  *this = Options{};
  method = -1;
  level = -1;
  filter = -1;
  backup = -1;
  verbose = 2;
  overlay = -1;
  for (int32_t& p : compressionParameters) p = -1;
  w32peSettings[0] = 1;
  w32peSettings[1] = 2;
  w32peSettings[2] = -1;
  std::memset(compressResourceTypes, 0xFF, 24);
  compressResourceTypes[24] = 0;
  w32peStripRelocs = -1;
}

}  // namespace kestrelon::upx
