// Sustained fire on the demo level: tracers (the demo's machine gun's, with
// its sparks where each ends) fired from the player's car down the road at
// 100 and at 200 a second, for seconds of 60 frames, each frame
// the game's pass on the null device (the physics world, the level step, the
// shots moved, tested and submitted with their streaks, the sparks of their
// impacts, the frame drawn from the submissions). The main thread's
// processor time per frame, once the fire is steady, less that of frames
// without fire, is the cost of the fire. The figure is the cost at 200 a
// second beside twice the cost at 100 a second, measured in the same run
// ("200/(2 x 100)"): 1 while the cost grows linearly with the rate of fire,
// more when it grows faster. Both rates keep the shots in flight (tracers
// and sparks, about 800 at 200 a second) under the weapons system's bound of
// 1024, past which launches are refused and the cost stops growing; the
// counters show the shots at each rate. The last line prints the ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "ShotLevelScene.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"

namespace {

constexpr float kSpeed = 150;
// Tracers a second.
constexpr float kSlowRate = 100;
constexpr float kFastRate = 2 * kSlowRate;
// Frames of fire before the timing starts (the first tracers reach their
// ends and the sparks their full number), and frames timed.
constexpr int kWarmFrames = 240;
constexpr int kTimedFrames = 120;

float Random01() {
  return float(Rand()) / float(kRandMax);
}

struct Fire {
  double micros = 0;
  // At the last frame: the shots alive and the particles.
  size_t shots = 0;
  size_t particles = 0;
};

// The main thread's time per frame of fire at `perSecond` tracers a second.
Fire FramesOfFire(ShotLevelScene& shots, CPLevel& level, float perSecond) {
  DemoLevelScene& scene = shots.scene;
  const float perFrame = perSecond * DemoLevelScene::kFrameSeconds;
  float owed = 0;
  Fire fire;
  for (int frame = 0; frame < kWarmFrames + kTimedFrames; ++frame) {
    const PVector3 car = level.GetPlayerObject()->GetPosition();
    scene.StartPass();
    const double start = ThreadCpuMicroseconds();
    // A burst from the car's bonnet down the road; each tracer strikes
    // sparks where it ends.
    for (owed += perFrame; owed >= 1; owed -= 1) {
      const PVector3 direction =
          Vec3Normalize(PVector3(1, 0.1f * Random01() - 0.05f, 0.02f * Random01() - 0.01f));
      shots.weapons.CreateShot("bullet", car + PVector3(2, 0, 1.2f), direction, -1, {}, 0);
    }
    scene.UpdatePhysics();
    scene.UpdateLevel();
    shots.weapons.Update();
    scene.UpdateParticles();
    scene.RenderFrame();
    if (frame >= kWarmFrames) {
      fire.micros += ThreadCpuMicroseconds() - start;
    }
    scene.EndPass();
  }
  fire.micros /= kTimedFrames;
  fire.shots = shots.weapons.GetLiveShots().size();
  fire.particles = GetParticlesManager()->GetParticleCount();
  shots.weapons.ClearShots();
  return fire;
}

void BM_TracerRate(benchmark::State& state) {
  ShotLevelScene shots("bullet trasser player;" + std::to_string(int(kSpeed)) +
                       ";4;0.05;tracer.tga;particle_add.fx;25;sparks;60;none\n"
                       "sparks sparks iskra3;12;0.2;6;30;1;0.6;none\n");
  CPLevel* level = shots.Start(state);
  if (!level) {
    return;
  }
  // A second for the car to settle and the camera to find it.
  for (int i = 0; i < 60; ++i) {
    shots.scene.Pass();
  }
  SRand(5);
  SideBySide fire;
  double none = 0, slow = 0, fast = 0;
  for (auto _ : state) {
    const Fire noFire = FramesOfFire(shots, *level, 0);
    const Fire slowFire = FramesOfFire(shots, *level, kSlowRate);
    const Fire fastFire = FramesOfFire(shots, *level, kFastRate);
    none += noFire.micros;
    slow += slowFire.micros;
    fast += fastFire.micros;
    fire.Add(state, fastFire.micros - noFire.micros, 2 * (slowFire.micros - noFire.micros));
    state.counters["shots_100"] = double(slowFire.shots);
    state.counters["shots_200"] = double(fastFire.shots);
    state.counters["particles_100"] = double(slowFire.particles);
    state.counters["particles_200"] = double(fastFire.particles);
  }
  const double n = double(state.iterations());
  state.counters["frame_no_fire_us"] = none / n;
  state.counters["frame_100_us"] = slow / n;
  state.counters["frame_200_us"] = fast / n;
  fire.Report(state, "fire_200", "twice_fire_100");
}

}  // namespace

BENCHMARK(BM_TracerRate)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "200/(2 x 100)");
}
