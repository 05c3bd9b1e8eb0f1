// The unzip interface's work on an archive that is already open, shared by the exported entry
// (which opens the archive from its path) and the fuzz target (which opens it from memory).
#ifndef KESTRELON_UNZIP_UNZIP_CALL_H
#define KESTRELON_UNZIP_UNZIP_CALL_H

#include <zip.h>

#include "Engine/include/kestrelon/unzip.h"

namespace kestrelon::unzip {

// Checks the arguments as Wiz_SingleEntryUnzip receives them; UnzipOk when they can be run.
int32_t CheckUnzipArguments(int32_t includeCount, const char* const* includeNames,
                            int32_t excludeCount, const char* const* excludeNames,
                            const UnzipOptions* options, const UnzipCallbacks* callbacks);

// Lists or extracts as the options say; the arguments must have passed CheckUnzipArguments.
int32_t RunUnzipCall(zip_t* archive, int32_t includeCount, const char* const* includeNames,
                     int32_t excludeCount, const char* const* excludeNames,
                     const UnzipOptions& options, UnzipCallbacks& callbacks);

}  // namespace kestrelon::unzip

#endif
