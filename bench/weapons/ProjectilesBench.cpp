// One frame of 200 live projectiles of eight kinds on the demo level (each
// updated: moved, its segment tested against the level where its kind flies,
// its trail emitted; then submitted for drawing) beside 200 ray casts of
// their segments through Bullet's bounding volume tree over the same
// collision boxes the level's tree holds (LevelRayBoxes.h; the charges
// gathering on the car, which test nothing, beside the same placing of their
// pieces done plainly), in the same run; the last line prints their ratio
// (the goal is 3 or less). Beside them, the figure of earlier runs: the same
// segments cast through the level's own tree ("tree_rays"), which moves with
// every change to our ray test. The projectiles are those of
// MixedProjectiles.h, on the null device; impacts launched during the frame
// get their first update in it, as in the game. The same frame with 200 of
// one kind at a time shows what each kind costs.
#include <benchmark/benchmark.h>

#include <cmath>

#include "MixedProjectiles.h"
#include "ShotLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "support/LevelRayBoxes.h"

namespace {

constexpr int kProjectiles = 200;

// The Bullet reference's answer differs from the tree's: a hit against a
// miss, or distances apart by more than the rounding of two exact tests.
bool Unlike(const IReferenceBoxRays::RayHit& reference, const CPRay& tree, bool treeHit) {
  return (reference.box >= 0) != treeHit ||
         (treeHit && std::fabs(reference.distance - tree.length) > 1e-3f * (1 + tree.length));
}

// The projectiles' figure with its references beside it.
struct Frames {
  SideBySide bullet;
  SideBySide tree;
  // Of the frame's segments, those the Bullet reference answers unlike the
  // level's tree.
  int unlike = 0;
  int segments = 0;

  void SetCounters(benchmark::State& state) const {
    tree.SetCounters(state, "projectiles", "tree_rays");
    state.counters["ratio_to_tree_rays"] = tree.Ratio();
    bullet.SetCounters(state, "projectiles", "bullet_rays");
    state.counters["rays_unlike_tree"] = unlike;
    state.counters["rays"] = segments;
  }
};

// Frames of the projectiles (all kinds, or the one of that index) beside
// their references.
Frames RunFrames(benchmark::State& state, int onlyKind) {
  Frames times;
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
  CPLevelBranch& tree = *level->GetTree();
  MixedProjectiles projectiles(*car, kProjectiles, DemoLevelScene::kFrameSeconds, onlyKind);
  LevelRayBoxes boxes(tree);
  const IReferenceBoxRays& rays = boxes.Rays();
  const auto castReference = [&rays](const PVector3& origin, const PVector3& direction,
                                     float length) {
    return rays.CastRay(origin, direction, length).box >= 0;
  };
  times.segments =
      projectiles.CastRays([&](const PVector3& origin, const PVector3& direction, float length) {
        CPRay ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.length = length;
        const bool hit = tree.RayTest(ray);
        times.unlike += Unlike(rays.CastRay(origin, direction, length), ray, hit) ? 1 : 0;
        return true;
      });
  size_t live = 0;
  for (auto _ : state) {
    projectiles.LaunchAll(weapons, car);
    scene.StartPass();
    // The cars' boxes stand where the frame finds them.
    boxes.Refresh();
    const double t0 = ThreadCpuMicroseconds();
    weapons.Update();
    const double t1 = ThreadCpuMicroseconds();
    const float charges = projectiles.PlaceChargesPlainly(*car);
    const double t2 = ThreadCpuMicroseconds();
    const int bulletHits = projectiles.CastRays(castReference);
    const double t3 = ThreadCpuMicroseconds();
    const int treeHits = projectiles.CastBareRays(tree);
    const double t4 = ThreadCpuMicroseconds();
    benchmark::DoNotOptimize(charges);
    benchmark::DoNotOptimize(bulletHits);
    benchmark::DoNotOptimize(treeHits);
    times.bullet.Add(state, t1 - t0, t3 - t1);
    times.tree.Add(state, t1 - t0, (t2 - t1) + (t4 - t3));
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

void BM_OneKindBesideBulletRays(benchmark::State& state) {
  const int kind = int(state.range(0));
  state.SetLabel(MixedProjectiles::kKinds[size_t(kind)].name);
  RunFrames(state, kind).SetCounters(state);
}

void BM_ProjectilesBesideBulletRays(benchmark::State& state) {
  const Frames frames = RunFrames(state, -1);
  frames.bullet.Report(state, "projectiles", "bullet_rays");
  frames.SetCounters(state);
}

}  // namespace

// Fixed counts of frames: the cheap kinds' frames are mostly the untimed
// launching and drawing, which a count set by their own time would repeat
// for minutes.
BENCHMARK(BM_OneKindBesideBulletRays)
    ->DenseRange(0, int(MixedProjectiles::kKinds.size()) - 1)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectilesBesideBulletRays)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "projectiles/bullet-rays");
}
