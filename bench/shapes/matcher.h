// A matcher the shape benchmark times: Kestrelon through its library's export, or a peer engine
// built as a module of its own, so that a peer whose library is missing leaves the rest to run.
#ifndef KESTRELON_BENCH_SHAPES_MATCHER_H
#define KESTRELON_BENCH_SHAPES_MATCHER_H

#include <cstdint>
#include <string>

#include "records.h"

namespace kestrelon::shapes {

class Matcher {
 public:
  virtual ~Matcher() = default;
  // Makes the matcher ready for the set, with `folder` as its own scratch folder. Empty, or why
  // it cannot take the set: a record it cannot express, a load or compile error.
  virtual std::string Load(const RecordSet& set, const std::string& folder) = 0;
  // Frees what the last load made.
  virtual void Unload() = 0;
  // The matcher and its version, as the run names it.
  virtual std::string Version() const = 0;
  // The virus number of the record found in the file, 0 when none, -1 when the scan failed.
  virtual int32_t Scan(const char* path) = 0;
  // Whether the answer follows the engine's rule (first block in which a record ends, then the
  // lowest start, then the record loaded last); otherwise it is any record that occurs.
  virtual bool ExactAnswer() const { return true; }
  // The memory the loaded set takes when the matcher can tell it, or -1.
  virtual double MemoryBytes() const { return -1; }
};

// What each peer module exports: a fresh matcher, or nullptr when its library cannot start.
using MakePeerFn = Matcher* (*)();
inline constexpr char MakePeerSymbol[] = "MakeShapeBenchPeer";

}  // namespace kestrelon::shapes

#endif
