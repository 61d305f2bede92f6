// The main thread's CPU per frame on the OpenGL device (SDL offscreen window,
// software rasteriser): the empty frame and the frame of 2000 boxes in 50
// materials, each beside a reference timed in the same iteration: a minimal
// program's frame on its own context, which clears a framebuffer object of
// the same size, blits it to the window and presents. Run with
// --benchmark_repetitions=5: the medians give the ratios, the standard
// deviations the spread. The GL calls the device makes per draw and the bytes
// it sends per frame of boxes are counted in frames of their own, untimed.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BoxScene.h"
#include "GLCallCounter.h"
#include "MinimalGLFrame.h"
#include "Render/PBaseCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "ThreadClock.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "platform/AppWindow.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Frames of each kind per iteration.
constexpr int kFrames = 10;

class GLScene {
 public:
  GLScene() {
    CPLog::Instance().SetEchoToStderr(false);
    g_Settings = CPSettings();
    g_Settings.screenWidth = kWidth;
    g_Settings.screenHeight = kHeight;
    m_window.Create("bench", kWidth, kHeight, true);
    m_kernel.SetWindow(&m_window);
    WriteBoxEffects();
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    m_started = m_render->Start();
    m_context = SDL_GL_GetCurrentContext();
    m_render->SetDefaultStates();
    // Looking down on the grid of boxes from above its middle.
    m_camera.SetEye(PVector3(25, -30, 40));
    m_camera.SetTarget(PVector3(25, 20, 0));
    m_camera.SetUp(PVector3(0, 0, 1));
    m_camera.SetFov(1.0f);
    m_camera.SetNear(1);
    m_camera.SetFar(1000);
    m_camera.Update();
    g_MainCamera = &m_camera;
    m_render->SetLayerCamera(19, &m_camera);
    m_objects = MakeBoxes(*m_materials);
  }
  ~GLScene() {
    MakeCurrent();
    m_render->SetLayerCamera(19, nullptr);
    g_MainCamera = nullptr;
    m_render.reset();
    m_objects.clear();
    m_materials.reset();
    CPLog::Instance().SetEchoToStderr(true);
  }
  bool Started() const { return m_started; }
  void MakeCurrent() { SDL_GL_MakeCurrent(m_window.GetSdlWindow(), m_context); }
  void Frame(bool withBoxes) {
    ++g_FrameCount;
    if (withBoxes) {
      CPRenderBlock& block = *m_render->GetRenderBlock();
      for (const auto& object : m_objects) {
        block.AddObjectTree(object.get());
      }
    }
    m_render->RenderFrame();
  }

 private:
  TempDir m_dir;
  AppWindow m_window;
  CPKernel m_kernel;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  bool m_started = false;
  SDL_GLContext m_context = nullptr;
  CPPerspectiveCamera m_camera;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

void GLFrames(benchmark::State& state) {
  GLScene scene;
  MinimalGLFrame reference(kWidth, kHeight);
  if (!scene.Started() || !reference.Valid()) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  // Counted after a frame of boxes has resolved every entry point it uses;
  // the reference's context is current since it was made.
  scene.MakeCurrent();
  scene.Frame(true);
  CGLCallCounter counter;
  counter.Install();
  scene.Frame(true);
  counter.Clear();
  scene.Frame(true);
  const PGLCallCount count = counter.Count();
  const bool counted = counter.AllInstalled();
  counter.Remove();
  if (!counted) {
    state.SkipWithError("a GL entry point was resolved during the counted frame");
    return;
  }
  double empty = 0, boxes = 0, minimal = 0;
  for (auto _ : state) {
    // After each switch of context one frame untimed: the switch's own costs
    // land in it.
    scene.MakeCurrent();
    scene.Frame(false);
    double start = ThreadCpuMicroseconds();
    for (int i = 0; i < kFrames; ++i) {
      scene.Frame(false);
    }
    double end = ThreadCpuMicroseconds();
    empty += end - start;
    start = end;
    for (int i = 0; i < kFrames; ++i) {
      scene.Frame(true);
    }
    end = ThreadCpuMicroseconds();
    boxes += end - start;
    reference.MakeCurrent();
    reference.Frame();
    start = ThreadCpuMicroseconds();
    for (int i = 0; i < kFrames; ++i) {
      reference.Frame();
    }
    minimal += ThreadCpuMicroseconds() - start;
  }
  scene.MakeCurrent();
  const double frames = double(state.iterations()) * kFrames;
  state.counters["empty_cpu_us"] = empty / frames;
  state.counters["boxes_cpu_us"] = boxes / frames;
  state.counters["reference_cpu_us"] = minimal / frames;
  state.counters["empty/reference"] = empty / minimal;
  state.counters["boxes/reference"] = boxes / minimal;
  state.counters["draws"] = double(count.draws);
  state.counters["gl_calls"] = double(count.calls);
  state.counters["gl_calls/draw"] =
      double(count.calls) / double(std::max<uint64_t>(1, count.draws));
  state.counters["KB_sent"] = double(count.bytes) / 1024;
}
BENCHMARK(GLFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
