// The CPU cost of one frame on the null device: 2000 render objects (boxes of
// 24 vertices and 36 indices) in 50 materials are submitted to the render
// block, batched, filed in the render queue, written into the buffer ring and
// drawn. One iteration is one frame. "Still" objects keep their world-space
// vertices from frame to frame; "Moving" ones all move every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "platform/gfx/NullDevice.h"
#include "support/TempDir.h"
#include "world/PGameObject.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kEffects = 10;
constexpr int kTextureSets = 5;  // 10 effects x 5 texture sets = 50 materials

// A unit box: 6 faces of 4 vertices.
void AddBox(CPRenderObject& mesh) {
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& f : n) {
    const PVector3 normal(f[0], f[1], f[2]);
    const PVector3 u(f[1], f[2], f[0]);
    const PVector3 v = Vec3Cross(normal, u);
    const uint16_t base = uint16_t(mesh.GetLocalVertices().size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      const PVector3 p = (normal + u * c[0] + v * c[1]) * 0.5f;
      CPVertex vertex;
      vertex.x = p.x;
      vertex.y = p.y;
      vertex.z = p.z;
      vertex.nx = normal.x;
      vertex.ny = normal.y;
      vertex.nz = normal.z;
      vertex.diffuse = 0xFFFFFFFF;
      vertex.tu0 = (c[0] + 1) / 2;
      vertex.tv0 = (c[1] + 1) / 2;
      mesh.GetLocalVertices().push_back(vertex);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
      mesh.GetIndices().push_back(uint16_t(base + i));
    }
  }
}

class Scene {
 public:
  Scene() {
    CPLog::Instance().SetEchoToStderr(false);
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    for (int e = 0; e < kEffects; ++e) {
      TempDir::WriteFile("data/effects/fx" + std::to_string(e) + ".fx",
                         "parameter texture tex0\ntechnique t\n  pass p\n");
    }
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    m_render->Start();
    m_render->SetDefaultStates();
    for (int i = 0; i < kObjects; ++i) {
      const int material = i % (kEffects * kTextureSets);
      auto object = std::make_unique<CPGameObject>("box");
      auto* mesh = new CPRenderObject(object.get());
      AddBox(*mesh);
      mesh->SetMaterial(m_materials->GetMaterial(
          20 + material % 3, "fx" + std::to_string(material % kEffects) + ".fx",
          {"t" + std::to_string(material / kEffects) + ".tga"}));
      object->SetRenderObject(RENDERKIND_OBJECT, mesh);
      object->SetPosition(PVector3(float(i % 50), float(i / 50), 0));
      object->UpdateTransform();
      m_objects.push_back(std::move(object));
    }
  }
  ~Scene() {
    m_render.reset();
    m_objects.clear();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
  }

  void Frame(bool moving) {
    ++g_FrameCount;
    CPRenderBlock& block = *m_render->GetRenderBlock();
    for (const auto& object : m_objects) {
      if (moving) {
        object->SetPosition(object->GetPosition() + PVector3(0, 0, 0.01f));
        object->UpdateTransform();
      }
      block.AddObjectTree(object.get());
    }
    m_render->RenderFrame();
  }

  // The null device keeps a record of every call, which would grow for ever.
  void ForgetRecord() { m_system->lastDevice->ClearRecord(); }

  size_t Draws() {
    m_system->lastDevice->ClearRecord();
    Frame(false);
    return m_system->lastDevice->Draws().size();
  }

 private:
  TempDir m_dir;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

void Run(benchmark::State& state, bool moving) {
  Scene scene;
  for (auto _ : state) {
    scene.Frame(moving);
    state.PauseTiming();
    scene.ForgetRecord();
    state.ResumeTiming();
  }
  state.counters["draws"] = double(scene.Draws());
  state.counters["objects"] = kObjects;
}

void BM_FrameStill(benchmark::State& state) {
  Run(state, false);
}
void BM_FrameMoving(benchmark::State& state) {
  Run(state, true);
}

}  // namespace

BENCHMARK(BM_FrameStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMoving)->Unit(benchmark::kMicrosecond);
