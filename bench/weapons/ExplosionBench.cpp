// One explosion on the demo level with 200 crates with bodies standing round
// it (its sphere query of the level, the pushes and the damage) beside a
// brute-force sphere test of the same crates and the level's tree objects, in
// the same run; the last line prints the ratio. The explosion has no
// particles, secondary shots or sound, so the figure is its blast.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ShotLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "weapons/PSExplosionShot.h"
#include "world/PPhysicData.h"

namespace {

constexpr int kCrates = 200;
constexpr float kRadius = 4;

// A crate of half extent 0.5 with a 15 kg body, among the level's extra
// objects.
void AddCrate(CPLevel& level, const PVector3& at) {
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  crate->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(0.5f, 0.5f, 0.5f)));
  auto* data = new CPPhysicData(crate.Get());
  crate->SetPhysicData(data);
  data->SetBox(1, 1, 1, 15);
  data->AddBox({}, {}, 1, 1, 1, 15);
  crate->SetPosition(at);
  crate->UpdateTransform();
  data->Attach(4);
  level.GetExtraObjects().push_back(crate);
}

void BM_ExplosionBesideBruteForceSphere(benchmark::State& state) {
  ShotLevelScene shots("boom s_explosion fire.tga;;-;1;30;10;4;4;16;" +
                       std::to_string(int(kRadius)) +
                       ";3;0.8;0.3;1,0.6,0.2;spark;0;smoke;0;;none\n");
  CPWeaponsSystem& weapons = shots.weapons;
  CPLevel* level = shots.Start(state);
  if (!level) {
    return;
  }
  const PVector3 centre = level->GetPlayerObject()->GetPosition() + PVector3(40, 0, 1);
  // Rings of crates from 1 to 12 units out: some in the blast, most beyond.
  for (int i = 0; i < kCrates; ++i) {
    const float angle = float(i) * 0.61f;
    const float distance = 1 + float(i % 12);
    AddCrate(*level, centre + PVector3(std::cos(angle) * distance, std::sin(angle) * distance, 0));
  }
  std::vector<CPGameObject*> everything;
  for (const auto& object : level->GetTree()->GetObjects()) {
    everything.push_back(object.Get());
  }
  for (const auto& object : level->GetExtraObjects()) {
    everything.push_back(object.Get());
  }

  SideBySide times;
  for (auto _ : state) {
    const double t0 = ThreadCpuMicroseconds();
    weapons.CreateShot("boom", centre, PVector3(0, 0, 1), -1, {}, 0);
    const double t1 = ThreadCpuMicroseconds();
    int met = 0;
    for (CPGameObject* object : everything) {
      met += object->GetQueryBox().IntersectsSphere(centre, CPSExplosionShot::kBlastReach * kRadius)
                 ? 1
                 : 0;
    }
    const double t2 = ThreadCpuMicroseconds();
    benchmark::DoNotOptimize(met);
    times.Add(state, t1 - t0, t2 - t1);
    weapons.ClearShots();
    FlushDeferredDeletes();
  }
  times.Report(state, "explosion", "brute_sphere");
}

}  // namespace

BENCHMARK(BM_ExplosionBesideBruteForceSphere)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "explosion/brute-force-sphere");
}
