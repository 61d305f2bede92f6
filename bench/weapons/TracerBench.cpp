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

#include "ShotLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "platform/Random.h"
#include "weapons/PTrasserShot.h"

namespace {

constexpr int kTracers = 200;
constexpr float kSpeed = 150;

float Random01() {
  return float(Rand()) / float(kRandMax);
}

void BM_TracersBesideBareRayCasts(benchmark::State& state) {
  ShotLevelScene shots("bullet trasser player;" + std::to_string(int(kSpeed)) +
                       ";4;0.05;tracer.tga;particle_add.fx;25;sparks;60;none\n");
  DemoLevelScene& scene = shots.scene;
  CPWeaponsSystem& weapons = shots.weapons;
  CPLevel* level = shots.Start(state);
  if (!level) {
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

  SideBySide times;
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
    times.Add(state, t1 - t0, t2 - t1);
    // The frame draws the submissions; the shots start again next time.
    scene.RenderFrame();
    weapons.ClearShots();
    scene.EndPass();
  }
  times.Report(state, "tracers", "bare_rays");
}

}  // namespace

BENCHMARK(BM_TracersBesideBareRayCasts)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "tracers/bare-rays");
}
