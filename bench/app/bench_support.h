// What the two scan benchmarks share: their command line and their program folder.
#ifndef KESTRELON_BENCH_APP_BENCH_SUPPORT_H
#define KESTRELON_BENCH_APP_BENCH_SUPPORT_H

#include <string>
#include <vector>

namespace kestrelon::bench {

// "--name value" options and "--name" flags, in any order.
class BenchArguments {
 public:
  BenchArguments(int argc, char** argv) : words_(argv + 1, argv + argc) {}
  bool Flag(const std::string& name) const;
  std::string Text(const std::string& name, const std::string& fallback) const;
  int Number(const std::string& name, int fallback, int least) const;

 private:
  const std::string* ValueOf(const std::string& name) const;
  std::vector<std::string> words_;
};

// The build's default pattern file.
std::string DefaultPatternFile();

// Makes `name` below the benchmarks' scratch folder the program folder:
// the real library linked in, `patterns` copied in as KESTRELON.DAT, INFECTED and REPORTS made.
// False, with the reason printed, when the pattern file cannot be copied.
bool PrepareProgramFolder(const std::string& name, const std::string& patterns);

}  // namespace kestrelon::bench

#endif
