// The cost of looking up a name that a folder did not hold a moment ago, as
// a script's open of a new file in "ScriptData" does, beside the least such
// a lookup must do. The folder holds N files (1 000, about the bound of a
// script data folder, and 6 000) and changes before every lookup (one of
// its files is renamed), so no listing read before can answer for it.
//
// The figure is ConfineGamePath of the new name for writing. The reference,
// in the same iterations, is one plain pass over the folder's entries with
// readdir, each name compared with the new one ignoring case: what any
// lookup that matches names ignoring case must do once the folder changed.
// The ratio figure/reference is near 1 when a new name costs one such pass.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SideBySide.h"
#include "ThreadClock.h"
#include "platform/PathResolver.h"

namespace {

namespace fs = std::filesystem;

// A game folder of the run's own, the current directory while it lives,
// whose "ScriptData" holds `files` files.
class ScriptDataFolder {
 public:
  explicit ScriptDataFolder(int files)
      : m_previous(fs::current_path()),
        m_root(fs::temp_directory_path() / ("mud_path_lookup_" + std::to_string(getpid()))) {
    fs::remove_all(m_root);
    fs::create_directories(m_root / "ScriptData");
    for (int i = 0; i < files; ++i) {
      std::ofstream(m_root / "ScriptData" / ("note" + std::to_string(i) + ".txt")) << i;
    }
    fs::current_path(m_root);
  }
  ~ScriptDataFolder() {
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_root, ignored);
  }
  ScriptDataFolder(const ScriptDataFolder&) = delete;
  ScriptDataFolder& operator=(const ScriptDataFolder&) = delete;

 private:
  fs::path m_previous;
  fs::path m_root;
};

bool PlainLookup(const char* folder, const std::string& name) {
  DIR* dir = opendir(folder);
  if (!dir) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    found = found || strcasecmp(entry->d_name, name.c_str()) == 0;
  }
  closedir(dir);
  return found;
}

void BM_NewNameInAChangedFolder(benchmark::State& state) {
  const ScriptDataFolder folder(int(state.range(0)));
  SideBySide timing;
  int round = 0;
  for (auto _ : state) {
    // The folder changes: no earlier listing answers for it.
    const std::string from = "ScriptData/note" + std::to_string(round % 2) + ".txt";
    const std::string to = "ScriptData/note" + std::to_string((round + 1) % 2) + ".txt";
    std::rename(from.c_str(), to.c_str());
    const std::string name = "New" + std::to_string(round++) + ".txt";

    const double start = ThreadCpuMicroseconds();
    const ConfinedPath confined = ConfineGamePath("ScriptData\\" + name, PathUse::kWrite);
    const double figure = ThreadCpuMicroseconds() - start;
    benchmark::DoNotOptimize(confined.found);

    const double referenceStart = ThreadCpuMicroseconds();
    benchmark::DoNotOptimize(PlainLookup("ScriptData", name));
    timing.Add(state, figure, ThreadCpuMicroseconds() - referenceStart);
  }
  state.counters["files"] = double(state.range(0));
  timing.Report(state, "lookup", "one_pass");
}

}  // namespace

BENCHMARK(BM_NewNameInAChangedFolder)->Arg(1000)->Arg(6000)->UseManualTime();

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "new name lookup/one pass");
}
