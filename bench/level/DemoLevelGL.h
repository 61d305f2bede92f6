// The demo level drawn on the OpenGL device as the game draws it: "level1"
// loaded from the built game directory, started, the player's car a driven
// vehicle and the chase camera behind it, at 1024x768 (SDL offscreen, Mesa's
// software rasteriser) with the demo configuration ("config.cfg"). The game's
// frame is stepped by a fake clock at 30 frames per second, whatever the
// drawing costs, so that the car drives the same way in every run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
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
#include "profile/PProfile.h"
#include "support/BuildPaths.h"
#include "support/FakeClock.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr uint32_t kFrameMilliseconds = 33;

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the game sets up before its first level, as far as drawing and
// driving need it.
class DemoLevel {
 public:
  bool Open(std::string* problem) {
    std::filesystem::current_path(BuiltGameDir());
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
    // The car the demo's main script gives the player; without it the level
    // would make the loader's stand-in box.
    m_profile.SetPlayerCarName("gaz_3110_main");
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

  // Open, or the benchmark skipped with the reason.
  bool Open(benchmark::State& state) {
    std::string problem;
    if (!Open(&problem)) {
      state.SkipWithError(problem.c_str());
      return false;
    }
    return true;
  }

  // The car settles on the road; moving, it drives off at full throttle and
  // gets up to speed before any timing starts.
  void Settle(bool moving, double* update) {
    if (moving) {
      m_vehicle->SetDriveInput(1, 0);
    }
    for (int i = 0; i < (moving ? 150 : 60); ++i) {
      Frame(update);
    }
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
  // The log keeps off stderr while the level lives.
  struct QuietLog {
    QuietLog() { CPLog::Instance().SetEchoToStderr(false); }
    ~QuietLog() { CPLog::Instance().SetEchoToStderr(true); }
  };

  QuietLog m_quietLog;
  FakeClock m_clock;
  CPConfig m_config;
  AppWindow m_window;
  CPKernel m_kernel;
  CPObjectLoader m_loader;
  CPGameData m_gameData;
  CPProfile m_profile;
  CPPhysics m_physics;
  CPVehiclePlayerFactory m_factory;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPVehicle* m_vehicle = nullptr;
};
