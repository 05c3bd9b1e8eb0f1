// The record shapes the benchmark measures, and the deterministic making of their sets: records
// cut from real executables, none of which occurs in the files the benchmark scans.
#ifndef KESTRELON_BENCH_SHAPES_SHAPES_H
#define KESTRELON_BENCH_SHAPES_SHAPES_H

#include <cstddef>
#include <string>
#include <vector>

#include "records.h"

namespace kestrelon::shapes {

struct ShapeInfo {
  std::string name;
  std::string description;
  // Targets against yara: this many times its speed.
  double yaraFactor = 1.5;
  // Kestrelon's own target, MB/s (0: none).
  double leastSpeed = 0;
};

const std::vector<ShapeInfo>& AllShapes();
const ShapeInfo* FindShape(const std::string& name);

// The files records may not occur in, as bytes.
using ScannedBytes = std::vector<std::string>;

// The set of the shape (`count` records unless the shape fixes it otherwise when 0), cut from
// `source`, with every record that occurs in one of `scanned` replaced by a fresh one.
RecordSet MakeRecordSet(const std::string& shape, const std::string& source,
                        const ScannedBytes& scanned, size_t count);

}  // namespace kestrelon::shapes

#endif
