// The shape benchmark's table: MB/s by matcher for each set and input, the ratios of Kestrelon
// to each peer, and whether each performance target holds.
#ifndef KESTRELON_BENCH_SHAPES_REPORT_H
#define KESTRELON_BENCH_SHAPES_REPORT_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrelon::shapes {

// One set over one input: MB/s by matcher (absent: not measured).
struct Row {
  std::string set;
  std::string input;
  double megabytes = 0;
  std::map<std::string, double> speed;
};

// What one set's loads came to, by matcher.
struct SetNotes {
  std::map<std::string, std::string> excluded;             // why not measured
  std::map<std::string, std::pair<double, double>> loads;  // ms, MB
};

// Prints the table and the targets (`matchers` in column order, "kestrelon" first); false when
// a target is missed.
bool PrintTable(const std::vector<Row>& rows, const std::vector<std::string>& matchers, int runs);

void PrintNotes(const std::map<std::string, SetNotes>& notes);

}  // namespace kestrelon::shapes

#endif
