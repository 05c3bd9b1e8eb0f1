// What the unpacker's fuzz targets share: a private folder for the input and the output, and
// the one rule every input must keep (0 or 20, and no output left after a 20).
#ifndef KESTRELON_FUZZ_UNPACK_UNPACK_FUZZ_SUPPORT_H
#define KESTRELON_FUZZ_UNPACK_UNPACK_FUZZ_SUPPORT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Engine/Unpack/upx/unpack_entry.h"
#include "fuzz/scratch_folder.h"
#include "platform/program_files.h"

namespace kestrelon::fuzz {

class UnpackWorkspace {
 public:
  explicit UnpackWorkspace(const char* inputName) {
    const std::string folder = MakeScratchFolder("unpack-fuzz");
    input_ = folder + "/" + inputName;
    output_ = folder + "/" + files::UnpackFile;
  }

  const std::string& input() const { return input_; }
  const std::string& output() const { return output_; }

  // Unpacks `size` bytes written as the input; aborts when the rule is broken. The input file
  // stays for further checks.
  void unpackAndCheck(const uint8_t* data, size_t size) const {
    FILE* f = std::fopen(input_.c_str(), "wb");
    if (f == nullptr) abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
    unlink(output_.c_str());
    const int result = kestrelon::upx::UnpackFile(input_.c_str(), output_.c_str());
    if (result != 0 && result != 20) abort();
    if (result == 20 && access(output_.c_str(), F_OK) == 0) abort();
    unlink(output_.c_str());
  }

 private:
  std::string input_;
  std::string output_;
};

}  // namespace kestrelon::fuzz

#endif
