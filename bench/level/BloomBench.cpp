// The cost of the post effects on the demo level: "level1" loaded from the
// built game directory as the game loads it, started, the player's car a
// driven vehicle and the chase camera behind it, drawn by the renderer on the
// OpenGL device at 1024x768 (SDL offscreen, Mesa's software rasteriser) with
// the demo configuration ("config.cfg"). Frames with bloom and motion blur on
// are timed beside frames with them off in the same iterations; the argument
// is 0 for the car standing at the start and 1 for the car driving off at
// full throttle. speed_ratio is the motion blur's mean speed ratio: a car at
// rest on its springs keeps a trace of speed, so standing runs the motion
// blur too, at a ratio near 0. Prints frames per second of both and their
// ratio; the target is bloom taking at most 25 % of a frame (fps_on/off at
// least 0.75). A frame is the game's: the physics step, the level's update
// (which submits the scene) and the drawing; update_ms shows the first two
// alone. The process's processor time (the rasteriser's threads included)
// gives the same comparison less affected by other load.
#include <benchmark/benchmark.h>

#include "DemoLevelGL.h"
#include "Render/PBloom.h"
#include "engine/PConfig.h"

namespace {

// Frames of each kind per iteration.
constexpr int kFrames = 10;

void BloomFrames(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  {
    DemoLevel level;
    if (!level.Open(state)) {
      return;
    }
    const int bloom = g_Settings.bloom;
    double update = 0;
    level.Settle(moving, &update);
    const auto frames = [&](int on, double* wall, double* cpu, double* speedRatio) {
      g_Settings.bloom = on;
      DemoLevel::Finish();
      const double wallStart = WallSeconds();
      const double cpuStart = ProcessCpuSeconds();
      for (int i = 0; i < kFrames; ++i) {
        level.Frame(&update);
        *speedRatio += CPBloom::GetSpeedRatio();
      }
      DemoLevel::Finish();
      *wall += WallSeconds() - wallStart;
      *cpu += ProcessCpuSeconds() - cpuStart;
    };
    double offWall = 0, offCpu = 0, onWall = 0, onCpu = 0, speedRatio = 0;
    update = 0;
    for (auto _ : state) {
      frames(0, &offWall, &offCpu, &speedRatio);
      frames(bloom, &onWall, &onCpu, &speedRatio);
    }
    const double count = double(state.iterations()) * kFrames;
    state.counters["fps_bloom_off"] = count / offWall;
    state.counters["fps_bloom_on"] = count / onWall;
    state.counters["fps_on/off"] = offWall / onWall;
    state.counters["cpu_ms_off"] = offCpu / count * 1e3;
    state.counters["cpu_ms_on"] = onCpu / count * 1e3;
    state.counters["cpu_on/off"] = onCpu / offCpu;
    state.counters["update_ms"] = update / (2 * count) * 1e3;
    state.counters["speed_ratio"] = speedRatio / (2 * count);
  }
}
BENCHMARK(BloomFrames)
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
