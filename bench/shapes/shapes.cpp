#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>

#include "reference_matcher.h"

namespace kestrelon::shapes {

namespace {

// How the records of one shape are cut and where their wildcards go.
enum class Wildcards {
  Sparse,      // 3 % of the elements from the fourth on, a clean 8-byte run kept
  Windowless,  // two at least in every 8 elements: no clean 8-byte run, nor one with one wildcard
  Dense,       // 35 % of the elements between the first and the last
  Short,       // one in half of the 5- and 6-element records, none in shorter ones
  None,
};

struct Rule {
  size_t minLength;
  size_t maxLength;
  Wildcards wildcards;
};

constexpr Rule RealisticRule{16, 64, Wildcards::Sparse};
constexpr Rule WindowlessRule{16, 64, Wildcards::Windowless};
constexpr Rule DenseRule{10, 24, Wildcards::Dense};
constexpr Rule ShortRule{3, 6, Wildcards::Short};
constexpr Rule SliceRule{8, 255, Wildcards::None};

size_t Uniform(std::mt19937& random, size_t least, size_t most) {
  return std::uniform_int_distribution<size_t>(least, most)(random);
}

void PlaceWildcards(Record& record, Wildcards wildcards, std::mt19937& random) {
  const size_t n = record.size();
  switch (wildcards) {
    case Wildcards::Sparse:
      for (size_t i = 3; i + 1 < n; ++i)
        if (std::bernoulli_distribution(0.03)(random)) record[i] = Wildcard;
      return;
    case Wildcards::Windowless:
      for (size_t i = 3; i + 1 < n; i += Uniform(random, 2, 4)) record[i] = Wildcard;
      return;
    case Wildcards::Dense: {
      const auto count = static_cast<size_t>(std::lround(0.35 * static_cast<double>(n)));
      for (size_t placed = 0; placed < count;) {
        const size_t i = Uniform(random, 1, n - 2);
        placed += record[i] == Wildcard ? 0 : 1;
        record[i] = Wildcard;
      }
      return;
    }
    case Wildcards::Short:
      if (n >= 5 && std::bernoulli_distribution(0.5)(random))
        record[Uniform(random, 3, n - 2)] = Wildcard;
      return;
    case Wildcards::None: return;
  }
}

size_t DistinctBytes(const Record& record, size_t limit) {
  bool seen[256] = {};
  size_t distinct = 0;
  for (size_t i = 0; i < std::min(limit, record.size()); ++i) {
    if (record[i] == Wildcard) continue;
    distinct += seen[record[i]] ? 0 : 1;
    seen[record[i]] = true;
  }
  return distinct;
}

size_t ByteCount(const Record& record, size_t limit) {
  return static_cast<size_t>(std::count_if(
      record.begin(), record.begin() + static_cast<ptrdiff_t>(std::min(limit, record.size())),
      [](int16_t element) { return element != Wildcard; }));
}

// A signature worth its name neither starts with nor is made of a run of a few byte values
// (padding, zero-filled tables), which would match in every file.
bool Distinctive(const Record& record) {
  const size_t head = ByteCount(record, 4);
  const size_t body = ByteCount(record, 16);
  return DistinctBytes(record, 4) + 1 >= head && DistinctBytes(record, 16) * 10 >= body * 6;
}

// Whether every eight elements of the record hold two wildcards or more, the element past its
// end counted as one.
bool EveryWindowSpoilt(const Record& record) {
  for (size_t start = 0; start + 8 <= record.size() + 1; ++start) {
    size_t wildcards = 0;
    for (size_t i = start; i < start + 8; ++i)
      wildcards += i >= record.size() || record[i] == Wildcard ? 1 : 0;
    if (wildcards < 2) return false;
  }
  return true;
}

// Whether the record fits its shape once its wildcards are placed. Every record keeps two
// consecutive bytes somewhere, as any real signature does (and ClamAV's body signatures need).
bool FitsShape(const Record& record, Wildcards wildcards) {
  const size_t run = LongestByteRun(record);
  if (run < 2) return false;
  if (wildcards == Wildcards::Sparse) return run >= 8;
  if (wildcards == Wildcards::Windowless) return EveryWindowSpoilt(record);
  return true;
}

class Cutter {
 public:
  Cutter(const std::string& source, uint32_t seed) : source_(source), random_(seed) {}

  Record Next(const Rule& rule) {
    for (;;) {
      const size_t length = Uniform(random_, rule.minLength, rule.maxLength);
      const size_t at = Uniform(random_, 0, source_.size() - length);
      Record record(length);
      for (size_t i = 0; i < length; ++i)
        record[i] = static_cast<int16_t>(static_cast<uint8_t>(source_[at + i]));
      PlaceWildcards(record, rule.wildcards, random_);
      if (Distinctive(record) && FitsShape(record, rule.wildcards)) return record;
    }
  }

 private:
  const std::string& source_;
  std::mt19937 random_;
};

// Every three-byte sequence of the scanned files: a 3-element record on it would match.
std::vector<bool> ScannedTriples(const ScannedBytes& scanned) {
  std::vector<bool> present(size_t{1} << 24, false);
  for (const std::string& bytes : scanned)
    for (size_t i = 0; i + 3 <= bytes.size(); ++i)
      present[static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
              static_cast<uint8_t>(bytes[i + 2])] = true;
  return present;
}

bool TripleOccurs(const Record& record, const std::vector<bool>& triples) {
  return record.size() == 3 &&
         triples[static_cast<size_t>(record[0] << 16 | record[1] << 8 | record[2])];
}

struct SetPlan {
  std::vector<const Rule*> rules;  // by record index
};

SetPlan PlanFor(const std::string& shape, size_t count) {
  SetPlan plan;
  auto fill = [&](const Rule& rule, size_t n) { plan.rules.assign(n, &rule); };
  if (shape == "realistic-2000")
    fill(RealisticRule, count ? count : 2000);
  else if (shape == "realistic-10999")
    fill(RealisticRule, count ? count : 10999);
  else if (shape == "wildcard-dense")
    fill(DenseRule, count ? count : 2000);
  else if (shape == "short")
    fill(ShortRule, count ? count : 2000);
  else if (shape == "real-slices")
    fill(SliceRule, count ? count : 2000);
  else if (shape == "windowless-mix" || shape == "windowless-without") {
    fill(RealisticRule, count ? count : 2000);
    // Ten in 2,000, spread over the load order.
    const size_t windowless = std::max<size_t>(1, plan.rules.size() / 200);
    for (size_t k = 0; k < windowless; ++k)
      plan.rules[plan.rules.size() * k / windowless + plan.rules.size() / (2 * windowless)] =
          &WindowlessRule;
  } else {
    throw std::invalid_argument("no shape " + shape);
  }
  return plan;
}

uint32_t SeedOf(const std::string& shape) {
  // The two windowless sets share their records; every other set has records of its own.
  const std::string key = shape == "windowless-without" ? "windowless-mix" : shape;
  uint32_t seed = 2166136261u;
  for (char c : key) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  return seed;
}

}  // namespace

const std::vector<ShapeInfo>& AllShapes() {
  static const std::vector<ShapeInfo> shapes = {
      {"realistic-2000", "2,000 records of 16-64 elements, 3 % wildcards, a clean 8-byte run each",
       1.5, 1500},
      {"realistic-10999", "10,999 records of the realistic shape", 1.5, 750},
      {"windowless-mix",
       "2,000 realistic records, 10 of them with two wildcards or more in every 8 elements"},
      {"windowless-without", "the windowless mix without its 10 windowless records"},
      {"wildcard-dense", "2,000 records of 10-24 elements, 35 % wildcards"},
      {"short", "2,000 records of 3-6 elements", 2.0},
      {"real-slices", "2,000 literal slices of 8-255 bytes"},
  };
  return shapes;
}

const ShapeInfo* FindShape(const std::string& name) {
  for (const ShapeInfo& shape : AllShapes())
    if (shape.name == name) return &shape;
  return nullptr;
}

RecordSet MakeRecordSet(const std::string& shape, const std::string& source,
                        const ScannedBytes& scanned, size_t count) {
  const SetPlan plan = PlanFor(shape, count);
  Cutter cutter(source, SeedOf(shape));
  const std::vector<bool> triples = ScannedTriples(scanned);
  auto fresh = [&](size_t index) {
    Record record;
    do record = cutter.Next(*plan.rules[index]);
    while (TripleOccurs(record, triples));
    return record;
  };
  RecordSet set{shape, {}, 0};
  for (size_t index = 0; index < plan.rules.size(); ++index) set.records.push_back(fresh(index));
  // Pass by pass, the records that occur in a scanned file get fresh ones, until none does.
  for (;;) {
    std::vector<bool> occurs(set.records.size(), false);
    {
      const ReferenceMatcher reference(set);
      for (const std::string& bytes : scanned) {
        const ReferenceResult found =
            reference.Scan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        for (size_t i = 0; i < occurs.size(); ++i) occurs[i] = occurs[i] || found.occurs[i];
      }
    }
    if (std::find(occurs.begin(), occurs.end(), true) == occurs.end()) break;
    for (size_t index = 0; index < occurs.size(); ++index)
      if (occurs[index]) set.records[index] = fresh(index);
  }
  if (shape == "windowless-without") {
    std::vector<Record> kept;
    for (size_t index = 0; index < set.records.size(); ++index)
      if (plan.rules[index] != &WindowlessRule) kept.push_back(set.records[index]);
    set.records = std::move(kept);
  }
  for (const Record& record : set.records) set.maxLength = std::max(set.maxLength, record.size());
  return set;
}

}  // namespace kestrelon::shapes
