// One frame of the running demo level on the null device: the level step
// (CPLevel::Update: streaming, the player's car, the chase camera, the
// drawing submissions) plus the frame the renderer draws from them. The
// level is loaded and started and its frames run at 1/60 s, in the kernel's
// order (physics, level step, particles, renderer), until the player's car,
// dropped above its start, has come to rest on the road, and one more
// second after that; then the measured frames run the same way.
//
// The reference, measured in the same frames: the physics world's update of
// the same frame (the fixed steps with the car's controller). Times are this
// thread's processor time, so other load on the machine counts in neither.
// Printed: the level step, the render frame, their sum (the figure), the
// physics update, the ratio figure / physics, and whether the figure meets
// its target of 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "DemoLevelScene.h"
#include "ThreadClock.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"

namespace {

constexpr double kTargetMicroseconds = 2000;
constexpr int kFramesPerSecond = 60;
constexpr int kMaxSettleSeconds = 6;

// Runs frames until the car stands still on the road, then one second more.
bool Settle(DemoLevelScene& scene, CPVehicle& car, const PVector3& start) {
  int still = 0;
  for (int frame = 0; frame < kMaxSettleSeconds * kFramesPerSecond; ++frame) {
    scene.Pass();
    const bool onRoad = std::fabs(car.GetPosition().z - start.z) < 1.5f;
    const bool slow = car.GetCar() && std::fabs(car.GetCar()->GetSpeed()) < 0.5f;
    still = onRoad && slow ? still + 1 : 0;
    if (still == kFramesPerSecond / 4) {
      for (int more = 0; more < kFramesPerSecond; ++more) {
        scene.Pass();
      }
      return true;
    }
  }
  return false;
}

void BM_DemoLevelFrame(benchmark::State& state) {
  DemoLevelScene scene;
  CPLevel* level = scene.Ready() ? scene.LoadAndStart() : nullptr;
  auto* car = level ? dynamic_cast<CPVehicle*>(level->GetPlayerObject()) : nullptr;
  if (!car) {
    state.SkipWithError("level1 did not load with its player car");
    return;
  }
  if (!Settle(scene, *car, level->GetPlayerStart())) {
    state.SkipWithError("the player's car did not come to rest on the road");
    return;
  }
  double levelUs = 0, renderUs = 0, physicsUs = 0;
  size_t draws = 0;
  for (auto _ : state) {
    scene.StartPass();
    const double t0 = ThreadCpuMicroseconds();
    scene.UpdatePhysics();
    const double t1 = ThreadCpuMicroseconds();
    scene.UpdateLevel();
    const double t2 = ThreadCpuMicroseconds();
    scene.UpdateParticles();
    const double t3 = ThreadCpuMicroseconds();
    scene.RenderFrame();
    const double t4 = ThreadCpuMicroseconds();
    physicsUs += t1 - t0;
    levelUs += t2 - t1;
    renderUs += t4 - t3;
    state.SetIterationTime((t2 - t1 + t4 - t3) / 1e6);
    draws = scene.Device().Draws().size();
    scene.EndPass();
  }
  const double n = double(state.iterations());
  const double frameUs = (levelUs + renderUs) / n;
  state.counters["level_us"] = levelUs / n;
  state.counters["render_us"] = renderUs / n;
  state.counters["frame_us"] = frameUs;
  state.counters["physics_us"] = physicsUs / n;
  state.counters["frame/physics"] = (levelUs + renderUs) / physicsUs;
  state.counters["under_2ms"] = frameUs < kTargetMicroseconds ? 1 : 0;
  state.counters["car_z"] = car->GetPosition().z;
  state.counters["draws"] = double(draws);
  state.counters["active_props"] = double(level->GetActiveObjects().size());
}

}  // namespace

BENCHMARK(BM_DemoLevelFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
