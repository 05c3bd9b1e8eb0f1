/*
 * Loads Kestrelon as a Matcher. Load writes the set as a pattern file into the scratch folder,
 * opens the library from that folder and resolves its scan and count exports. Unload closes the
 * library, and the destructor calls Unload.
 */
#include "kestrelon_export.h"

#include <dlfcn.h>

#include <filesystem>

#include "inputs.h"
#include "platform/program_files.h"
#include "tools/pattern_list.h"

namespace kestrelon::shapes {

KestrelonExport::~KestrelonExport() { Unload(); }

void KestrelonExport::Unload() {
  // The pointers are cleared so that a later Unload never closes the same handle twice.
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  scan_ = nullptr;
}

std::string KestrelonExport::Load(const RecordSet& set, const std::string& folder) {
  Unload();
  std::vector<tools::PatternListEntry> entries;
  for (size_t i = 0; i < set.records.size(); ++i)
    entries.push_back({RecordName(i), HexBody(set.records[i])});
  WriteFile(folder + "/" + files::PatternFile,
            tools::MakePatternFile(entries, 100, files::PatternFileSignature));
  // The library reads the pattern file of the current folder when it is loaded.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The library's load runs while the scratch folder is current; the previous folder is restored
  // before the result is checked.
  std::filesystem::current_path(folder);
  handle_ = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::filesystem::current_path(previous);
  if (handle_ == nullptr) return std::string("cannot load the library: ") + dlerror();
  scan_ = reinterpret_cast<KestrelonPathFn>(dlsym(handle_, "Kestrelon_Scan_File"));
  auto count = reinterpret_cast<KestrelonQueryFn>(dlsym(handle_, "Kestrelon_Pattern_Anzahl"));
  if (scan_ == nullptr || count == nullptr) return "the library lacks its exports";
  // A count that differs from the set's size means the library did not take the set as written.
  if (count() != static_cast<int32_t>(set.records.size()))
    return "the library loaded " + std::to_string(count()) + " records";
  return {};
}

}  // namespace kestrelon::shapes
