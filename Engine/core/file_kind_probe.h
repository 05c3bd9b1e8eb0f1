// The file-kind probe: a ZIP archive by its first local-header signature, a runtime-packed
// executable by the name of its first PE section.
#ifndef KESTRELON_ENGINE_FILE_KIND_PROBE_H
#define KESTRELON_ENGINE_FILE_KIND_PROBE_H

#include <cstdint>

namespace kestrelon::engine {

// A KestrelonFileKind value; 0 for anything unreadable, not a regular file, or not recognised.
// `notRead` receives the errno of an open or a read that failed (0 when none did: a file too
// short for a header is no failure, only no executable).
int32_t ProbeFileKind(const char* path, int& notRead);

}  // namespace kestrelon::engine

#endif
