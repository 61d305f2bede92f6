// The cost of the post effects: frames of the stand-in scene (SceneStandIn.h)
// at 1024x768 on the OpenGL device (SDL offscreen, Mesa's software
// rasteriser), with bloom and motion blur on, beside the same frames with
// them off in the same iterations; the argument is the player's speed (0:
// standing, 15: moving at a speed ratio of 0.6). Prints frames per second of both and
// their ratio; the target is a bloom frame at most 25 % dearer (ratio of
// frame rates at least 0.8). The process's processor time (the rasteriser's
// threads included) gives the same comparison unaffected by other load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "SceneStandIn.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "platform/AppWindow.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Frames of each kind per iteration.
constexpr int kFrames = 10;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BloomFrames(benchmark::State& state) {
  CPLog::Instance().SetEchoToStderr(false);
  std::filesystem::current_path(MUD_GAME_DIR);
  g_Settings = CPSettings();
  g_Settings.screenWidth = kWidth;
  g_Settings.screenHeight = kHeight;
  AppWindow window;
  CPKernel kernel;
  if (!window.Create("bench", kWidth, kHeight, true)) {
    state.SkipWithError("no window (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  kernel.SetWindow(&window);
  auto materials = std::make_unique<CPMaterialManager>();
  auto render = std::make_unique<CPRender>();
  if (!render->Start()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  render->SetFogColor(0xFF8090A0);
  render->SetAmbient(0xFF404040, 0.25f, 0.25f, 0.25f);
  render->SetDefaultStates();
  CPPerspectiveCamera camera;
  camera.SetEye(PVector3(0, -35, 14));
  camera.SetTarget(PVector3(0, 25, 0));
  camera.SetUp(PVector3(0, 0, 1));
  camera.SetFov(1.0f);
  camera.SetNear(1);
  camera.SetFar(1000);
  camera.Update();
  g_MainCamera = &camera;
  render->SetLayerCamera(19, &camera);
  // The player's speed: standing (motion blur only keeps the picture) or
  // moving (it lays the previous frame over the picture).
  static float speed = 0;
  speed = float(state.range(0));
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(speed, 0, 0, 0);
    return true;
  });
  CPObjectLoader loader;
  std::unique_ptr<CPStandInScene> scene = MakeStandInScene(loader, *materials);

  // Drawn frames, finished: reading the picture back waits for the rasteriser.
  const auto frames = [&](int bloom, double* wall, double* cpu) {
    g_Settings.bloom = bloom;
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    g_Device->ReadPixels(&pixels, &w, &h);
    const double wallStart = WallSeconds();
    const double cpuStart = ProcessCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
      ++g_FrameCount;
      SubmitStandInScene(*scene, *render->GetRenderBlock());
      render->RenderFrame();
    }
    g_Device->ReadPixels(&pixels, &w, &h);
    *wall += WallSeconds() - wallStart;
    *cpu += ProcessCpuSeconds() - cpuStart;
  };
  double offWall = 0, offCpu = 0, onWall = 0, onCpu = 0;
  frames(1, &onWall, &onCpu);  // effects compiled, targets warm
  onWall = onCpu = 0;
  for (auto _ : state) {
    frames(0, &offWall, &offCpu);
    frames(1, &onWall, &onCpu);
  }
  const double count = double(state.iterations()) * kFrames;
  state.counters["fps_bloom_off"] = count / offWall;
  state.counters["fps_bloom_on"] = count / onWall;
  state.counters["fps_on/off"] = offWall / onWall;
  state.counters["cpu_ms_off"] = offCpu / count * 1e3;
  state.counters["cpu_ms_on"] = onCpu / count * 1e3;
  state.counters["cpu_on/off"] = onCpu / offCpu;

  CPBloom::SetCarForwardQuery(nullptr);
  render->SetLayerCamera(19, nullptr);
  g_MainCamera = nullptr;
  DeleteStandInScene(std::move(scene));
  render.reset();
  materials.reset();
  CPLog::Instance().SetEchoToStderr(true);
}
BENCHMARK(BloomFrames)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Headless unless told otherwise.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
