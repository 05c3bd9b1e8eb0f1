// A private folder for a fuzz target's files, in memory when the machine offers a tmpfs: the
// targets write every input out, and a disk would set their pace.
#ifndef KESTRELON_FUZZ_SCRATCH_FOLDER_H
#define KESTRELON_FUZZ_SCRATCH_FOLDER_H

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kestrelon::fuzz {

// A fresh folder named after `tag`, with no trailing "/"; aborts when none can be made.
inline std::string MakeScratchFolder(const std::string& tag) {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    if (access(base, W_OK) != 0) continue;
    std::string folder = std::string(base) + "/kestrelon-" + tag + "-XXXXXX";
    if (mkdtemp(folder.data()) != nullptr) return folder;
  }
  abort();
}

}  // namespace kestrelon::fuzz

#endif
