// The sky's CPU cost per frame on the null device: the demo sky (dome, sun,
// stars) with both of its cloud layers active, 200 cloud particles each, so
// every frame updates the keyframe values, recolours the dome, places the
// layers, drifts and fades the 400 particles ("cloud_particles"), shades a
// quad for each one in front of the eye ("quads", those the frame draws:
// the view looks at the horizon, so the clouds behind it are skipped), sorts
// the quads far to near and fills the arrays. The weather changes every
// frame so that the two layers stay in their cross-fade. Beside it, in the
// same run, the reference: a std::sort of as many random floats as there are
// quads. The figure to read is "ratio" (sky frame / reference sort) and
// "sky_ms".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "DynamicSky/Skyscape.h"
#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "engine/PLog.h"
#include "platform/gfx/NullDevice.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SkyScene {
 public:
  SkyScene() {
    CPLog::Instance().SetEchoToStderr(false);
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    for (const char* folder : {"Clouds", "Effects"}) {
      for (const auto& entry :
           std::filesystem::directory_iterator(std::filesystem::path(SourceDataDir()) / folder)) {
        TempDir::WriteFile("data/" + std::string(folder) + "/" + entry.path().filename().string(),
                           ReadText(entry.path()));
      }
    }
    // Weather states that last no time: a new one every frame.
    std::string weather = ReadText("data/Clouds/weather0.txt");
    for (size_t at = weather.find("base "); at != std::string::npos;
         at = weather.find("base ", at + 1)) {
      weather.replace(at, weather.find('\n', at) - at, "base 0.001");
    }
    TempDir::WriteFile("data/Clouds/weather0.txt", weather);
    m_render = std::make_unique<CPRender>();
    m_render->Start();
    RegisterDynamicSky();
    m_render->LoadSky(0);
    m_sky = dynamic_cast<Skyscape*>(m_render->GetSky());
    // Looking at the horizon, where the clouds are.
    g_SkyView = MatrixLookAtLH(PVector3(0, 0, 0), PVector3(0.2f, 1, 0.25f), PVector3(0, 0, 1));
    MatrixInverse(g_SkyView, &g_SkyViewInverse);
    m_system->lastDevice->BeginScene();
  }
  ~SkyScene() {
    m_render.reset();
    CPRender::SetSkyFactory(nullptr);
    SetGfxSystemFactory(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
  }

  Skyscape* Sky() const { return m_sky; }
  void ForgetRecord() { m_system->lastDevice->ClearRecord(); }

 private:
  TempDir m_dir;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPRender> m_render;
  Skyscape* m_sky = nullptr;
};

using Clock = std::chrono::steady_clock;

void BM_SkyFrame(benchmark::State& state) {
  SkyScene scene;
  Skyscape* sky = scene.Sky();
  if (!sky) {
    state.SkipWithError("the demo sky did not load");
    return;
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> depth(1.0f, 2000.0f);
  std::vector<float> floats;
  double skySeconds = 0;
  double sortSeconds = 0;
  size_t quads = 0;
  size_t layers = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    sky->Update(1.0f / 60.0f);
    const auto middle = Clock::now();
    quads = sky->GetVolumeCloud().GetQuadCount();
    layers = sky->GetActiveCloudLayers().size();
    floats.resize(quads);
    for (float& f : floats) {
      f = depth(random);
    }
    const auto sortStart = Clock::now();
    std::sort(floats.begin(), floats.end());
    benchmark::DoNotOptimize(floats.data());
    const auto end = Clock::now();
    skySeconds += std::chrono::duration<double>(middle - start).count();
    sortSeconds += std::chrono::duration<double>(end - sortStart).count();
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    scene.ForgetRecord();
  }
  const double frames = double(state.iterations());
  state.counters["sky_ms"] = skySeconds / frames * 1000.0;
  state.counters["sort_ms"] = sortSeconds / frames * 1000.0;
  state.counters["ratio"] = sortSeconds > 0 ? skySeconds / sortSeconds : 0.0;
  size_t particles = 0;
  for (const CloudLayer* layer : sky->GetActiveCloudLayers()) {
    for (const CloudDesc* cloud : layer->GetCloudList()) {
      particles += cloud->GetParticles().size();
    }
  }
  state.counters["cloud_particles"] = double(particles);
  state.counters["quads"] = double(quads);
  state.counters["cloud_layers"] = double(layers);
}

}  // namespace

BENCHMARK(BM_SkyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
