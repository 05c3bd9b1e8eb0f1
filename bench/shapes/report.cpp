#include "report.h"

#include <cstdio>

#include "shapes.h"

namespace kestrelon::shapes {

namespace {

constexpr char Own[] = "kestrelon";
// A few costly records among 2,000 slow the scan by at most a quarter.
constexpr double LeastWindowlessShare = 0.75;

double SpeedOf(const Row& row, const std::string& matcher) {
  const auto found = row.speed.find(matcher);
  return found == row.speed.end() ? 0.0 : found->second;
}

// The least ratio of Kestrelon to the peer that meets the target on the set.
double LeastRatio(const std::string& peer, const std::string& set) {
  if (peer == "yara") return FindShape(set)->yaraFactor;
  if (peer == "hyperscan") return 1.0 / 3;
  return 1.0;  // ClamAV's raw matching
}

const char* Verdict(bool met) { return met ? "ok" : "MISSED"; }

void PrintCell(double value, const char* format) {
  if (value > 0)
    std::printf(format, value);
  else
    std::printf("%12s", "-");
}

// One row with its verdicts; false when a target is missed.
bool PrintRow(const Row& row, const std::vector<std::string>& matchers) {
  std::printf("%-19s %-8s %7.1f", row.set.c_str(), row.input.c_str(), row.megabytes);
  for (const std::string& matcher : matchers) PrintCell(SpeedOf(row, matcher), "%12.1f");
  const double own = SpeedOf(row, Own);
  std::string verdicts;
  bool met = true;
  // The speed of its own is asked for on ordinary files, not on those crafted against it.
  if (const double least = FindShape(row.set)->leastSpeed;
      least > 0 && own > 0 && row.input != "crafted") {
    met = own >= least;
    verdicts += " own>=" + std::to_string(static_cast<int>(least)) + ":" + Verdict(met);
  }
  for (const std::string& peer : matchers) {
    if (peer == Own) continue;
    const double ratio = own > 0 && SpeedOf(row, peer) > 0 ? own / SpeedOf(row, peer) : 0;
    PrintCell(ratio, "%12.2f");
    if (ratio <= 0) continue;
    const double least = LeastRatio(peer, row.set);
    met = met && ratio >= least;
    char verdict[64];
    std::snprintf(verdict, sizeof verdict, " %s>=%.2g:%s", peer.c_str(), least,
                  Verdict(ratio >= least));
    verdicts += verdict;
  }
  std::printf(" %s\n", verdicts.c_str());
  return met;
}

// The windowless mix against the same set without its windowless records, on each input.
bool PrintWindowlessShare(const std::vector<Row>& rows) {
  bool met = true;
  for (const Row& mix : rows) {
    if (mix.set != "windowless-mix") continue;
    for (const Row& without : rows) {
      if (without.set != "windowless-without" || without.input != mix.input) continue;
      if (SpeedOf(mix, Own) <= 0 || SpeedOf(without, Own) <= 0) continue;
      const double share = SpeedOf(mix, Own) / SpeedOf(without, Own);
      met = met && share >= LeastWindowlessShare;
      std::printf("kestrelon windowless-mix / windowless-without, %-8s %.2f (>= %.2f: %s)\n",
                  mix.input.c_str(), share, LeastWindowlessShare,
                  Verdict(share >= LeastWindowlessShare));
    }
  }
  return met;
}

}  // namespace

bool PrintTable(const std::vector<Row>& rows, const std::vector<std::string>& matchers, int runs) {
  std::printf("\nMB/s (10^6 bytes a second), one core, medians of %d runs; ratios Kestrelon/peer\n",
              runs);
  std::printf("%-19s %-8s %7s", "set", "input", "MB");
  for (const std::string& matcher : matchers) std::printf("%12s", matcher.c_str());
  for (const std::string& matcher : matchers)
    if (matcher != Own) std::printf("%12s", ("K/" + matcher).c_str());
  std::printf(" targets\n");
  bool met = true;
  for (const Row& row : rows) met = PrintRow(row, matchers) && met;
  return PrintWindowlessShare(rows) && met;
}

void PrintNotes(const std::map<std::string, SetNotes>& notes) {
  std::printf("\nload (ms) and memory (MB: the matcher's own count, else resident growth)\n");
  for (const auto& [set, note] : notes) {
    std::printf("%-19s", set.c_str());
    for (const auto& [name, load] : note.loads) {
      // Memory freed by an earlier set and taken again shows no growth: no figure then.
      if (load.second > 0.05)
        std::printf("  %s %.0f ms %.1f MB", name.c_str(), load.first, load.second);
      else
        std::printf("  %s %.0f ms", name.c_str(), load.first);
    }
    std::printf("\n");
    for (const auto& [name, why] : note.excluded)
      std::printf("  %s not measured: %s\n", name.c_str(), why.c_str());
  }
}

}  // namespace kestrelon::shapes
