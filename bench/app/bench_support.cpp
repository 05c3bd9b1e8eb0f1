/*
 * Sets up what the scan benchmarks share: option lookup by scanning the argument words for a name,
 * and a scratch program folder with the quarantine and reports folders, a link to the engine
 * library and a copy of the pattern file. The folder becomes the program folder only once all of
 * these are in place.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace kestrelon::bench {

namespace fs = std::filesystem;

const std::string* BenchArguments::ValueOf(const std::string& name) const {
  const auto it = std::find(words_.begin(), words_.end(), name);
  // The value is the word after the name, so a name given as the last word yields null and callers
  // use their fallback.
  return it != words_.end() && it + 1 != words_.end() ? &*(it + 1) : nullptr;
}

bool BenchArguments::Flag(const std::string& name) const {
  return std::find(words_.begin(), words_.end(), name) != words_.end();
}

std::string BenchArguments::Text(const std::string& name, const std::string& fallback) const {
  const std::string* value = ValueOf(name);
  return value ? *value : fallback;
}

int BenchArguments::Number(const std::string& name, int fallback, int least) const {
  const std::string* value = ValueOf(name);
  // atoi turns a non-number into 0, which is then raised to `least`: "--rounds x" gives 1.
  return std::max(least, value ? std::atoi(value->c_str()) : fallback);
}

std::string DefaultPatternFile() {
  return std::string(KESTRELON_PROGRAM_FOLDER) + "/" + files::PatternFile;
}

bool PrepareProgramFolder(const std::string& name, const std::string& patterns) {
  const std::string program = std::string(BENCH_SCRATCH) + "/" + name + "/";
  fs::create_directories(program + files::QuarantineFolder);
  fs::create_directories(program + files::ReportsFolder);
  std::error_code error;  // another run may have made the link already
  fs::create_symlink(std::string(KESTRELON_PROGRAM_FOLDER) + "/" + files::EngineLibrary,
                     program + files::EngineLibrary, error);
  // copy_file clears or resets the same error code, so a failed link is ignored and only the copy
  // decides the result.
  fs::copy_file(patterns, program + files::PatternFile, fs::copy_options::overwrite_existing,
                error);
  if (error) {
    std::fprintf(stderr, "cannot copy %s: %s\n", patterns.c_str(), error.message().c_str());
    return false;
  }
  OverrideProgramFolder(program);
  return true;
}

}  // namespace kestrelon::bench
