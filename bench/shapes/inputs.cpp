/*
 * Builds the benchmark's input files and keeps each file's contents in memory beside its path.
 * Real inputs come from this machine's ELF files: RealCandidates filters and deduplicates them and
 * sorts them by a name hash, and ChooseRealFiles splits them into scanned files and source bytes.
 * Random, crafted and check inputs come from fixed seeds and are written through Add. Crafted
 * files get near-copies of records, and RemoveOccurrences then breaks every true occurrence. Check
 * files get exact copies placed with PlantedCopy and Put.
 */
#include "inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "reference_matcher.h"

namespace kestrelon::shapes {

namespace fs = std::filesystem;

// Sums the lengths of all contents; ChooseRealFiles compares this total against its budget.
uint64_t Input::Size() const {
  uint64_t size = 0;
  for (const std::string& content : bytes) size += content.size();
  return size;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed before the function returns; any
  // earlier contents are truncated.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Copies the whole file through its stream buffer, in binary mode so that no byte is translated.
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

// 512 KiB and 6 MiB, the inclusive size range a real candidate must fall in.
constexpr uint64_t LeastRealFile = 512 << 10;
constexpr uint64_t MostRealFile = 6 << 20;

// Matches a substring of the file name, so versioned or prefixed library names are caught too.
bool IsPeerFile(const std::string& name) {
  for (const char* peer : {"yara", "clamav", "freshclam", "libhs", "mspack", "jansson"})
    if (name.find(peer) != std::string::npos) return true;
  return false;
}

bool IsElf(const fs::path& path) {
  char magic[4] = {};
  // A file shorter than four bytes leaves the rest of magic zero and so fails the test.
  std::ifstream(path, std::ios::binary).read(magic, 4);
  return magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// A 32-bit multiply-xor hash over the name's bytes. Its value is fixed by this code, so the order
// and the split it drives are the same on every run.
uint32_t NameHash(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

// The candidates, each file once however many links it has.
std::vector<fs::path> RealCandidates() {
  std::vector<fs::path> candidates;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const char* folder : {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib"}) {
    // A missing or unreadable folder sets error and yields no entries instead of throwing.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      struct stat status {};
      // lstat does not follow links, so symbolic links are skipped and only regular files are
      // taken.
      if (lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      const auto size = static_cast<uint64_t>(status.st_size);
      if (size < LeastRealFile || size > MostRealFile) continue;
      if (IsPeerFile(entry.path().filename().string()) || !IsElf(entry.path())) continue;
      // Hard links share a device and inode, so only the first path seen for each pair is kept.
      if (seen.insert({status.st_dev, status.st_ino}).second) candidates.push_back(entry.path());
    }
  }
  // In the order of a hash of the name, so that the sizes taken spread over the alphabet.
  std::sort(candidates.begin(), candidates.end(), [](const fs::path& a, const fs::path& b) {
    // Equal hashes fall back to the name, which makes the order total and independent of directory
    // order.
    const std::string x = a.filename().string(), y = b.filename().string();
    return std::make_pair(NameHash(x), x) < std::make_pair(NameHash(y), y);
  });
  return candidates;
}

Record PlantedCopy(const Record& record, std::mt19937& random) {
  // Wildcards become random bytes, so the copy is a concrete occurrence of the record; every other
  // element is kept.
  Record copy = record;
  for (int16_t& element : copy)
    if (element == Wildcard) element = static_cast<int16_t>(random() & 0xff);
  return copy;
}

void Put(std::string& bytes, size_t at, const Record& copy) {
  // Bytes that would land past the end are dropped, so a copy placed near the end is cut short.
  for (size_t i = 0; i < copy.size() && at + i < bytes.size(); ++i)
    bytes[at + i] = static_cast<char>(copy[i]);
}

// Changes one byte of each occurrence of a record of the set until none is left.
void RemoveOccurrences(std::string& bytes, const RecordSet& set) {
  const ReferenceMatcher reference(set);
  // Changing one byte can complete another record's occurrence, so scanning repeats until a scan
  // finds none.
  for (;;) {
    const ReferenceResult found =
        reference.Scan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    if (found.occurrences.empty()) return;
    for (const ReferenceResult::Occurrence& occurrence : found.occurrences) {
      const Record& record = set.records[occurrence.record];
      // Trailing wildcards are skipped so that the changed byte is one the record fixes; xor with
      // a nonzero constant always makes it differ.
      size_t last = record.size() - 1;
      while (record[last] == Wildcard) --last;
      bytes[occurrence.start + last] = static_cast<char>(record[last] ^ 0x5a);
    }
  }
}

std::string RandomBytes(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  // Each 64-bit draw fills eight bytes, low byte first, and the last word is cut to fit. For
  // example, size 10 uses two draws and two bytes of the second.
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = random();
    for (size_t k = 0; k < 8 && i + k < size; ++k)
      bytes[i + k] = static_cast<char>(word >> (8 * k));
  }
  return bytes;
}

void Add(Input& input, const std::string& path, std::string bytes) {
  // Paths and contents are appended in the same order, so paths[i] and bytes[i] always belong
  // together.
  WriteFile(path, bytes);
  input.paths.push_back(path);
  input.bytes.push_back(std::move(bytes));
}

}  // namespace

RealFiles ChooseRealFiles(uint64_t scannedBytes, uint64_t sourceBytes) {
  RealFiles files;
  files.scanned.kind = "real";
  std::set<size_t> contents;  // a program installed twice under two names counts once
  for (const fs::path& path : RealCandidates()) {
    // Bit 16 of the name hash picks the half, so a file's side depends only on its name.
    const bool scanned = (NameHash(path.filename().string()) >> 16) % 2 == 0;
    // Once a half reaches its budget, its further files are skipped. The file that crosses the
    // budget is still taken, so a half may exceed it by one file.
    if (scanned ? files.scanned.Size() >= scannedBytes : files.source.size() >= sourceBytes)
      continue;
    std::string bytes = ReadFile(path.string());
    // Identical contents under another inode are taken once, by whichever half reaches them first.
    if (!contents.insert(std::hash<std::string>{}(bytes)).second) continue;
    if (scanned) {
      files.scanned.paths.push_back(path.string());
      files.scanned.bytes.push_back(std::move(bytes));
    } else {
      files.source += bytes;
    }
  }
  return files;
}

Input RandomInput(const std::string& folder, uint64_t bytes, int files) {
  Input input{"random", {}, {}};
  std::mt19937_64 random(20261217);
  for (int k = 0; k < files; ++k)
    Add(input, folder + "/random-" + std::to_string(k) + ".bin",
        RandomBytes(random, static_cast<size_t>(bytes / static_cast<uint64_t>(files))));
  return input;
}

Input CraftedInput(const std::string& folder, const RecordSet& set, uint64_t bytes, int files) {
  Input input{"crafted", {}, {}};
  std::mt19937 random(4242);
  std::vector<size_t> order(set.records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Counts copies across all files: even counts change the last fixed byte, odd counts a random
  // one.
  size_t copies = 0;
  for (int k = 0; k < files; ++k) {
    std::string content;
    const auto size = static_cast<size_t>(bytes / static_cast<uint64_t>(files));
    while (content.size() < size) {
      std::shuffle(order.begin(), order.end(), random);
      for (size_t index : order) {
        Record copy = PlantedCopy(set.records[index], random);
        std::vector<size_t> bytePlaces;
        // Candidate places start at the fourth element, or at the last for records of up to three
        // elements, and include only non-wildcard ones.
        for (size_t i = std::min<size_t>(3, copy.size() - 1); i < copy.size(); ++i)
          if (set.records[index][i] != Wildcard) bytePlaces.push_back(i);
        if (bytePlaces.empty()) bytePlaces.push_back(copy.size() - 1);
        const size_t changed =
            copies++ % 2 == 0 ? bytePlaces.back() : bytePlaces[random() % bytePlaces.size()];
        // Adding 1 to 255 modulo 256 always gives a different byte; for example, 0xff plus 1 wraps
        // to 0x00.
        copy[changed] = static_cast<int16_t>((copy[changed] + 1 + random() % 255) & 0xff);
        for (int16_t element : copy) content += static_cast<char>(element);
      }
    }
    // Cuts the last pass's tail, which can leave a partial copy at the end.
    content.resize(size);
    // Copies can form true occurrences across their boundaries or at the cut, and those are broken
    // here.
    RemoveOccurrences(content, set);
    Add(input, folder + "/crafted-" + std::to_string(k) + ".bin", std::move(content));
  }
  return input;
}

Input CheckInput(const std::string& folder, const RecordSet& set) {
  Input input{"check", {}, {}};
  std::mt19937_64 bytesRandom(77);
  std::mt19937 random(78);
  // Three blocks and more, so that a record can straddle the first or second block boundary and
  // another can end the file.
  constexpr size_t Size = 3 * ScanBlockSize + 4000;
  for (int k = 0; k < 6; ++k) {
    std::string bytes = RandomBytes(bytesRandom, Size);
    auto pick = [&]() -> const Record& { return set.records[random() % set.records.size()]; };
    const Record& across = pick();
    // Even k puts the record across the first boundary and odd k across the second, with half its
    // length before the boundary.
    const size_t acrossAt = ScanBlockSize * static_cast<size_t>(1 + k % 2) - across.size() / 2;
    Put(bytes, acrossAt, PlantedCopy(across, random));
    // A second record starts 1 to 40 bytes later, overlapping or close to the first.
    Put(bytes, acrossAt + 1 + random() % 40, PlantedCopy(pick(), random));
    const Record& last = pick();
    // This record ends exactly at the end of the file.
    Put(bytes, Size - last.size(), PlantedCopy(last, random));
    // Keeps the last ScanBlockSize + 3990 bytes, which start past the second block boundary and
    // end with the end record.
    if (k == 5) bytes = bytes.substr(2 * ScanBlockSize + 10);  // the end record alone
    Add(input, folder + "/check-" + std::to_string(k) + ".bin", std::move(bytes));
  }
  return input;
}

}  // namespace kestrelon::shapes
