// The CPU cost of one frame on the null device: 2000 render objects (boxes of
// 24 vertices and 36 indices) in 50 materials are submitted to the render
// block, batched, filed in the render queue, written into the buffer ring and
// drawn. "Still" objects keep their world-space vertices from frame to frame;
// "Moving" ones all move every frame.
//
// Each frame is measured beside its reference, timed in the same iteration:
// the bare data movement of the engine's layout (the same vertex and index
// bytes copied into a ring pair with the indices rebased, after a sort of 2000
// keys), and for moving objects the same plus the transform of every box's 24
// vertices. Both are timed in this thread's processor time, so that other
// load on the machine counts in neither; the frame runs without bloom and
// motion blur and the null device keeps no record of the calls, work the
// reference does not do and no game frame does. Run with
// --benchmark_repetitions=5 and read the medians of the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BoxScene.h"
#include "Render/PDevice.h"
#include "Render/PIVertexBuffer.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "ThreadClock.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "platform/gfx/NullDevice.h"

namespace {

class Scene {
 public:
  Scene() {
    CPLog::Instance().SetEchoToStderr(false);
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    WriteBoxEffects();
    m_bloom = g_Settings.bloom;
    g_Settings.bloom = 0;
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    m_render->Start();
    m_render->SetDefaultStates();
    m_objects = MakeBoxes(*m_materials);
    // The device's record of every call is the test double's work, which
    // no game frame does.
    m_system->lastDevice->SetRecording(false);
  }
  ~Scene() {
    m_render.reset();
    m_objects.clear();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
    g_Settings.bloom = m_bloom;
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

  size_t Draws() {
    CNullDevice& device = *m_system->lastDevice;
    device.SetRecording(true);
    device.ClearRecord();
    Frame(false);
    const size_t draws = device.Draws().size();
    device.ClearRecord();
    device.SetRecording(false);
    return draws;
  }

  const std::vector<std::unique_ptr<CPGameObject>>& Objects() const { return m_objects; }

 private:
  TempDir m_dir;
  int m_bloom = 0;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

// The reference: each box's data in its own allocations, as the objects hold
// them, moved into one ring pair in the order of a sort by material.
class Movement {
 public:
  explicit Movement(const std::vector<std::unique_ptr<CPGameObject>>& objects)
      : m_vertices(CPIVertexBuffer::kDefaultVertexCapacity),
        m_indices(CPIVertexBuffer::kDefaultIndexCapacity) {
    for (size_t i = 0; i < objects.size(); ++i) {
      auto* mesh = dynamic_cast<CPRenderObject*>(objects[i]->GetRenderObject());
      Box box;
      box.local = mesh->GetLocalVertices();
      box.world = box.local;
      box.indices = mesh->GetIndices();
      box.matrix = objects[i]->GetWorldMatrix();
      m_boxes.push_back(std::move(box));
      m_keys.push_back(uint64_t(i % (kBoxEffects * kBoxTextureSets)) << 32 | i);
    }
    // Sorted input would make the sort nearly free.
    std::reverse(m_keys.begin(), m_keys.end());
  }

  void Frame(bool moving) {
    if (moving) {
      for (Box& box : m_boxes) {
        box.matrix.m[3][2] += 0.01f;
        Transform(box);
      }
    }
    m_sorted = m_keys;
    std::sort(m_sorted.begin(), m_sorted.end());
    size_t vertex = 0;
    size_t index = 0;
    for (uint64_t key : m_sorted) {
      const Box& box = m_boxes[key & 0xFFFFFFFF];
      std::memcpy(&m_vertices[vertex], box.world.data(), box.world.size() * sizeof(CPVertex));
      for (size_t i = 0; i < box.indices.size(); ++i) {
        m_indices[index + i] = uint16_t(box.indices[i] + vertex);
      }
      vertex += box.world.size();
      index += box.indices.size();
    }
    benchmark::DoNotOptimize(m_vertices.data());
    benchmark::DoNotOptimize(m_indices.data());
  }

 private:
  struct Box {
    std::vector<CPVertex> local;
    std::vector<CPVertex> world;
    std::vector<uint16_t> indices;
    PMatrix matrix;
  };

  static void Transform(Box& box) {
    const auto& r = box.matrix.m;
    for (size_t i = 0; i < box.local.size(); ++i) {
      const CPVertex& in = box.local[i];
      CPVertex& out = box.world[i];
      out.x = in.x * r[0][0] + in.y * r[1][0] + in.z * r[2][0] + r[3][0];
      out.y = in.x * r[0][1] + in.y * r[1][1] + in.z * r[2][1] + r[3][1];
      out.z = in.x * r[0][2] + in.y * r[1][2] + in.z * r[2][2] + r[3][2];
      out.nx = in.nx * r[0][0] + in.ny * r[1][0] + in.nz * r[2][0];
      out.ny = in.nx * r[0][1] + in.ny * r[1][1] + in.nz * r[2][1];
      out.nz = in.nx * r[0][2] + in.ny * r[1][2] + in.nz * r[2][2];
    }
  }

  std::vector<Box> m_boxes;
  std::vector<uint64_t> m_keys;
  std::vector<uint64_t> m_sorted;
  std::vector<CPVertex> m_vertices;
  std::vector<uint16_t> m_indices;
};

void Run(benchmark::State& state, bool moving) {
  Scene scene;
  Movement movement(scene.Objects());
  double frames = 0;
  double references = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMicroseconds();
    scene.Frame(moving);
    const double middle = ThreadCpuMicroseconds();
    movement.Frame(moving);
    const double end = ThreadCpuMicroseconds();
    frames += middle - start;
    references += end - middle;
  }
  const double n = double(state.iterations());
  state.counters["frame_us"] = frames / n;
  state.counters["movement_us"] = references / n;
  state.counters["frame/movement"] = frames / references;
  state.counters["draws"] = double(scene.Draws());
  state.counters["objects"] = kBoxes;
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
