// Speed and memory of the engine core: Kestrelon_Scan_File's path over a file in the page cache,
// the matcher alone over memory, and the pattern load, with 2,000 and 10,999 generated patterns.
//
// Patterns are substrings of real binaries and texts on this machine: the realistic sets hold 10
// to 350 bytes with a few wildcards; the worst-case set holds short records dense with wildcards,
// which no eight-byte run singles out; the short set holds records of five or six elements with
// one or two wildcards inside; the wildcard-dense set holds records of 10 to 24 elements, a third
// of them wildcards; and the clean set of 16 to 64 elements comes again with its last ten records
// given a wildcard in every fourth element, so that no window singles them out, to show what a
// few such records cost the whole set. The scanned file is made of other binaries and texts, and
// patterns that would match it are dropped, so every scan reads the whole file. The block loop
// runs the matcher over the windows a file scan makes, of that file and of random bytes.
//
// Each set is also written as a pattern list (NAME<TAB>BODY, as kestrelon-mkdat reads it) beside
// its pattern file in the temporary folder's kestrelon-bench, so that a peer engine can be timed
// on the same records and file (bench/engine/peer_yara.py).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/core/engine_api.h"
#include "Engine/core/file_scanner.h"
#include "Engine/core/gram_scan.h"
#include "Engine/core/pattern_loader.h"
#include "Engine/core/window_matcher.h"
#include "platform/program_files.h"
#include "tools/pattern_list.h"

namespace {

namespace fs = std::filesystem;
using kestrelon::engine::EngineState;
using kestrelon::tools::PatternListEntry;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The first of the candidates that exist, or the benchmark program itself.
std::string ReadSources(const std::vector<std::string>& candidates, size_t limit) {
  std::string bytes;
  for (const std::string& path : candidates)
    if (bytes.size() < limit && fs::is_regular_file(path)) bytes += ReadFile(path);
  if (bytes.empty()) bytes = ReadFile("/proc/self/exe");
  while (bytes.size() < limit) bytes += bytes;
  bytes.resize(limit);
  return bytes;
}

const std::string& PatternSource() {
  static const std::string source = ReadSources(
      {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/bin/cmake",
       "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6", "/usr/include/c++/12/bits/stl_algo.h",
       "/usr/include/c++/12/bits/basic_string.h", "/usr/include/stdlib.h"},
      24u << 20);
  return source;
}

const std::string& ScannedBytes() {
  static const std::string scanned = ReadSources(
      {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6", "/usr/bin/ctest",
       "/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/usr/include/c++/12/bits/stl_vector.h",
       "/usr/include/linux/videodev2.h", "/usr/lib/x86_64-linux-gnu/libzip.so.4"},
      32u << 20);
  return scanned;
}

// Random bytes, which no record of a set matches but by chance.
const std::string& RandomBytes() {
  static const std::string bytes = [] {
    std::mt19937_64 random(77);
    std::string out(32u << 20, '\0');
    for (size_t i = 0; i < out.size(); i += 8) {
      const uint64_t word = random();
      std::memcpy(out.data() + i, &word, 8);
    }
    return out;
  }();
  return bytes;
}

// The lengths and wildcards of one set of generated patterns.
struct PatternShape {
  const char* label;
  size_t minLength;
  size_t maxLength;
  double wildcardChance;
  size_t firstWildcard;  // elements before it are always literal
  // Distinct byte values a record's first 16 bytes must hold.
  size_t distinctBytes = 10;
  // When maxWildcards is not 0: that many wildcards at most (minWildcards at least) in place of
  // wildcardChance, none of them the last element.
  size_t minWildcards = 0;
  size_t maxWildcards = 0;
  // This many records of the set (its last) have a wildcard in every fourth element from the
  // fourth on, so that no eight-element window of theirs holds fewer than two.
  size_t windowless = 0;
};
constexpr PatternShape Realistic{"realistic", 10, 350, 0.03, 3};
constexpr PatternShape WorstCase{"worst-case", 7, 14, 0.35, 1};
constexpr PatternShape Short{"short", 5, 6, 0, 1, 4, 1, 2};
constexpr PatternShape Dense{"wildcard-dense", 10, 24, 0.35, 1};
constexpr PatternShape Clean{"clean", 16, 64, 0.03, 3};
constexpr PatternShape Windowless{"windowless-10", 16, 64, 0.03, 3, 10, 0, 0, 10};

// Which elements of a record of `length` become wildcards.
std::vector<bool> WildcardPlaces(size_t length, const PatternShape& shape, std::mt19937& random) {
  std::vector<bool> wildcard(length, false);
  if (shape.maxWildcards == 0) {
    for (size_t i = shape.firstWildcard; i < length; ++i)
      wildcard[i] = std::bernoulli_distribution(shape.wildcardChance)(random);
    return wildcard;
  }
  const size_t count =
      std::uniform_int_distribution<size_t>(shape.minWildcards, shape.maxWildcards)(random);
  for (size_t placed = 0; placed < count;) {
    const size_t i = std::uniform_int_distribution<size_t>(shape.firstWildcard, length - 2)(random);
    placed += wildcard[i] ? 0 : 1;
    wildcard[i] = true;
  }
  return wildcard;
}

std::string HexBody(std::string_view bytes, const PatternShape& shape, std::mt19937& random) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const std::vector<bool> wildcard = WildcardPlaces(bytes.size(), shape, random);
  std::string body;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (wildcard[i]) {
      body += "??";
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    body += Digits[byte >> 4];
    body += Digits[byte & 15];
  }
  return body;
}

size_t DistinctBytes(std::string_view bytes) {
  bool seen[256] = {};
  size_t distinct = 0;
  for (char c : bytes) {
    bool& byteSeen = seen[static_cast<unsigned char>(c)];
    distinct += byteSeen ? 0 : 1;
    byteSeen = true;
  }
  return distinct;
}

// A signature worth its name neither starts with nor is made of a run of a few byte values
// (padding, zero-filled tables), which would match in every file.
bool Distinctive(std::string_view bytes, const PatternShape& shape) {
  return DistinctBytes(bytes.substr(0, 4)) >= 3 &&
         DistinctBytes(bytes.substr(0, 16)) >= shape.distinctBytes;
}

// The body with a wildcard in every fourth element from the fourth on.
std::string WithoutWindows(std::string body) {
  for (size_t j = 3; 2 * j + 2 <= body.size(); j += 4) body.replace(2 * j, 2, "??");
  return body;
}

std::vector<PatternListEntry> GeneratePatterns(const PatternShape& shape, size_t count,
                                               uint32_t seed) {
  std::mt19937 random(seed);
  const std::string& source = PatternSource();
  std::vector<PatternListEntry> entries;
  while (entries.size() < count) {
    const size_t length =
        std::uniform_int_distribution<size_t>(shape.minLength, shape.maxLength)(random);
    const size_t at = std::uniform_int_distribution<size_t>(0, source.size() - length)(random);
    const std::string_view bytes = std::string_view(source).substr(at, length);
    if (!Distinctive(bytes, shape)) continue;
    entries.push_back(
        {"Bench." + std::to_string(entries.size() + 1), HexBody(bytes, shape, random)});
  }
  for (size_t i = count - std::min(count, shape.windowless); i < count; ++i)
    entries[i].body = WithoutWindows(entries[i].body);
  return entries;
}

// Gives entry `index` a fresh pattern of the set.
void Replace(const PatternShape& shape, std::vector<PatternListEntry>& entries, size_t index,
             uint32_t& replacements) {
  PatternShape one = shape;
  one.windowless = index + shape.windowless >= entries.size() ? 1 : 0;
  entries[index] = GeneratePatterns(one, 1, replacements++ * 7919u)[0];
  entries[index].name = "Bench." + std::to_string(index + 1);
}

// Replaces, pass by pass, the patterns that match pieces of the scanned file (each piece names
// one), so that few are left for the whole-file scans, one per replacement, that follow. Short
// wildcard-dense sets would take one whole-file scan for each of hundreds of matches otherwise.
void ReplaceMatchingPatterns(const PatternShape& shape, std::vector<PatternListEntry>& entries,
                             uint32_t& replacements) {
  const std::string& scanned = ScannedBytes();
  const auto* bytes = reinterpret_cast<const uint8_t*>(scanned.data());
  constexpr size_t Piece = 64 << 10;
  for (;;) {
    kestrelon::engine::PatternTrie trie;
    for (const PatternListEntry& entry : entries)
      kestrelon::engine::AddPattern(trie, entry.name, entry.body, 0, 0, 0);
    trie.BuildFailLinks();
    std::set<size_t> matched;
    for (size_t at = 0; at < scanned.size(); at += Piece) {
      const size_t end = std::min(scanned.size(), at + Piece + trie.MaxPatternLength());
      if (const std::string* name = kestrelon::engine::MatchWindow(bytes, at, end, trie))
        matched.insert(std::stoul(name->substr(name->find('.') + 1)) - 1);
    }
    if (matched.empty()) return;
    for (size_t index : matched) Replace(shape, entries, index, replacements);
  }
}

// The entries as a pattern list, for a peer engine to be timed on the same records.
void WritePatternList(const std::vector<PatternListEntry>& entries, const fs::path& path) {
  std::ofstream list(path, std::ios::binary);
  for (const PatternListEntry& entry : entries) list << entry.name << '\t' << entry.body << '\n';
}

// Writes a pattern file, its pattern list and a scanned file, once per set.
struct Fixture {
  std::string patternPath;
  std::string scannedPath;
  std::unique_ptr<EngineState> state;
};

void Load(Fixture& fixture) {
  fixture.state = std::make_unique<EngineState>();
  kestrelon::engine::LoadEngine(*fixture.state, fixture.patternPath.c_str());
}

Fixture& FixtureFor(const PatternShape& shape, size_t count) {
  static std::map<std::pair<std::string, size_t>, Fixture> fixtures;
  const std::pair<std::string, size_t> key{shape.label, count};
  auto found = fixtures.find(key);
  if (found != fixtures.end()) return found->second;
  Fixture& fixture = fixtures[key];
  const fs::path folder = fs::temp_directory_path() / "kestrelon-bench";
  fs::create_directories(folder);
  const fs::path stem = folder / ("patterns-" + key.first + "-" + std::to_string(count));
  fixture.patternPath = stem.string() + ".dat";
  fixture.scannedPath = (folder / "scanned.bin").string();
  std::ofstream(fixture.scannedPath, std::ios::binary) << ScannedBytes();

  std::vector<PatternListEntry> entries =
      GeneratePatterns(shape, count, static_cast<uint32_t>(count));
  uint32_t replacements = 1;
  ReplaceMatchingPatterns(shape, entries, replacements);
  for (;;) {
    std::ofstream(fixture.patternPath, std::ios::binary)
        << kestrelon::tools::MakePatternFile(entries, 100, kestrelon::files::PatternFileSignature);
    Load(fixture);
    const int32_t hit = kestrelon::engine::ScanFile(*fixture.state, fixture.scannedPath.c_str());
    if (hit == 0) break;
    // Replace the pattern that matches the scanned file by a fresh one.
    Replace(shape, entries, static_cast<size_t>(hit) - 1, replacements);
  }
  WritePatternList(entries, stem.string() + ".txt");
  return fixture;
}

void ReportMemory(benchmark::State& state, const EngineState& engine) {
  const double bytes = static_cast<double>(engine.trie->MemoryBytes()) + sizeof(*engine.names);
  state.counters["engine_MB"] = bytes / (1 << 20);
}

// Runs the scan path given as the benchmark's second argument (a GramScanPath), or skips.
bool UseScanPath(benchmark::State& state, kestrelon::engine::PatternTrie& trie) {
  const auto path = static_cast<kestrelon::engine::GramScanPath>(state.range(1));
  if (!trie.SetScanPath(path)) {
    state.SkipWithError("the processor lacks this scan path");
    return false;
  }
  state.SetLabel(kestrelon::engine::GramScanPathName(path));
  return true;
}

template <const PatternShape& Shape>
void BM_ScanFile(benchmark::State& state) {
  Fixture& fixture = FixtureFor(Shape, static_cast<size_t>(state.range(0)));
  if (!UseScanPath(state, *fixture.state->trie)) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kestrelon::engine::ScanFile(*fixture.state, fixture.scannedPath.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScannedBytes().size()));
  ReportMemory(state, *fixture.state);
}

template <const PatternShape& Shape>
void BM_MatchWindow(benchmark::State& state) {
  Fixture& fixture = FixtureFor(Shape, static_cast<size_t>(state.range(0)));
  if (!UseScanPath(state, *fixture.state->trie)) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(ScannedBytes().data());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kestrelon::engine::MatchWindow(bytes, 0, ScannedBytes().size(), *fixture.state->trie));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ScannedBytes().size()));
}

// The block loop of a file scan over bytes in memory: every window, as the file scan makes them,
// is matched, and a hit ends only its own window, so that a record matching random bytes by
// chance does not cut the measure short.
void MatchBlocks(const std::string& data, const kestrelon::engine::PatternTrie& trie) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const size_t tail = trie.MaxPatternLength();
  constexpr size_t Block = kestrelon::engine::ScanBlockSize;
  for (size_t at = 0; at < data.size(); at += Block) {
    const size_t begin = at == 0 ? 0 : at - std::min(at, tail);
    const size_t end = std::min(data.size(), at + Block);
    benchmark::DoNotOptimize(
        kestrelon::engine::MatchWindow(bytes + begin, at - begin, end - begin, trie));
  }
}

template <const PatternShape& Shape, bool Random>
void BM_MatchBlocks(benchmark::State& state) {
  Fixture& fixture = FixtureFor(Shape, static_cast<size_t>(state.range(0)));
  if (!UseScanPath(state, *fixture.state->trie)) return;
  const std::string& data = Random ? RandomBytes() : ScannedBytes();
  for (auto _ : state) MatchBlocks(data, *fixture.state->trie);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

template <const PatternShape& Shape>
void BM_LoadPatterns(benchmark::State& state) {
  Fixture& fixture = FixtureFor(Shape, static_cast<size_t>(state.range(0)));
  for (auto _ : state) Load(fixture);
  ReportMemory(state, *fixture.state);
}

// Pattern counts, each on the processor's best scan path, then on every path.
void ScanArguments(benchmark::internal::Benchmark* benchmark, std::vector<int64_t> counts) {
  using kestrelon::engine::GramScanPath;
  const auto best = static_cast<int64_t>(kestrelon::engine::BestGramScanPath());
  for (int64_t count : counts) benchmark->Args({count, best});
  for (GramScanPath path : kestrelon::engine::AllGramScanPaths)
    if (static_cast<int64_t>(path) != best && kestrelon::engine::CpuSupports(path))
      for (int64_t count : counts) benchmark->Args({count, static_cast<int64_t>(path)});
  benchmark->ArgNames({"patterns", "path"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ScanFile<Realistic>)->Apply([](auto* b) { ScanArguments(b, {2000, 10999}); });
BENCHMARK(BM_ScanFile<WorstCase>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_ScanFile<Short>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchWindow<Realistic>)->Apply([](auto* b) { ScanArguments(b, {2000, 10999}); });
BENCHMARK(BM_MatchWindow<WorstCase>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchWindow<Short>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_ScanFile<Dense>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_ScanFile<Clean>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_ScanFile<Windowless>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Realistic, false>)->Apply([](auto* b) {
  ScanArguments(b, {2000, 10999});
});
BENCHMARK(BM_MatchBlocks<Realistic, true>)->Apply([](auto* b) { ScanArguments(b, {2000, 10999}); });
BENCHMARK(BM_MatchBlocks<WorstCase, false>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<WorstCase, true>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Short, false>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Short, true>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Dense, false>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Dense, true>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Clean, false>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Clean, true>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Windowless, false>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_MatchBlocks<Windowless, true>)->Apply([](auto* b) { ScanArguments(b, {2000}); });
BENCHMARK(BM_LoadPatterns<Realistic>)->Arg(2000)->Arg(10999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPatterns<WorstCase>)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPatterns<Short>)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPatterns<Dense>)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPatterns<Windowless>)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
