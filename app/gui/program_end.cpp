#include "program_end.h"

#include <cstdio>
#include <cstdlib>

namespace kestrelon::gui {

void LockReleasingEnd::EndProgram(int exitCode) {
  lock_.Release();
  std::fflush(nullptr);  // the unpacker's result lines on standard output
  std::_Exit(exitCode);
}

}  // namespace kestrelon::gui
