// Member-by-member extraction as the archive scan does it: one listing call, then one call per
// member by directory index, each member deleted before the next. With the archive kept open
// between calls the cost per member stays flat; read afresh per call it grows with the archive.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/include/kestrelon/unzip.h"
#include "tests/unzip/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string>& Listed() {
  static std::vector<std::string> names;
  return names;
}

void OnList(const UnzipMember* member) { Listed().emplace_back(member->Name); }

const std::string& Scratch() {
  static const std::string folder = [] {
    const std::string path =
        fs::temp_directory_path() / ("kestrelon-unzip-bench-" + std::to_string(getpid()));
    fs::create_directories(path + "/out");
    return path;
  }();
  return folder;
}

std::string ArchiveOf(int members) {
  const std::string path = Scratch() + "/m" + std::to_string(members) + ".zip";
  if (fs::exists(path)) return path;
  std::vector<kestrelon::testing::ZipMember> list;
  for (int i = 0; i < members; ++i)
    list.push_back(
        {.name = "dir/member" + std::to_string(i) + ".exe", .data = std::string(512, 'm')});
  kestrelon::testing::WriteZip(path, list);
  return path;
}

void ExtractEveryMember(benchmark::State& state, bool keepOpen) {
  const int members = static_cast<int>(state.range(0));
  const std::string archive = ArchiveOf(members);
  const std::string out = Scratch() + "/out/";
  UnzipCallbacks callbacks{};
  callbacks.List = &OnList;
  for (auto _ : state) {
    Listed().clear();
    UnzipOptions options{};
    options.ArchivePath = archive.c_str();
    options.TargetFolder = out.c_str();
    options.ListArchive = 1;
    options.MemberIndex = -1;
    options.KeepArchiveOpen = keepOpen ? 1 : 0;
    Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    options.ListArchive = 0;
    for (size_t i = 0; i < Listed().size(); ++i) {
      const char* name = Listed()[i].c_str();
      options.MemberIndex = static_cast<int64_t>(i);
      Wiz_SingleEntryUnzip(1, &name, 0, nullptr, &options, &callbacks);
      fs::remove(out + fs::path(Listed()[i]).filename().string());
    }
    UnzipOptions release{};
    release.MemberIndex = -1;
    Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &release, &callbacks);
  }
  state.SetItemsProcessed(state.iterations() * members);
}

void BM_ExtractKeptOpen(benchmark::State& state) { ExtractEveryMember(state, true); }
void BM_ExtractReadAfresh(benchmark::State& state) { ExtractEveryMember(state, false); }

BENCHMARK(BM_ExtractKeptOpen)->Arg(150)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractReadAfresh)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Scratch());
  return 0;
}
