// The level load's cost per active prop: a level of N lamp posts (each one's
// smoke is a particle system, so its activation adds a task to the kernel)
// and the player's car, loaded and started as "InitLevel" and "StartLevel"
// do, on the null device, for N = 1 000, 4 000 and 16 000; then deleted.
// The levels are written with the level writer into a game directory of
// their own, whose other files are the demo's, linked.
//
// The time per prop is the load's processor time (this thread's, so other
// load on the machine counts in neither figure) less that of the same level
// without props, divided by N. The reference, in the same iterations, is the
// time per prop of the level with 1 000 props: the ratio per prop / reference
// per prop stays near 1 while the load is linear in the props, and grows
// with N when it is not. The level's deletion is printed per prop in the
// same way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoLevelScene.h"
#include "ThreadClock.h"
#include "levelgen/LevelWriter.h"
#include "support/BuildPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReferenceProps = 1000;
// Lamp posts stand this many metres apart, in rows along +x.
constexpr float kSpacing = 4;

std::string LevelName(int props) {
  return "props" + std::to_string(props);
}

levelgen::ObjectRecord Record(const std::string& name, float x, float y) {
  levelgen::ObjectRecord record;
  record.name = name;
  record.position[0] = x;
  record.position[1] = y;
  return record;
}

void WriteLevel(const fs::path& folder, int props) {
  levelgen::LevelFile level;
  level.lightCount = 1;
  level.objects.push_back(Record("player", 0, 0));
  const int perRow = int(std::ceil(std::sqrt(double(props))));
  for (int i = 0; i < props; ++i) {
    const float x = float(i % perRow - perRow / 2) * kSpacing;
    const float y = float(i / perRow) * kSpacing + 10;
    level.objects.push_back(Record("lamppost" + std::to_string(i + 1), x, y));
  }
  const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
  std::ofstream(folder / (LevelName(props) + ".lvl"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A game directory made for the run: the demo's "config.cfg" and data folders
// copied (the game refuses to read through links that lead out of its
// directory), and a "Levels" folder of its own holding the prop levels.
class PropLevelsDir {
 public:
  PropLevelsDir()
      : m_root(fs::temp_directory_path() / ("mud_prop_levels_" + std::to_string(getpid()))) {
    const fs::path game = BuiltGameDir();
    fs::remove_all(m_root);
    fs::create_directories(m_root / "Data" / "Levels");
    fs::copy(game / "config.cfg", m_root / "config.cfg");
    for (const fs::directory_entry& entry : fs::directory_iterator(game / "Data")) {
      if (entry.path().filename() != "Levels") {
        fs::copy(entry.path(), m_root / "Data" / entry.path().filename(),
                 fs::copy_options::recursive);
      }
    }
    for (const int props : {0, kReferenceProps, 4000, 16000}) {
      WriteLevel(m_root / "Data" / "Levels", props);
    }
  }
  ~PropLevelsDir() {
    std::error_code ignored;
    fs::current_path(BuiltGameDir(), ignored);
    fs::remove_all(m_root, ignored);
  }
  PropLevelsDir(const PropLevelsDir&) = delete;
  PropLevelsDir& operator=(const PropLevelsDir&) = delete;

  const fs::path& Root() const { return m_root; }

 private:
  fs::path m_root;
};

struct LoadTimes {
  double loadUs = 0;
  double unloadUs = 0;
  bool loaded = false;
};

// Loads and starts the level on fresh services, then deletes it.
LoadTimes LoadLevel(const PropLevelsDir& dir, int props) {
  LoadTimes times;
  DemoLevelScene scene(dir.Root());
  if (!scene.Ready()) {
    return times;
  }
  const double start = ThreadCpuMicroseconds();
  CPLevel* level = scene.LoadAndStart(LevelName(props));
  times.loadUs = ThreadCpuMicroseconds() - start;
  times.loaded = level && level->GetPlayerObject();
  const double unloadStart = ThreadCpuMicroseconds();
  CPLevel::Destroy();
  FlushDeferredDeletes();
  times.unloadUs = ThreadCpuMicroseconds() - unloadStart;
  return times;
}

void BM_LoadLevelWithActiveProps(benchmark::State& state) {
  const int props = int(state.range(0));
  const PropLevelsDir dir;
  double loadUs = 0, unloadUs = 0, emptyUs = 0, emptyUnloadUs = 0, referenceUs = 0;
  // Untimed: the files come into the page cache and the heap grows to the
  // largest level's size, so neither favours the loads that follow.
  LoadLevel(dir, props);
  for (auto _ : state) {
    const LoadTimes empty = LoadLevel(dir, 0);
    const LoadTimes reference = LoadLevel(dir, kReferenceProps);
    const LoadTimes measured = LoadLevel(dir, props);
    if (!empty.loaded || !reference.loaded || !measured.loaded) {
      state.SkipWithError("a prop level did not load with its player car");
      return;
    }
    emptyUs += empty.loadUs;
    emptyUnloadUs += empty.unloadUs;
    referenceUs += reference.loadUs;
    loadUs += measured.loadUs;
    unloadUs += measured.unloadUs;
  }
  const double n = double(state.iterations());
  const double perProp = (loadUs - emptyUs) / n / props;
  const double referencePerProp = (referenceUs - emptyUs) / n / kReferenceProps;
  state.counters["props"] = props;
  state.counters["load_ms"] = loadUs / n / 1000;
  state.counters["empty_load_ms"] = emptyUs / n / 1000;
  state.counters["us_per_prop"] = perProp;
  state.counters["ref_us_per_prop"] = referencePerProp;
  state.counters["per_prop/ref"] = perProp / referencePerProp;
  state.counters["unload_us_per_prop"] = (unloadUs - emptyUnloadUs) / n / props;
}

struct FrameTimes {
  double physicsUs = 0;
  double passUs = 0;
};

// Passes of `frameSeconds` each: the physics world's update alone (its fixed
// steps and the pose copy) and the whole pass.
FrameTimes RunFrames(DemoLevelScene& scene, float frameSeconds, int frames) {
  FrameTimes times;
  for (int i = 0; i < frames; ++i) {
    scene.StartPass(frameSeconds);
    const double start = ThreadCpuMicroseconds();
    scene.UpdatePhysics();
    times.physicsUs += ThreadCpuMicroseconds() - start;
    scene.UpdateLevel();
    scene.UpdateParticles();
    scene.RenderFrame();
    times.passUs += ThreadCpuMicroseconds() - start;
    scene.EndPass();
  }
  return times;
}

constexpr int kFramesTimed = 30;
constexpr float kQuickFrame = 1.0f / 60;
// Fed twice, a frame of a tenth of a second runs 30 fixed steps, six times
// as many as a quick one.
constexpr float kSlowFrame = 0.1f;

// A level's quick and slow frames, after two seconds of quick ones in which
// the car settles.
std::pair<FrameTimes, FrameTimes> LevelFrames(const PropLevelsDir& dir, int props) {
  DemoLevelScene scene(dir.Root());
  if (!scene.Ready() || !scene.LoadAndStart(LevelName(props))) {
    return {};
  }
  RunFrames(scene, kQuickFrame, 120);
  const FrameTimes quick = RunFrames(scene, kQuickFrame, kFramesTimed);
  const FrameTimes slow = RunFrames(scene, kSlowFrame, kFramesTimed);
  return {quick, slow};
}

// The running level's cost per prop and frame: N lamp posts, which stand
// still, at 60 frames a second and at 10, less the same frames of the level
// without props. The figure is a slow frame's physics per prop beside a
// quick frame's ("physics slow/quick"): near 1 while a step costs a still
// prop nothing, 6 when each step pays for every prop.
void BM_FramesWithActiveProps(benchmark::State& state) {
  const int props = int(state.range(0));
  const PropLevelsDir dir;
  FrameTimes quick, slow, emptyQuick, emptySlow;
  for (auto _ : state) {
    const auto [emptyQ, emptyS] = LevelFrames(dir, 0);
    const auto [q, s] = LevelFrames(dir, props);
    if (q.passUs == 0 || emptyQ.passUs == 0) {
      state.SkipWithError("a prop level did not load");
      return;
    }
    for (auto [sum, add] :
         {std::pair{&quick, q}, {&slow, s}, {&emptyQuick, emptyQ}, {&emptySlow, emptyS}}) {
      sum->physicsUs += add.physicsUs;
      sum->passUs += add.passUs;
    }
  }
  const double perFrame = double(state.iterations()) * kFramesTimed * props;
  const auto perProp = [&](double all, double empty) { return (all - empty) / perFrame; };
  const double physicsQuick = perProp(quick.physicsUs, emptyQuick.physicsUs);
  const double physicsSlow = perProp(slow.physicsUs, emptySlow.physicsUs);
  state.counters["props"] = props;
  state.counters["physics_quick_us_per_prop"] = physicsQuick;
  state.counters["physics_slow_us_per_prop"] = physicsSlow;
  state.counters["physics slow/quick"] = physicsSlow / physicsQuick;
  state.counters["pass_quick_us_per_prop"] = perProp(quick.passUs, emptyQuick.passUs);
  state.counters["pass_slow_us_per_prop"] = perProp(slow.passUs, emptySlow.passUs);
}

}  // namespace

BENCHMARK(BM_FramesWithActiveProps)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK(BM_LoadLevelWithActiveProps)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
