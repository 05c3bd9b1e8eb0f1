// Kestrelon as the program sees it: libkestrelon.so loaded afresh for each set with the set's
// KESTRELON.DAT in the current folder, each file scanned through Kestrelon_Scan_File.
#ifndef KESTRELON_BENCH_SHAPES_KESTRELON_EXPORT_H
#define KESTRELON_BENCH_SHAPES_KESTRELON_EXPORT_H

#include <string>

#include "Engine/include/kestrelon/kestrelon.h"
#include "matcher.h"

namespace kestrelon::shapes {

class KestrelonExport : public Matcher {
 public:
  explicit KestrelonExport(std::string library) : library_(std::move(library)) {}
  ~KestrelonExport() override;
  std::string Load(const RecordSet& set, const std::string& folder) override;
  void Unload() override;
  std::string Version() const override { return "Kestrelon " + library_; }
  int32_t Scan(const char* path) override { return scan_(path); }

 private:
  std::string library_;
  void* handle_ = nullptr;
  KestrelonPathFn scan_ = nullptr;
};

}  // namespace kestrelon::shapes

#endif
