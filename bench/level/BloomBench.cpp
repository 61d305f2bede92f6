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

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "DynamicSky/Skyscape.h"
#include "Render/PBloom.h"
#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "level/PLevel.h"
#include "level/PVehicleFactory.h"
#include "platform/AppWindow.h"
#include "support/FakeClock.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Frames of each kind per iteration.
constexpr int kFrames = 10;
// The game's frame at 30 frames per second, whatever the drawing costs, so
// that the car drives the same way in every run.
constexpr uint32_t kFrameMilliseconds = 33;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the game sets up before its first level, as far as drawing and
// driving need it.
class DemoLevel {
 public:
  bool Open(std::string* problem) {
    std::filesystem::current_path(MUD_GAME_DIR);
    m_config.Load("config.cfg");
    g_Settings.screenWidth = kWidth;
    g_Settings.screenHeight = kHeight;
    if (!m_window.Create("bench", kWidth, kHeight, true)) {
      *problem = "no window (run with SDL_VIDEODRIVER=offscreen)";
      return false;
    }
    m_kernel.SetWindow(&m_window);
    RegisterDynamicSky();
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    if (!m_render->Start()) {
      *problem = "no OpenGL device";
      return false;
    }
    CPLevel::SetPlayerFactory(&m_factory);
    CPBloom::SetCarForwardQuery(&PlayerCarForward);
    CPLevel* level = CPLevel::Create();
    if (!level->Load("level1")) {
      *problem = "the demo level does not load (build the target game_data)";
      return false;
    }
    level->Start();
    m_vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
    if (!m_vehicle) {
      *problem = "the demo level has no player vehicle";
      return false;
    }
    g_FrameTime = float(kFrameMilliseconds) / 1000.0f;
    return true;
  }

  ~DemoLevel() {
    CPBloom::SetCarForwardQuery(nullptr);
    CPLevel::Destroy();
    CPLevel::SetPlayerFactory(nullptr);
    m_render.reset();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    m_materials.reset();
    g_Settings = CPSettings();
    g_FrameTime = 0;
  }

  CPVehicle& Vehicle() const { return *m_vehicle; }

  // The game's pass: the physics step and the level (which drives the car,
  // moves the camera and submits the scene), then the frame. Adds the time
  // of the first two to *update.
  void Frame(double* update) {
    const double start = WallSeconds();
    m_clock.AdvanceMilliseconds(kFrameMilliseconds);
    ++g_FrameCount;
    m_physics.Update();
    GetLevel()->Update();
    *update += WallSeconds() - start;
    m_render->RenderFrame();
  }

  // Waits for the rasteriser to finish what was drawn.
  static void Finish() {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    g_Device->ReadPixels(&pixels, &width, &height);
  }

 private:
  FakeClock m_clock;
  CPConfig m_config;
  AppWindow m_window;
  CPKernel m_kernel;
  CPObjectLoader m_loader;
  CPPhysics m_physics;
  CPVehiclePlayerFactory m_factory;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPVehicle* m_vehicle = nullptr;
};

void BloomFrames(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  CPLog::Instance().SetEchoToStderr(false);
  {
    DemoLevel level;
    std::string problem;
    if (!level.Open(&problem)) {
      state.SkipWithError(problem.c_str());
      CPLog::Instance().SetEchoToStderr(true);
      return;
    }
    const int bloom = g_Settings.bloom;
    double update = 0;
    // The car settles on the road; moving, it drives off at full throttle
    // and gets up to speed before the timing starts.
    if (moving) {
      level.Vehicle().SetDriveInput(1, 0);
    }
    for (int i = 0; i < (moving ? 150 : 60); ++i) {
      level.Frame(&update);
    }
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
  CPLog::Instance().SetEchoToStderr(true);
}
BENCHMARK(BloomFrames)
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
