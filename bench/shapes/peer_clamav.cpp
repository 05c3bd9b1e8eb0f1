// ClamAV's raw matching as a peer: only our records, as extended body signatures for any file
// type at any offset ("Rec.N:0:*:HEX", "??" a wildcard), every archive and format parser off,
// no cache of clean files. ClamAV reports the first record it finds, not the engine's choice
// among several, so its answer is only checked to name a record that occurs in the file.
#include <clamav.h>

#include <fstream>
#include <string>

#include "matcher.h"

namespace kestrelon::shapes {
namespace {

class ClamavPeer : public Matcher {
 public:
  ~ClamavPeer() override { Free(); }

  std::string Load(const RecordSet& set, const std::string& folder) override {
    Free();
    // A body signature needs two consecutive bytes that it can look up.
    for (size_t i = 0; i < set.records.size(); ++i)
      if (LongestByteRun(set.records[i]) < 2)
        return "record " + std::to_string(i + 1) + " has no two consecutive bytes";
    const std::string database = folder + "/records.ndb";
    {
      std::ofstream out(database, std::ios::trunc);
      for (size_t i = 0; i < set.records.size(); ++i)
        out << RecordName(i) << ":0:*:" << HexBody(set.records[i]) << '\n';
    }
    engine_ = cl_engine_new();
    if (engine_ == nullptr) return "cannot create an engine";
    cl_engine_set_num(engine_, CL_ENGINE_DISABLE_CACHE, 1);
    cl_engine_set_num(engine_, CL_ENGINE_MAX_FILESIZE, 1ll << 31);
    cl_engine_set_num(engine_, CL_ENGINE_MAX_SCANSIZE, 1ll << 31);
    unsigned loaded = 0;
    cl_error_t result = cl_load(database.c_str(), engine_, &loaded, CL_DB_STDOPT);
    if (result == CL_SUCCESS) result = cl_engine_compile(engine_);
    if (result != CL_SUCCESS) return std::string("cannot load the records: ") + cl_strerror(result);
    if (loaded != set.records.size()) return "loaded " + std::to_string(loaded) + " records";
    return {};
  }

  void Unload() override { Free(); }

  std::string Version() const override { return std::string("ClamAV ") + cl_retver(); }

  int32_t Scan(const char* path) override {
    cl_scan_options options{};  // raw: no general, parse, heuristic, mail or dev option
    const char* name = nullptr;
    unsigned long scanned = 0;
    const cl_error_t result = cl_scanfile(path, &name, &scanned, engine_, &options);
    if (result == CL_CLEAN) return 0;
    if (result != CL_VIRUS) return -1;
    // A database without a signature of its own marks every name it reports.
    std::string plain = name != nullptr ? name : "";
    const std::string mark = ".UNOFFICIAL";
    if (plain.size() > mark.size() &&
        plain.compare(plain.size() - mark.size(), mark.size(), mark) == 0)
      plain.resize(plain.size() - mark.size());
    return RecordNumberOfName(plain.c_str());
  }

  bool ExactAnswer() const override { return false; }

 private:
  void Free() {
    if (engine_ != nullptr) cl_engine_free(engine_);
    engine_ = nullptr;
  }

  cl_engine* engine_ = nullptr;
};

}  // namespace
}  // namespace kestrelon::shapes

extern "C" __attribute__((visibility("default"))) kestrelon::shapes::Matcher* MakeShapeBenchPeer() {
  if (cl_init(CL_INIT_DEFAULT) != CL_SUCCESS) return nullptr;
  return new kestrelon::shapes::ClamavPeer();
}
