// Loading the demo car ("gaz_3110_main.rdf": a body of a few thousand vertices and four
// wheels) from the game directory, materials included, on the null device:
// one iteration loads and deletes the model 100 times. The reference, in the
// same run, reads the same description and mesh file bytes from the page
// cache as often, with plain read calls into a buffer; the ratio is load time
// over read time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "ReadWhole.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "platform/gfx/NullDevice.h"
#include "support/BuildPaths.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int kLoads = 100;

void BM_LoadCar(benchmark::State& state) {
  CPLog::Instance().SetEchoToStderr(false);
  std::filesystem::current_path(BuiltGameDir());
  SetGfxSystemFactory([] { return std::make_unique<CNullGfxSystem>(); });
  g_Settings = CPSettings();
  auto materials = std::make_unique<CPMaterialManager>();
  auto render = std::make_unique<CPRender>();
  render->Start();
  CPObjectLoader loader;
  size_t vertices = 0;
  {
    CPGameObject* car = loader.Load("gaz_3110_main.rdf", 20).Get();
    std::vector<CPSmartPtr<CPGameObject>> parts;
    car->CollectObjects(parts);
    for (const auto& part : parts) {
      if (auto* mesh = dynamic_cast<CPRenderObject*>(part->GetRenderObject())) {
        vertices += mesh->GetLocalVertices().size();
      }
    }
    parts.clear();
    delete car;
  }
  double loadSeconds = 0;
  double readSeconds = 0;
  size_t bytes = 0;
  std::vector<char> buffer;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
      CPGameObject* car = loader.Load("gaz_3110_main.rdf", 20).Get();
      delete car;
    }
    loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
      bytes = ReadWhole("Data/Meshes/gaz_3110_main.rdf", buffer);
      benchmark::DoNotOptimize(buffer.data());
      bytes += ReadWhole("Data/Meshes/car.p3d", buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
    readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double loads = double(state.iterations()) * kLoads;
  state.counters["ms_per_load"] = loadSeconds * 1000 / loads;
  state.counters["ms_per_read"] = readSeconds * 1000 / loads;
  state.counters["ratio"] = loadSeconds / readSeconds;
  state.counters["vertices"] = double(vertices);
  state.counters["bytes"] = double(bytes);
  render.reset();
  materials.reset();
  SetGfxSystemFactory(nullptr);
}

}  // namespace

BENCHMARK(BM_LoadCar)->Unit(benchmark::kMillisecond);
