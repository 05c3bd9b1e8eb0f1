// Placeholder entries until the unpacker lands: every unpack fails, no process can be started.
#include "unpack_entry.h"

namespace kestrelon::upx {

int UnpackFile(const char*, const char*) { return 20; }
int DumpUnpackedImage(const char*, const char*) { return 2; }

}  // namespace kestrelon::upx
