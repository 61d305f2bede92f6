// One frame of 200 live projectiles of eight kinds on the demo level (each
// updated: moved, its segment tested against the level where its kind flies,
// its trail emitted; then submitted for drawing) beside 200 bare ray casts of
// their segments against the level's tree (the charges gathering on the car,
// which test nothing, beside the same placing of their pieces done
// plainly), in the same run; the last line
// prints their ratio (the goal is 3 or less). The projectiles are those of
// MixedProjectiles.h, on the null device; impacts launched during the frame
// get their first update in it, as in the game. The same frame with 200 of
// one kind at a time shows what each kind costs.
#include <benchmark/benchmark.h>

#include "MixedProjectiles.h"
#include "ShotLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"

namespace {

constexpr int kProjectiles = 200;

// Frames of the projectiles (all kinds, or the one of that index) beside
// their bare rays.
SideBySide RunFrames(benchmark::State& state, int onlyKind) {
  SideBySide times;
  ShotLevelScene shots(MixedProjectiles::kPrototypes);
  DemoLevelScene& scene = shots.scene;
  CPWeaponsSystem& weapons = shots.weapons;
  CPLevel* level = shots.Start(state);
  if (!level) {
    return times;
  }
  // A second for the car to settle and the camera to find it.
  for (int i = 0; i < 60; ++i) {
    scene.Pass();
  }
  const CPSmartPtr<CPGameObject> car = level->GetPlayerObject();
  MixedProjectiles projectiles(*car, kProjectiles, DemoLevelScene::kFrameSeconds, onlyKind);
  size_t live = 0;
  for (auto _ : state) {
    projectiles.LaunchAll(weapons, car);
    scene.StartPass();
    const double t0 = ThreadCpuMicroseconds();
    weapons.Update();
    const double t1 = ThreadCpuMicroseconds();
    const auto reference = projectiles.Reference(*level->GetTree(), *car);
    const double t2 = ThreadCpuMicroseconds();
    benchmark::DoNotOptimize(reference);
    times.Add(state, t1 - t0, t2 - t1);
    live = weapons.GetLiveShots().size();
    // The particles the shots emitted live on and the frame draws the
    // submissions; the projectiles start again next time.
    scene.UpdateParticles();
    scene.RenderFrame();
    weapons.ClearShots();
    scene.EndPass();
  }
  // Those still flying after the frame (sparks end at once).
  state.counters["live_after"] = double(live);
  return times;
}

void BM_OneKindBesideBareRayCasts(benchmark::State& state) {
  const int kind = int(state.range(0));
  state.SetLabel(MixedProjectiles::kKinds[size_t(kind)].name);
  RunFrames(state, kind).SetCounters(state, "projectiles", "bare_rays");
}

void BM_ProjectilesBesideBareRayCasts(benchmark::State& state) {
  RunFrames(state, -1).Report(state, "projectiles", "bare_rays");
}

}  // namespace

// Fixed counts of frames: the cheap kinds' frames are mostly the untimed
// launching and drawing, which a count set by their own time would repeat
// for minutes.
BENCHMARK(BM_OneKindBesideBareRayCasts)
    ->DenseRange(0, int(MixedProjectiles::kKinds.size()) - 1)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectilesBesideBareRayCasts)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "projectiles/bare-rays");
}
