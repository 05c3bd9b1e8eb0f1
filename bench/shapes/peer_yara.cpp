// yara as a peer: one rule a record, its string the record as a hex string ("??" for a
// wildcard), compiled once; each file scanned with yr_rules_scan_file. yara finds every match
// of every string, with its offset, so the engine's answer is taken from its matches exactly.
#include <yara.h>

#include <cstring>
#include <tuple>

#include "matcher.h"
#include "reference_matcher.h"

namespace kestrelon::shapes {
namespace {

class YaraPeer : public Matcher {
 public:
  ~YaraPeer() override {
    Free();
    yr_finalize();
  }

  std::string Load(const RecordSet& set, const std::string&) override {
    Free();
    YR_COMPILER* compiler = nullptr;
    if (yr_compiler_create(&compiler) != ERROR_SUCCESS) return "cannot create a compiler";
    std::string source;
    for (size_t i = 0; i < set.records.size(); ++i) {
      source += "rule r" + std::to_string(i + 1) + " { strings: $a = {";
      const std::string body = HexBody(set.records[i]);
      for (size_t k = 0; k < body.size(); k += 2) (source += ' ') += body.substr(k, 2);
      source += " } condition: $a }\n";
    }
    std::string errors;
    yr_compiler_set_callback(compiler, OnCompilerMessage, &errors);
    const int failures = yr_compiler_add_string(compiler, source.c_str(), nullptr);
    if (failures == 0) yr_compiler_get_rules(compiler, &rules_);
    yr_compiler_destroy(compiler);
    if (failures != 0) return "cannot compile the rules: " + errors;
    return rules_ != nullptr ? std::string() : "no rules";
  }

  void Unload() override { Free(); }

  std::string Version() const override { return "yara " YR_VERSION; }

  int32_t Scan(const char* path) override {
    Found found;
    if (yr_rules_scan_file(rules_, path, 0, OnScan, &found, 0) != ERROR_SUCCESS) return -1;
    return found.number;
  }

 private:
  struct Found {
    std::tuple<size_t, size_t, int32_t> best{SIZE_MAX, SIZE_MAX, 0};  // block, start, -number
    int32_t number = 0;
  };

  static void OnCompilerMessage(int level, const char*, int, const YR_RULE*, const char* message,
                                void* context) {
    if (level == YARA_ERROR_LEVEL_ERROR) (*static_cast<std::string*>(context) += message) += "; ";
  }

  static int OnScan(YR_SCAN_CONTEXT* context, int message, void* data, void* user) {
    if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
    auto* rule = static_cast<YR_RULE*>(data);
    auto& found = *static_cast<Found*>(user);
    const auto number = static_cast<int32_t>(std::stol(rule->identifier + 1));
    YR_STRING* string = nullptr;
    yr_rule_strings_foreach(rule, string) {
      // yara keeps its matches packed in its own memory, not always aligned: each is copied
      // out before it is read.
      for (const YR_MATCH* at = context->matches[string->idx].head; at != nullptr;) {
        YR_MATCH match;
        std::memcpy(&match, at, sizeof match);
        at = match.next;
        const auto start = static_cast<size_t>(match.base + match.offset);
        const size_t end = start + static_cast<size_t>(match.match_length);
        const std::tuple<size_t, size_t, int32_t> here{(end - 1) / ScanBlockSize, start, -number};
        if (here < found.best) {
          found.best = here;
          found.number = number;
        }
      }
    }
    return CALLBACK_CONTINUE;
  }

  void Free() {
    if (rules_ != nullptr) yr_rules_destroy(rules_);
    rules_ = nullptr;
  }

  YR_RULES* rules_ = nullptr;
};

}  // namespace
}  // namespace kestrelon::shapes

extern "C" __attribute__((visibility("default"))) kestrelon::shapes::Matcher* MakeShapeBenchPeer() {
  if (yr_initialize() != ERROR_SUCCESS) return nullptr;
  return new kestrelon::shapes::YaraPeer();
}
