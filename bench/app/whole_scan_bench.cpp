// The whole scan without windows: walk, dispatch, engine and report writers over a folder tree,
// with a view that does nothing, timed against the engine's own work on the same files.
//
//   whole_scan_bench [--files N] [--folders M] [--tree DIR] [--all-files] [--no-unarchiver]
//                    [--rounds R] [--patterns KESTRELON.DAT]
//
// Without --tree a tree of N files in M folders with mixed sizes and extensions is generated
// (and kept for later runs) under the build folder. --all-files scans "*.*" instead of the 27
// default patterns. --no-unarchiver switches the ZIP branch off, so that both sides do the same
// work on archives (the archive scan otherwise extracts and scans every member, which the
// engine figure does not include). Each figure is the best of R rounds over a warm page cache.
// The walk-and-probe figure is what the pipeline must do beside the engine, however lean: read
// every folder, match every name, open every file once more; with the engine's time it makes
// the floor of the ratio.
// --patterns scans with another pattern file than the build's default one; a file that cannot
// be copied, or that loads no signature, ends the benchmark with an error before any figure.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Engine/include/kestrelon/kestrelon.h"
#include "app/core/archive_scan.h"
#include "app/core/engine.h"
#include "app/core/file_patterns.h"
#include "app/core/file_types.h"
#include "app/core/folder_listing.h"
#include "app/core/program_state.h"
#include "app/core/scan_run.h"
#include "app/core/scan_services.h"
#include "app/core/settings_store.h"
#include "bench_support.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;
using namespace kestrelon;

namespace {

// Taken at once: the engine's start makes the program folder the current one.
std::string AbsoluteOrEmpty(const std::string& path) {
  return path.empty() ? path : fs::absolute(path).string();
}

struct Options {
  explicit Options(const bench::BenchArguments& args)
      : files(args.Number("--files", 50'000, 0)),
        folders(args.Number("--folders", 2'000, 1)),
        tree(AbsoluteOrEmpty(args.Text("--tree", ""))),
        patterns(args.Text("--patterns", bench::DefaultPatternFile())),
        allFiles(args.Flag("--all-files")),
        unarchiver(!args.Flag("--no-unarchiver")),
        rounds(args.Number("--rounds", 3, 1)) {}
  int files;
  int folders;
  std::string tree;
  std::string patterns;
  bool allFiles;
  bool unarchiver;
  int rounds;
};

// Mostly small files, some medium, a few large: roughly what a program folder holds.
std::size_t PickSize(std::mt19937& random) {
  const auto roll = random() % 1000;
  if (roll < 700) return 512 + random() % (8 * 1024);
  if (roll < 980) return 8 * 1024 + random() % (56 * 1024);
  if (roll < 998) return 64 * 1024 + random() % (448 * 1024);
  return 1024 * 1024 + random() % (3 * 1024 * 1024);
}

void WriteBytes(const std::string& path, std::size_t size, std::mt19937& random) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; i += 4) {
    const auto word = static_cast<uint32_t>(random());
    std::memcpy(content.data() + i, &word, std::min<std::size_t>(4, size - i));
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(size)) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

std::string GenerateTree(const Options& options) {
  const std::string root = std::string(BENCH_SCRATCH) + "/tree-" + std::to_string(options.files) +
                           "-" + std::to_string(options.folders) + "/";
  const std::string done = root + ".complete";
  if (fs::exists(done)) return root;
  fs::remove_all(root);
  std::printf("generating %d files in %d folders under %s\n", options.files, options.folders,
              root.c_str());
  static const char* extensions[] = {".exe", ".dll", ".doc", ".txt", ".html", ".ini",
                                     ".dat", ".sys", ".png", ".js",  ".cfg",  ".bin"};
  std::mt19937 random(20261216);
  std::vector<std::string> folders;
  for (int i = 0; i < options.folders; ++i) {
    // A few levels deep: each folder hangs below one of the earlier ones.
    const std::string parent = i == 0 ? root : folders[random() % folders.size()];
    folders.push_back(parent + "d" + std::to_string(i) + "/");
    fs::create_directories(folders.back());
  }
  for (int i = 0; i < options.files; ++i) {
    const std::string& folder = folders[random() % folders.size()];
    const char* extension = extensions[random() % std::size(extensions)];
    WriteBytes(folder + "f" + std::to_string(i) + extension, PickSize(random), random);
  }
  WriteBytes(done, 0, random);
  return root;
}

// The files the pipeline scans, in no particular order, with their total size.
struct FileSet {
  std::vector<std::string> paths;
  uint64_t bytes = 0;
};

// Every file the pipeline scans below the listed folder, once for each pattern it matches, as
// the walk reads the tree: each folder listed once, through its parent's descriptor.
template <typename Visit>
void ForEachScannedFile(FolderListing& listing, const ScanPatternSet& patterns, dev_t device,
                        const Visit& visit) {
  for (auto& entry : listing.entries) {
    if (entry.kind == EntryKind::RegularFile) {
      patterns.ForEachMatch(entry.name, [&](uint32_t) { visit(listing, entry); });
    } else if (entry.kind == EntryKind::Folder && entry.identity.device == device) {
      auto sub = ListFolderAt(listing, entry.name, listing.folder + entry.name + "/");
      if (sub) ForEachScannedFile(*sub, patterns, device, visit);
    }
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int rounds, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(work));
  return best;
}

void Print(const char* what, double seconds, const FileSet& set) {
  std::printf("%-26s %8.3f s  %10.0f files/s  %9.1f MB/s\n", what, seconds,
              static_cast<double>(set.paths.size()) / seconds,
              static_cast<double>(set.bytes) / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options(bench::BenchArguments(argc, argv));
  // Without patterns the figures would time a scan that matches nothing.
  if (!bench::PrepareProgramFolder("program", options.patterns)) return 1;
  DefaultSettings();
  if (options.allFiles)
    UseAllFilesPattern();
  else
    UseDefaultPatterns();
  if (!InitEngine()) return 1;
  Services().archive = &ZipArchiveScanner();

  // The engine's own work on the same files: the kind probe and the scan of each (of each but
  // the archives, when the pipeline skips them).
  void* library = dlopen((ProgramFolder() + files::EngineLibrary).c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto fileType = reinterpret_cast<KestrelonPathFn>(dlsym(library, "Kestrelon_File_Type"));
  auto scanFile = reinterpret_cast<KestrelonPathFn>(dlsym(library, "Kestrelon_Scan_File"));
  auto patternCount =
      reinterpret_cast<KestrelonQueryFn>(dlsym(library, "Kestrelon_Pattern_Anzahl"));
  if (!fileType || !scanFile || !patternCount) return 1;
  if (patternCount() <= 0) {
    std::fprintf(stderr, "whole_scan_bench: no pattern loaded from %s\n", options.patterns.c_str());
    return 1;
  }

  const std::string root =
      AddBackslash(options.tree.empty() ? GenerateTree(options) : options.tree);
  State().settings.ScanAllFixedDrives = False16;
  State().settings.UseUnarchiver = options.unarchiver ? True16 : False16;
  State().customScanPath = root;

  struct stat rootStat {};
  if (stat(root.c_str(), &rootStat) != 0) {
    std::perror(root.c_str());
    return 1;
  }
  const ScanPatternSet patterns(State().scanPatterns.patterns);
  const auto walk = [&](const auto& visit) {
    if (auto listing = ListFolder(root, LinkPolicy::Follow))
      ForEachScannedFile(*listing, patterns, rootStat.st_dev, visit);
  };
  FileSet set;
  walk([&](const FolderListing& listing, FolderEntry& entry) {
    set.paths.push_back(listing.folder + entry.name);
    set.bytes += EntrySize(listing, entry);
  });

  long found = 0;
  auto engineOnly = [&] {
    for (const auto& path : set.paths) {
      if (fileType(path.c_str()) == FileKindZip && !options.unarchiver) continue;
      found += scanFile(path.c_str()) != 0;
    }
  };
  // What the pipeline cannot do without, beside the engine: every folder read once, every name
  // matched against the patterns, and every file to scan opened once (by its folder's
  // descriptor, checked, and handed to the engine as that open file, which then opens nothing).
  auto walkAndProbe = [&] {
    walk([](FolderListing& listing, FolderEntry& entry) {
      static_cast<void>(OpenEntry(listing, entry));
    });
  };
  auto pipeline = [&] {
    ResetScanCounters();
    StartScanReports();
    ScanAllTargets();
    FinishScanReports();
  };

  std::printf("tree %s: %zu scans of %.1f MB with %zu file pattern(s) and %d signatures\n",
              root.c_str(), set.paths.size(), static_cast<double>(set.bytes) / 1e6,
              State().scanPatterns.patterns.size(), patternCount());
  engineOnly();  // warms the page cache
  const double engine = Best(options.rounds, engineOnly);
  const double floor = Best(options.rounds, walkAndProbe);
  const double whole = Best(options.rounds, pipeline);
  Print("engine (type + scan)", engine, set);
  Print("walk and one probe a file", floor, set);
  Print("whole scan pipeline", whole, set);
  std::printf("pipeline / engine          %8.2f (target at most 1.10)\n", whole / engine);
  std::printf("floor: (engine + walk and probe) / engine %8.2f\n", (engine + floor) / engine);
  std::printf(
      "pipeline counted %d files (archive members included), %d archives, %d folders, "
      "%d infections\n",
      State().counters.FileCount, State().counters.ArchiveCount, State().counters.FolderCount,
      State().counters.InfectionCount);
  dlclose(library);
  return State().counters.FileCount >= static_cast<int32_t>(set.paths.size()) ? 0 : 2;
}
