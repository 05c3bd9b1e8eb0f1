// The files the shape benchmark scans: real executables and libraries of this machine, random
// data of a fixed seed, and files crafted against a record set. All of them are read once
// before any time counts, so that every matcher finds them in the page cache.
#ifndef KESTRELON_BENCH_SHAPES_INPUTS_H
#define KESTRELON_BENCH_SHAPES_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

namespace kestrelon::shapes {

struct Input {
  std::string kind;                // "real", "random", "crafted", "check"
  std::vector<std::string> paths;  // the files, scanned one by one
  std::vector<std::string> bytes;  // their contents, for the reference answers
  uint64_t Size() const;
};

// Real files, split into two fixed halves by a hash of their names: records are cut from one,
// the other is scanned. Regular ELF files of /usr/bin and the system's library folders of
// 512 KiB to 6 MiB, taken in the order of that hash up to the given sizes. The peers' own
// libraries are left out, so that installing them does not change the choice.
struct RealFiles {
  Input scanned;
  std::string source;  // the source files' bytes, one after the other
};
RealFiles ChooseRealFiles(uint64_t scannedBytes, uint64_t sourceBytes);

// `files` files of random bytes of a fixed seed, `bytes` in all, written into `folder`.
Input RandomInput(const std::string& folder, uint64_t bytes, int files);

// Files dense with near-copies of the set's records: each copy differs from its record in one
// byte element (the last, or one chosen at random from the fourth on), so that it passes any
// filter that looks at fewer than all the record's bytes and fails only in the final compare.
// No record of the set occurs in them.
Input CraftedInput(const std::string& folder, const RecordSet& set, uint64_t bytes, int files);

// Small files of random bytes with records of the set planted in them (across block
// boundaries, close together, at the end), so that the answers are compared on hits too.
Input CheckInput(const std::string& folder, const RecordSet& set);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace kestrelon::shapes

#endif
