// What the race trace adds to a race: the demo level on the null device with
// the demo car and 200 projectiles of eight kinds in flight
// (MixedProjectiles.h), the hashes of one trace line of everything that
// moves (CPRaceTrace::HashLevel) beside the hundred physics steps the line
// stands for, in the same iterations (SideBySide.h). Printed: both in
// microseconds of this thread's processor time, the objects the line walks,
// and last the hashes over the steps: what the trace adds to the physics,
// itself one part of a frame.
#include <benchmark/benchmark.h>

#include "SideBySide.h"
#include "ThreadClock.h"
#include "level/PRaceTrace.h"
#include "vehicles/PPhysics.h"
#include "weapons/MixedProjectiles.h"
#include "weapons/ShotLevelScene.h"

namespace {

constexpr int kProjectiles = 200;

void RaceTraceLine(benchmark::State& state) {
  ShotLevelScene shots(MixedProjectiles::kPrototypes);
  CPLevel* level = shots.Start(state);
  if (!level) {
    return;
  }
  CPGameObject* car = level->GetPlayerObject();
  MixedProjectiles projectiles(*car, kProjectiles, DemoLevelScene::kFrameSeconds);
  projectiles.LaunchAll(shots.weapons, car);
  CPPhysics* physics = GetPhysics();
  uint64_t steps = 0;
  physics->SetStepHook([&steps] { ++steps; });
  g_FrameTime = DemoLevelScene::kFrameSeconds;
  SideBySide times;
  uint64_t combined = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuMicroseconds();
    combined ^= CPRaceTrace::HashLevel(*level).Combined();
    const double t1 = ThreadCpuMicroseconds();
    for (const uint64_t end = steps + CPRaceTrace::kStepsPerLine; steps < end;) {
      physics->Update();
    }
    times.Add(state, t1 - t0, ThreadCpuMicroseconds() - t1);
  }
  physics->SetStepHook({});
  benchmark::DoNotOptimize(combined);
  state.counters["shots"] = double(shots.weapons.GetLiveShots().size());
  state.counters["props"] =
      double(level->GetActiveObjects().size() + level->GetPassiveObjects().size());
  times.Report(state, "hash", "steps");
}

}  // namespace

BENCHMARK(RaceTraceLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "hash/steps");
}
