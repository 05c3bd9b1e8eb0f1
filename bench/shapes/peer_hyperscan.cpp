// Hyperscan as a peer: all records as one block-mode database, each record a pattern of escaped
// bytes with "." (matching any byte) for a wildcard, each file read whole into one buffer and
// scanned at once: its fastest mode (streaming in 1 MiB reads ran at half the speed over random
// data). The engine's answer is kept exactly: records have fixed lengths, so a match's end gives
// its start, and Hyperscan reports matches in the order of their ends, so the scan can stop
// after the first block in which one ends. Each record is reported once, at its first end,
// which is also its lowest start.
#include <fcntl.h>
#include <hs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "matcher.h"
#include "reference_matcher.h"

namespace kestrelon::shapes {
namespace {

constexpr size_t ReadSize = 1 << 20;

class HyperscanPeer : public Matcher {
 public:
  HyperscanPeer() : buffer_(ReadSize) {}
  ~HyperscanPeer() override { Free(); }

  std::string Load(const RecordSet& set, const std::string&) override {
    Free();
    std::vector<std::string> expressions;
    for (const Record& record : set.records) {
      std::string expression;
      for (int16_t element : record) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", element);
        expression += element == Wildcard ? std::string(".") : std::string(escaped);
      }
      expressions.push_back(std::move(expression));
      lengths_.push_back(record.size());
    }
    std::vector<const char*> texts;
    std::vector<unsigned> flags(expressions.size(), HS_FLAG_DOTALL | HS_FLAG_SINGLEMATCH);
    std::vector<unsigned> ids;
    for (size_t i = 0; i < expressions.size(); ++i) {
      texts.push_back(expressions[i].c_str());
      ids.push_back(static_cast<unsigned>(i));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(),
                         static_cast<unsigned>(texts.size()), HS_MODE_BLOCK, nullptr, &database_,
                         &error) != HS_SUCCESS) {
      std::string why =
          "cannot compile record " + std::to_string(error->expression + 1) + ": " + error->message;
      hs_free_compile_error(error);
      return why;
    }
    if (hs_alloc_scratch(database_, &scratch_) != HS_SUCCESS) return "cannot allocate scratch";
    return {};
  }

  void Unload() override { Free(); }

  int32_t Scan(const char* path) override {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t size = 0;
    for (;;) {
      if (buffer_.size() - size < ReadSize) buffer_.resize(buffer_.size() * 2);
      const ssize_t got = read(fd, buffer_.data() + size, buffer_.size() - size);
      if (got < 0) {
        close(fd);
        return -1;
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
    }
    close(fd);
    if (size > UINT_MAX) return -1;  // more than one block scan takes
    Found found{this};
    const hs_error_t scanned = hs_scan(database_, buffer_.data(), static_cast<unsigned>(size), 0,
                                       scratch_, OnMatch, &found);
    return scanned == HS_SUCCESS || scanned == HS_SCAN_TERMINATED ? found.number : -1;
  }

  std::string Version() const override { return std::string("Hyperscan ") + hs_version(); }

  double MemoryBytes() const override {
    size_t database = 0, scratch = 0;
    hs_database_size(database_, &database);
    hs_scratch_size(scratch_, &scratch);
    return static_cast<double>(database + scratch);
  }

 private:
  // The best match so far by the engine's rule, within the first block in which one ended.
  struct Found {
    HyperscanPeer* peer;
    size_t block = SIZE_MAX;
    size_t start = SIZE_MAX;
    int32_t number = 0;
  };

  static int OnMatch(unsigned id, unsigned long long, unsigned long long to, unsigned,
                     void* context) {
    auto& found = *static_cast<Found*>(context);
    const size_t block = static_cast<size_t>((to - 1) / ScanBlockSize);
    if (block > found.block) return 1;  // past the block of the answer: it stands
    const size_t start = static_cast<size_t>(to) - found.peer->lengths_[id];
    const auto number = static_cast<int32_t>(id + 1);
    if (start < found.start || (start == found.start && number > found.number)) {
      found.block = block;
      found.start = start;
      found.number = number;
    }
    return 0;
  }

  void Free() {
    hs_free_scratch(scratch_);
    hs_free_database(database_);
    scratch_ = nullptr;
    database_ = nullptr;
    lengths_.clear();
  }

  std::vector<char> buffer_;
  std::vector<size_t> lengths_;
  hs_database_t* database_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
};

}  // namespace
}  // namespace kestrelon::shapes

extern "C" __attribute__((visibility("default"))) kestrelon::shapes::Matcher* MakeShapeBenchPeer() {
  if (hs_valid_platform() != HS_SUCCESS) return nullptr;
  return new kestrelon::shapes::HyperscanPeer();
}
