// Levels of N lamp posts (each one's smoke is a particle system, so its
// activation adds a task to the kernel) and the player's car, loaded and
// started as "InitLevel" and "StartLevel" do, on the null device, for
// N = 1 000, 4 000 and 16 000, run and deleted. The levels are written with
// the level writer into a game directory of their own, whose other files are
// the demo's, copied. Every time is this thread's processor time, so other
// load on the machine counts in none.
//
// The load's time per prop is its time less that of the same level without
// props, divided by N, beside the same for the level of 1 000 props
// ("per_prop/ref", near 1 while the load is linear in the props). The
// deletion's time per prop, found the same way, stands beside the removal
// per body of the same bodies from a bare Bullet world ("ratio", the same at
// every N while the deletion is linear in the props).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "levelgen/LevelWriter.h"
#include "support/BuildPaths.h"
#include "support/BulletReferenceBodies.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReferenceProps = 1000;
constexpr int kMostProps = 16000;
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

// Where the level of `props` lamp posts stands each one, in rows.
std::vector<PVector3> PropPositions(int props) {
  std::vector<PVector3> positions;
  const int perRow = int(std::ceil(std::sqrt(double(props))));
  for (int i = 0; i < props; ++i) {
    positions.emplace_back(float(i % perRow - perRow / 2) * kSpacing,
                           float(i / perRow) * kSpacing + 10, 0.0f);
  }
  return positions;
}

void WriteLevel(const fs::path& folder, int props) {
  levelgen::LevelFile level;
  level.lightCount = 1;
  level.objects.push_back(Record("player", 0, 0));
  int number = 0;
  for (const PVector3& p : PropPositions(props)) {
    level.objects.push_back(Record("lamppost" + std::to_string(++number), p.x, p.y));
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
    for (const int props : {0, kReferenceProps, 4000, kMostProps}) {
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
  double loadUs = 0, emptyUs = 0, referenceUs = 0;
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
    referenceUs += reference.loadUs;
    loadUs += measured.loadUs;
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
}

// The lamp post's body: a capsule of this radius and height.
constexpr float kPostRadius = 0.1f;
constexpr float kPostHeight = 4;

// The level's deletion per prop (less that of the level without props)
// beside the removal per body of the props' bodies from a bare Bullet world
// ("unload/bullet"): the same at every N while the unload is linear in the
// props.
void BM_UnloadLevelWithActiveProps(benchmark::State& state) {
  const int props = int(state.range(0));
  const PropLevelsDir dir;
  const std::vector<PVector3> positions = PropPositions(props);
  LoadLevel(dir, props);
  SideBySide sides;
  for (auto _ : state) {
    const LoadTimes empty = LoadLevel(dir, 0);
    const LoadTimes measured = LoadLevel(dir, props);
    if (!empty.loaded || !measured.loaded) {
      state.SkipWithError("a prop level did not load with its player car");
      return;
    }
    const auto bodies = CreateBulletReferenceStaticBodies(positions, kPostRadius, kPostHeight);
    const double start = ThreadCpuMicroseconds();
    bodies->RemoveAll();
    const double bulletUs = ThreadCpuMicroseconds() - start;
    sides.Add(state, (measured.unloadUs - empty.unloadUs) / props, bulletUs / props);
  }
  state.counters["props"] = props;
  sides.Report(state, "unload_per_prop", "bullet_per_body");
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

// The running level's physics with N lamp posts, which stand still, beside
// the same frames of the level without props, at 60 frames a second and at
// 10 (six times the fixed steps a frame): each a ratio of two times, so it
// cannot go negative, near 1 while a step costs a still prop nothing and
// growing with N when each step pays for every prop. The whole pass's cost
// per prop is printed beside.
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
  const double frames = double(state.iterations()) * kFramesTimed;
  const auto perProp = [&](double all, double empty) { return (all - empty) / frames / props; };
  state.counters["props"] = props;
  state.counters["physics_quick_us"] = quick.physicsUs / frames;
  state.counters["physics_quick_empty_us"] = emptyQuick.physicsUs / frames;
  state.counters["physics_quick props/empty"] = quick.physicsUs / emptyQuick.physicsUs;
  state.counters["physics_slow_us"] = slow.physicsUs / frames;
  state.counters["physics_slow_empty_us"] = emptySlow.physicsUs / frames;
  state.counters["physics_slow props/empty"] = slow.physicsUs / emptySlow.physicsUs;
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

BENCHMARK(BM_UnloadLevelWithActiveProps)
    ->Arg(kReferenceProps)
    ->Arg(4000)
    ->Arg(kMostProps)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3);
