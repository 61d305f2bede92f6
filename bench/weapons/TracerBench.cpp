// One frame of 200 live tracers on the demo level (each moved, its segment
// tested against the level and its streak submitted for drawing) beside 200
// bare ray casts of the same segments against the level's tree, in the same
// run; the last line prints their ratio (the goal is 3 or less). The tracers
// fly down the road from spread points of the 150 metres ahead of the
// player's car, as a car's burst would, on the null device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "level/DemoLevelScene.h"
#include "platform/Random.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PLevelBranch.h"

namespace {

constexpr int kTracers = 200;
constexpr float kSpeed = 150;

double g_ratio = 0;

float Random01() {
  return float(Rand()) / float(kRandMax);
}

void BM_TracersBesideBareRayCasts(benchmark::State& state) {
  DemoLevelScene scene;
  CPWeaponsSystem weapons;
  const std::string lines = "bullet trasser player;" + std::to_string(int(kSpeed)) +
                            ";4;0.05;tracer.tga;particle_add.fx;25;sparks;60;none\n";
  weapons.LoadPrototypes(lines.data(), lines.size(), "bench");
  CPLevel* level = scene.Ready() ? scene.LoadAndStart() : nullptr;
  if (!level || !level->GetTree() || !level->GetPlayerObject()) {
    state.SkipWithError("the demo level did not load");
    return;
  }
  // A second for the car to settle and the camera to find it.
  for (int i = 0; i < 60; ++i) {
    scene.Pass();
  }
  SRand(5);
  const PVector3 car = level->GetPlayerObject()->GetPosition();
  std::vector<PVector3> starts(kTracers);
  std::vector<PVector3> directions(kTracers);
  for (int i = 0; i < kTracers; ++i) {
    starts[size_t(i)] = car + PVector3(150 * Random01(), 6 * Random01() - 3, 0.5f + Random01());
    directions[size_t(i)] = Vec3Normalize(PVector3(1, 0.2f * Random01() - 0.1f, 0));
  }
  const float step = kSpeed * DemoLevelScene::kFrameSeconds;

  double tracerMicros = 0;
  double rayMicros = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTracers; ++i) {
      weapons.CreateShot("bullet", starts[size_t(i)], directions[size_t(i)], -1, {}, 0);
    }
    scene.StartPass();
    const double t0 = ThreadCpuMicroseconds();
    weapons.Update();
    const double t1 = ThreadCpuMicroseconds();
    int hits = 0;
    for (int i = 0; i < kTracers; ++i) {
      CPRay ray;
      ray.origin = starts[size_t(i)];
      ray.direction = directions[size_t(i)];
      ray.length = step;
      hits += level->GetTree()->RayTest(ray) ? 1 : 0;
    }
    const double t2 = ThreadCpuMicroseconds();
    benchmark::DoNotOptimize(hits);
    tracerMicros += t1 - t0;
    rayMicros += t2 - t1;
    ++frames;
    state.SetIterationTime((t1 - t0) / 1e6);
    // The frame draws the submissions; the shots start again next time.
    scene.RenderFrame();
    weapons.ClearShots();
    scene.EndPass();
  }
  const double count = double(std::max<int64_t>(frames, 1));
  state.counters["tracers_us"] = tracerMicros / count;
  state.counters["bare_rays_us"] = rayMicros / count;
  g_ratio = rayMicros > 0 ? tracerMicros / rayMicros : 0;
  state.counters["ratio"] = g_ratio;
}

}  // namespace

BENCHMARK(BM_TracersBesideBareRayCasts)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("tracers/bare-rays ratio: %.2f\n", g_ratio);
  return 0;
}
