// Speed of Kestrelon's export against peer matchers on every shape of record set, over real
// executables, random data and files crafted against each set, one core, medians of the runs.
// Every matcher's answer on every file is compared with the reference answer before any time
// counts; a mismatch is reported and fails the run. See the usage text below.
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "kestrelon_export.h"
#include "matcher.h"
#include "reference_matcher.h"
#include "report.h"
#include "shapes.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrelon::shapes;

// The folder a run writes its pattern files and inputs to; one it made itself goes at the end.
class ScratchFolder {
 public:
  // A non-empty given path is used as it stands and is never removed. Otherwise a unique folder is
  // made under BENCH_SCRATCH; on failure the path stays empty for the caller to check.
  explicit ScratchFolder(const std::string& given) : path_(given) {
    if (!path_.empty()) return;
    fs::create_directories(BENCH_SCRATCH);
    std::string pattern = BENCH_SCRATCH "/shapes-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, hence the string's writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    owned_ = true;
  }
  // Only a folder made here is removed. The error_code overload keeps a failed removal from
  // throwing out of the destructor.
  ~ScratchFolder() {
    std::error_code ignored;
    if (owned_) fs::remove_all(path_, ignored);
  }
  // A copy would remove the same owned folder a second time when it too was destroyed.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Empty when no folder could be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = false;
};

constexpr char Usage[] =
    "usage: shape_bench [--shape NAME,...] [--input real,random,crafted] [--matcher NAME,...]\n"
    "                   [--runs N] [--records N] [--real-mb N] [--random-mb N] [--crafted-mb N]\n"
    "                   [--scratch FOLDER] [--library PATH] [--list]\n"
    "Without --scratch each run writes its files in a folder of its own, removed at the end,\n"
    "so that runs side by side never scan each other's files.\n"
    "Run it on one quiet core: taskset -c 12 shape_bench. Matchers: kestrelon, yara, clamav,\n"
    "hyperscan (each peer only when it was built and its library loads). --records sets the\n"
    "records of every set (for a quick try; the figures then mean little).\n";

// Empty items are dropped, so "a,,b," gives a and b.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

// Byte counts are whole multiples of 10^6. A records value of 0 lets each shape keep its own
// record count. ParseOptions fills the shapes list, not this struct.
struct Options {
  std::vector<std::string> shapes;
  std::vector<std::string> inputs{"real", "random", "crafted"};
  std::vector<std::string> matchers{"kestrelon", "yara", "clamav", "hyperscan"};
  int runs = 5;
  size_t records = 0;
  uint64_t realBytes = 24'000'000;
  uint64_t randomBytes = 16'000'000;
  uint64_t craftedBytes = 8'000'000;
  std::string scratch;  // none given: a folder of the run's own
  std::string library = KESTRELON_PROGRAM_FOLDER "/libkestrelon.so";
  bool list = false;
};

// Every word except --list takes the next argument as its value, and a word left without one
// fails. A repeated list option replaces the earlier list, including the default of all shapes
// added first.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (const ShapeInfo& shape : AllShapes()) options.shapes.push_back(shape.name);
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--list") {
      options.list = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    // This is parsed for every value. strtoull yields 0 for text that is not a number, and --runs
    // lifts 0 to 1.
    const auto number = static_cast<uint64_t>(std::strtoull(value.c_str(), nullptr, 10));
    if (word == "--shape")
      options.shapes = SplitList(value);
    else if (word == "--input")
      options.inputs = SplitList(value);
    else if (word == "--matcher")
      options.matchers = SplitList(value);
    else if (word == "--runs")
      options.runs = std::max(1, static_cast<int>(number));
    else if (word == "--records")
      options.records = static_cast<size_t>(number);
    else if (word == "--real-mb")
      options.realBytes = number * 1'000'000;
    else if (word == "--random-mb")
      options.randomBytes = number * 1'000'000;
    else if (word == "--crafted-mb")
      options.craftedBytes = number * 1'000'000;
    else if (word == "--scratch")
      options.scratch = value;
    else if (word == "--library")
      options.library = fs::absolute(value).string();  // loaded from the set's folder
    else
      return false;
  }
  // The check runs after all words are read, so the default list and a given --shape list are
  // checked alike.
  for (const std::string& shape : options.shapes)
    if (FindShape(shape) == nullptr) {
      std::fprintf(stderr, "no shape %s (--list names them)\n", shape.c_str());
      return false;
    }
  // The default lists of a fresh Options double as the known names, so a name added to a default
  // is accepted as well.
  auto known = [](const std::vector<std::string>& given, const std::vector<std::string>& all) {
    for (const std::string& item : given)
      if (std::find(all.begin(), all.end(), item) == all.end()) {
        std::fprintf(stderr, "unknown: %s\n", item.c_str());
        return false;
      }
    return true;
  };
  return known(options.inputs, Options().inputs) && known(options.matchers, Options().matchers);
}

// A matcher by name, or why there is none.
struct NamedMatcher {
  std::string name;
  std::unique_ptr<Matcher> matcher;
  std::string missing;
  void* module = nullptr;
};

std::string ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Kestrelon's export is built from the library path with no check here. Each peer comes from
// shape_bench_peer_<name>.so beside the executable, with its maker function found under
// MakePeerSymbol. RTLD_LOCAL keeps one peer's symbols out of the other peers' lookups.
NamedMatcher OpenMatcher(const std::string& name, const Options& options) {
  NamedMatcher named{name, nullptr, {}, nullptr};
  if (name == "kestrelon") {
    named.matcher = std::make_unique<KestrelonExport>(options.library);
    return named;
  }
  const std::string module = ProgramFolder() + "/shape_bench_peer_" + name + ".so";
  if (!fs::exists(module)) {
    named.missing = "not built: its -dev package was not found when the build was configured";
    return named;
  }
  named.module = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (named.module == nullptr) {
    named.missing = std::string("cannot be loaded: ") + dlerror();
    return named;
  }
  auto make = reinterpret_cast<MakePeerFn>(dlsym(named.module, MakePeerSymbol));
  // A missing symbol and a maker that returns null end the same way, with matcher null.
  named.matcher.reset(make != nullptr ? make() : nullptr);
  if (named.matcher == nullptr) named.missing = "its library does not start on this machine";
  return named;
}

// The second field of /proc/self/statm is the resident size in pages. If the file cannot be read,
// both fields stay 0.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The values are taken by copy so that sorting leaves the caller's runs in order. Runs of 3, 1, 2
// and 4 give (2 + 3) / 2 = 2.5. runs is at least 1, so the vector is never empty here.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Expected {
  std::vector<ReferenceResult> byFile;
};

// This gives one answer per entry of input.bytes. AnswersAgree reads them by the index of
// input.paths, so the two lists must hold the same files in the same order.
Expected ReferenceAnswers(const ReferenceMatcher& reference, const Input& input) {
  Expected expected;
  for (const std::string& bytes : input.bytes)
    expected.byFile.push_back(
        reference.Scan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return expected;
}

// Whether the matcher answers as it must on every file of the input; says where not.
bool AnswersAgree(const std::string& set, const NamedMatcher& named, const Input& input,
                  const Expected& expected) {
  bool agree = true;
  for (size_t i = 0; i < input.paths.size(); ++i) {
    const int32_t got = named.matcher->Scan(input.paths[i].c_str());
    const ReferenceResult& want = expected.byFile[i];
    // A matcher that does not claim the exact answer passes when it names any record that occurs,
    // or gives 0 exactly when none does. With 8 expected, an answer of 3 passes if record 3
    // occurs.
    const bool right = named.matcher->ExactAnswer()
                           ? got == want.answer
                           : (got == 0 ? want.answer == 0 : want.Occurs(got));
    if (right) continue;
    std::printf("MISMATCH %s, %s: %s answers %d, the engine's rule gives %d%s\n", set.c_str(),
                input.paths[i].c_str(), named.name.c_str(), got, want.answer,
                got > 0 && !want.Occurs(got) ? " (the record it names does not occur)" : "");
    agree = false;
  }
  return agree;
}

// MB/s (10^6 bytes) of each matcher over all files of each input: the median of the runs. The
// matchers take turns run by run, so that a drift of the machine's speed touches them alike.
void TimeInputs(const std::vector<Matcher*>& timed, const std::vector<std::string>& names,
                const std::vector<Input>& inputs, int runs, std::vector<Row>& rows) {
  // rows[k] must be the row of inputs[k]. Each run times every matcher in turn, and the time
  // includes opening and reading files because Scan takes paths. For example, 24,000,000 bytes
  // with a median of 0.5 s give 48 MB/s.
  for (size_t k = 0; k < inputs.size(); ++k) {
    std::vector<std::vector<double>> seconds(timed.size());
    for (int run = 0; run < runs; ++run)
      for (size_t m = 0; m < timed.size(); ++m) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : inputs[k].paths) timed[m]->Scan(path.c_str());
        seconds[m].push_back(Seconds(std::chrono::steady_clock::now() - start));
      }
    for (size_t m = 0; m < timed.size(); ++m)
      rows[k].speed[names[m]] = static_cast<double>(inputs[k].Size()) / 1e6 / Median(seconds[m]);
  }
}

// Loads the set into every matcher, checks each one's answers on the check files and every
// input, and times those that agree over each input. False when a matcher's answers differ.
bool MeasureSet(const RecordSet& set, const std::string& folder, const std::vector<Input>& inputs,
                std::vector<NamedMatcher>& matchers, int runs, std::vector<Row>& rows,
                SetNotes& notes) {
  // Reference answers are found once per input, before any matcher loads, and all matchers share
  // them.
  const Input check = CheckInput(folder, set);
  const ReferenceMatcher reference(set);
  std::vector<Expected> expected;
  for (const Input& input : inputs) expected.push_back(ReferenceAnswers(reference, input));
  const Expected checkExpected = ReferenceAnswers(reference, check);
  // This makes one row per input in input order, the order TimeInputs indexes them by.
  for (const Input& input : inputs)
    rows.push_back({set.name, input.kind, static_cast<double>(input.Size()) / 1e6, {}});
  bool answersAgree = true;
  std::vector<Matcher*> timed;
  std::vector<std::string> names;
  for (NamedMatcher& named : matchers) {
    const double before = ResidentBytes();
    const auto loadStart = std::chrono::steady_clock::now();
    // An empty string means the set was taken. Otherwise the string says why not, and the matcher
    // is neither checked nor timed.
    const std::string refused = named.matcher->Load(set, folder);
    const double loadMs = Seconds(std::chrono::steady_clock::now() - loadStart) * 1e3;
    if (!refused.empty()) {
      notes.excluded[named.name] = refused;
      std::printf("  %s cannot take this set: %s\n", named.name.c_str(), refused.c_str());
      continue;
    }
    // A negative count means the matcher keeps none, and resident growth over the load is used
    // instead. Memory freed earlier and reused shows up as little growth.
    const double own = named.matcher->MemoryBytes();
    notes.loads[named.name] = {loadMs, (own >= 0 ? own : ResidentBytes() - before) / 1e6};
    bool agree = AnswersAgree(set.name, named, check, checkExpected);
    for (size_t k = 0; k < inputs.size(); ++k)
      agree = AnswersAgree(set.name, named, inputs[k], expected[k]) && agree;
    if (agree) {
      timed.push_back(named.matcher.get());
      names.push_back(named.name);
    } else {
      answersAgree = false;
      notes.excluded[named.name] = "answers differ (see the MISMATCH lines)";
    }
  }
  // Timing starts only after every matcher has loaded the set, so all of them hold it in memory
  // while each one is timed.
  TimeInputs(timed, names, inputs, runs, rows);
  // Every matcher is unloaded here, before the next set is loaded into them.
  for (NamedMatcher& named : matchers) named.matcher->Unload();
  for (const Row& row : rows) {
    std::printf("  %-8s", row.input.c_str());
    for (const auto& [name, speed] : row.speed) std::printf("  %s %.1f", name.c_str(), speed);
    std::printf(" MB/s\n");
  }
  return answersAgree;
}

}  // namespace

// The exit status is 2 for bad arguments or a failed setup. It is 1 when answers disagree, or when
// Kestrelon was asked for but lacks a figure in some row, and 0 otherwise.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  if (options.list) {
    for (const ShapeInfo& shape : AllShapes())
      std::printf("%-19s %s\n", shape.name.c_str(), shape.description.c_str());
    return 0;
  }
  // Line buffering makes each progress line appear as soon as it is printed, even when stdout is a
  // pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // This only prints a note: the run goes on whatever the affinity, and a failed query prints
  // nothing.
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) != 1)
    std::printf("note: not pinned to one core (%d allowed); run under taskset -c 12\n",
                CPU_COUNT(&cpus));

  std::vector<NamedMatcher> matchers;
  // A matcher that cannot be opened is left out and the rest are measured. The order of --matcher
  // is kept, and the table's columns follow it.
  for (const std::string& name : options.matchers) {
    NamedMatcher named = OpenMatcher(name, options);
    if (named.matcher == nullptr) {
      std::printf("%s: %s; measuring the rest\n", name.c_str(), named.missing.c_str());
      continue;
    }
    std::printf("%s: %s\n", name.c_str(), named.matcher->Version().c_str());
    matchers.push_back(std::move(named));
  }
  // Only the first opened matcher is checked, so this note also appears when kestrelon is listed
  // after a peer.
  if (matchers.empty() || matchers.front().name != "kestrelon")
    std::printf("note: without kestrelon there are no ratios\n");

  // The folder is declared in main's scope, so it lives until main returns, after the report, and
  // is removed then if it was made here.
  const ScratchFolder scratch(options.scratch);
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "cannot make a scratch folder in %s\n", BENCH_SCRATCH);
    return 2;
  }
  // From here on every file goes under the folder in use. create_directories makes a given folder
  // that does not exist yet and does nothing for one that does.
  options.scratch = scratch.Path();
  fs::create_directories(options.scratch);
  const RealFiles real = ChooseRealFiles(options.realBytes, options.realBytes);
  // At least 1 MiB (1,048,576 bytes) of other executables must remain to cut records from.
  if (real.scanned.paths.empty() || real.source.size() < (1u << 20)) {
    std::fprintf(stderr, "too few executables of 512 KiB to 6 MiB in /usr/bin and /usr/lib\n");
    return 2;
  }
  const Input random = RandomInput(options.scratch, options.randomBytes, 4);
  std::printf("real files: %zu scanned (%.1f MB), records cut from %.1f MB of others\n",
              real.scanned.paths.size(), static_cast<double>(real.scanned.Size()) / 1e6,
              static_cast<double>(real.source.size()) / 1e6);
  for (size_t i = 0; i < real.scanned.paths.size(); ++i)
    std::printf("  %s (%zu bytes)\n", real.scanned.paths[i].c_str(), real.scanned.bytes[i].size());
  // MakeRecordSet replaces records until none occurs in these real and random bytes, so the
  // reference finds no record in those inputs.
  ScannedBytes scanned = real.scanned.bytes;
  scanned.insert(scanned.end(), random.bytes.begin(), random.bytes.end());

  bool answersAgree = true;
  std::vector<Row> rows;
  std::map<std::string, SetNotes> notes;
  // Each shape gets its own folder under the scratch folder, and its crafted input is made there
  // against that set's records.
  for (const std::string& shape : options.shapes) {
    const RecordSet set = MakeRecordSet(shape, real.source, scanned, options.records);
    const std::string folder = options.scratch + "/" + shape;
    fs::create_directories(folder);
    std::vector<Input> inputs;
    for (const std::string& kind : options.inputs) {
      if (kind == "real")
        inputs.push_back(real.scanned);
      else if (kind == "random")
        inputs.push_back(random);
      else if (kind == "crafted")
        inputs.push_back(CraftedInput(folder, set, options.craftedBytes, 2));
    }
    std::printf("%s: %zu records\n", shape.c_str(), set.records.size());
    std::vector<Row> setRows;
    // MeasureSet is called before the && so that every later set is still measured after a
    // mismatch. notes[shape] creates the set's entry.
    answersAgree = MeasureSet(set, folder, inputs, matchers, options.runs, setRows, notes[shape]) &&
                   answersAgree;
    rows.insert(rows.end(), setRows.begin(), setRows.end());
  }

  std::vector<std::string> names;
  for (const NamedMatcher& named : matchers) names.push_back(named.name);
  // targetsMet affects only the summary line. The exit status depends on the answers and on
  // Kestrelon being measured.
  const bool targetsMet = PrintTable(rows, names, options.runs);
  PrintNotes(notes);
  // The targets are Kestrelon's: a row it has no figure for (its library would not load or take
  // the set) meets none of them, and fails the run like a wrong answer.
  const bool asked = std::find(names.begin(), names.end(), "kestrelon") != names.end();
  // When kestrelon was not asked for, measured is true. Otherwise every row, of every set and
  // input, needs a kestrelon figure.
  const bool measured = !asked || std::all_of(rows.begin(), rows.end(), [](const Row& row) {
    return row.speed.count("kestrelon") != 0;
  });
  std::printf("\nanswers: %s; targets: %s\n", answersAgree ? "all agree" : "MISMATCH",
              !measured    ? "Kestrelon not measured"
              : targetsMet ? "all met"
                           : "some missed");
  return answersAgree && measured ? 0 : 1;
}
