// The CPU cost of one frame of particles on the null device: 2000 live
// particles in 8 types (billboards, an atlas, keyframes, stretched sparks and
// ground spots) are advanced, submitted to the render block and written into
// its buffer ring. Printed beside a reference measured in the same run: a
// memcpy of the same vertex and index bytes, and their ratio.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "ThreadClock.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "particles/PParticlesManager.h"
#include "platform/gfx/NullDevice.h"
#include "support/TempDir.h"

namespace {

constexpr int kParticles = 2000;
constexpr int kTypes = 8;

class Scene {
 public:
  Scene() {
    CPLog::Instance().SetEchoToStderr(false);
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    TempDir::WriteFile("data/effects/add.fx", "parameter texture tex0\ntechnique t\n  pass p\n");
    TempDir::WriteFile("data/particles.dat",
                       "t0 a.tga add.fx 1 1 0 0 2\n"
                       "t1 b.tga add.fx 4 4 0 0 2\n"
                       "t2 c.tga add.fx 1 1 0 0 3 1:1:1:1:0.2,0.5:1:0.5:0:0.4,0:0:0:0:0.6\n"
                       "t3 d.tga add.fx 1 1 0 0 3\n"
                       "t4 e.tga add.fx 2 2 0 0 2 1:1:1:1:0.3,0:1:1:1:0.1\n"
                       "t5 f.tga add.fx 1 1 0 0 4\n"
                       "t6 g.tga add.fx 1 1 0 0 4\n");
    TempDir::WriteFile("data/spots.dat", "t7 h.tga add.fx 1 1 0 0 0\n");
    TempDir::WriteFile("data/particlesystems.dat", "");
    TempDir::WriteFile("data/flames.dat", "");
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    m_render->Start();
    m_render->SetDefaultStates();
    m_manager = std::make_unique<CPParticlesManager>();
    m_manager->Start();
    m_camera.SetEye(PVector3(0, -30, 5));
    m_camera.SetTarget(PVector3(0, 0, 0));
    m_camera.SetUp(PVector3(0, 0, 1));
    m_camera.SetFov(1.0f);
    m_camera.SetNear(1);
    m_camera.SetFar(1000);
    m_camera.Update();
    g_MainCamera = &m_camera;
    for (int i = 0; i < kParticles; ++i) {
      CPParticleEmitInfo request;
      request.typeName = "t" + std::to_string(i % kTypes);
      request.position = PVector3(float(i % 40) - 20, float(i / 40 % 40) - 20, 1);
      request.velocity = i % kTypes == 7 ? PVector3(0, 0, float(i)) : PVector3(1, 0.5f, 2);
      request.acceleration = PVector3(0, 0, -0.001f);
      request.startSize = 0.5f;
      request.lifetime = 1e9f;  // alive for the whole run
      request.fade = i % 2 == 0;
      request.stretch = i % kTypes == 3;
      m_manager->AddParticle(request);
    }
    g_FrameTime = 1.0f / 60.0f;
  }
  ~Scene() {
    g_MainCamera = nullptr;
    m_manager.reset();
    m_render.reset();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
  }

  // Update and submission, then the fill of the ring; the frame then forgets
  // its batches as after drawing.
  void Frame() {
    m_manager->Update();
    CPRenderBlock& block = *m_render->GetRenderBlock();
    block.FillBuffers();
    block.EndFrame();
  }
  size_t Particles() const { return m_manager->GetParticleCount(); }
  void ForgetRecord() { m_system->lastDevice->ClearRecord(); }

 private:
  TempDir m_dir;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  std::unique_ptr<CPParticlesManager> m_manager;
  CPPerspectiveCamera m_camera;
};

void BM_ParticlesFrame(benchmark::State& state) {
  Scene scene;
  double frames = 0;
  int64_t count = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMicroseconds();
    scene.Frame();
    frames += ThreadCpuMicroseconds() - start;
    ++count;
    state.PauseTiming();
    scene.ForgetRecord();
    state.ResumeTiming();
  }
  // The reference: copying the bytes the fill writes, as often as the frame ran.
  const size_t bytes = size_t(kParticles) * (4 * sizeof(CPVertex) + 6 * sizeof(uint16_t));
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes);
  const double start = ThreadCpuMicroseconds();
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    from[size_t(i) % bytes] = uint8_t(i);
  }
  const double frameUs = frames / double(count);
  const double copyUs = (ThreadCpuMicroseconds() - start) / double(count);
  state.counters["frame_us"] = frameUs;
  state.counters["memcpy_us"] = copyUs;
  state.counters["ratio"] = frameUs / copyUs;
  state.counters["particles"] = double(scene.Particles());
}

}  // namespace

BENCHMARK(BM_ParticlesFrame)->Unit(benchmark::kMicrosecond);
