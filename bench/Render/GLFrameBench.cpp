// The main thread's CPU per frame on the OpenGL device (SDL offscreen window,
// software rasteriser), each frame beside a reference timed in the same
// iterations, in a context of its own at the same size:
// - "EmptyFrame/post_effects:0": the empty frame without bloom and motion
//   blur, beside the minimal program's frame, which clears a framebuffer
//   object, blits it to the window and presents ("empty/clear_only");
// - "EmptyFrame/post_effects:1": the empty frame with them, beside the replay
//   of one of its own frames as the device issued it (GLFrameReplay.h:
//   "empty/replay");
// - "BoxFrame": 2000 boxes in 50 materials without the post effects, beside
//   the replay of one of its own frames ("boxes/replay") and beside a minimal
//   GL program drawing the same boxes from one mesh, a draw per box
//   (MinimalBoxFrame.h: "boxes/minimal"). Both references' pictures are
//   compared with the device's once, untimed: the share of pixels off by
//   more than 2 in a channel is printed ("replay_px_off", "minimal_px_off").
// Run with --benchmark_repetitions=5: the medians give the ratios, the
// standard deviations the spread. The GL calls the device makes per draw and
// the bytes it sends per frame of boxes are counted in frames of their own,
// untimed.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BoxScene.h"
#include "GLCallCounter.h"
#include "GLFrameReplay.h"
#include "MinimalBoxFrame.h"
#include "MinimalGLFrame.h"
#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "SideBySide.h"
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
  const std::vector<std::unique_ptr<CPGameObject>>& Objects() const { return m_objects; }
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

// A frame of the device: with or without the boxes and the post effects.
struct DeviceFrame {
  GLScene& scene;
  bool boxes;
  bool postEffects;
  void MakeCurrent() const { scene.MakeCurrent(); }
  void Frame() const {
    g_Settings.bloom = postEffects ? 1 : 0;
    scene.Frame(boxes);
  }
};

// The main thread's time per frame of each, kFrames of each in every
// iteration, after one untimed frame that takes the costs of the switch of
// context. Adds the figure and each reference to its SideBySide.
template <typename... References>
void TimeFrames(benchmark::State& state, DeviceFrame figure,
                std::pair<References*, SideBySide*>... references) {
  for (auto _ : state) {
    figure.MakeCurrent();
    figure.Frame();
    const double start = ThreadCpuMicroseconds();
    for (int i = 0; i < kFrames; ++i) {
      figure.Frame();
    }
    const double figureMicros = (ThreadCpuMicroseconds() - start) / kFrames;
    const auto reference = [&](auto* frame, SideBySide* sides) {
      frame->MakeCurrent();
      frame->Frame();
      const double referenceStart = ThreadCpuMicroseconds();
      for (int i = 0; i < kFrames; ++i) {
        frame->Frame();
      }
      sides->Add(state, figureMicros, (ThreadCpuMicroseconds() - referenceStart) / kFrames);
    };
    (reference(references.first, references.second), ...);
  }
  figure.MakeCurrent();
}

// One of the device's frames recorded.
bool Record(DeviceFrame frame, PGfxFrameRecord* record) {
  frame.MakeCurrent();
  frame.Frame();
  g_Device->RecordFrame(record);
  frame.Frame();
  return record->complete;
}

std::vector<uint32_t> DevicePixels(DeviceFrame frame) {
  frame.MakeCurrent();
  frame.Frame();
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  g_Device->ReadPixels(&pixels, &width, &height);
  return pixels;
}

// The share of pixels with a channel more than 2 apart.
double PixelsOff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    return 1;
  }
  size_t off = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 2) {
        ++off;
        break;
      }
    }
  }
  return double(off) / double(a.size());
}

void EmptyFrame(benchmark::State& state) {
  const bool postEffects = state.range(0) != 0;
  GLScene scene;
  if (!scene.Started()) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  const DeviceFrame frame{scene, false, postEffects};
  SideBySide sides;
  if (!postEffects) {
    MinimalGLFrame clearOnly(kWidth, kHeight);
    if (!clearOnly.Valid()) {
      state.SkipWithError("the minimal program's context does not open");
      return;
    }
    TimeFrames(state, frame, std::pair{&clearOnly, &sides});
    sides.SetCounters(state, "empty", "clear_only");
    state.counters["empty/clear_only"] = sides.Ratio();
    return;
  }
  PGfxFrameRecord record;
  if (!Record(frame, &record)) {
    state.SkipWithError("the recorded frame did not reach its Present");
    return;
  }
  std::string problem;
  GLFrameReplay replay(record, &problem);
  if (!replay.Valid()) {
    state.SkipWithError(("the replay does not open: " + problem).c_str());
    return;
  }
  TimeFrames(state, frame, std::pair{&replay, &sides});
  sides.SetCounters(state, "empty", "replay");
  state.counters["empty/replay"] = sides.Ratio();
  state.counters["replay_draws"] = double(record.draws.size());
}
BENCHMARK(EmptyFrame)
    ->ArgName("post_effects")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The boxes as the minimal box program draws them: the box's mesh, each box
// at its place under the camera's view and projection as the device had
// them for the recorded frame (its first box draw's matrix, whose world is
// the identity: the device draws the boxes' world positions), in the order
// of their materials, the scene's colours and fog as the device was given
// them.
MinimalBoxScene BoxesOf(const GLScene& scene, const PGfxFrameRecord& record) {
  MinimalBoxScene boxes;
  CPGameObject owner("box");
  CPRenderObject mesh(&owner);
  AddBox(mesh);
  for (const CPVertex& vertex : mesh.GetLocalVertices()) {
    boxes.positions.insert(boxes.positions.end(), {vertex.x, vertex.y, vertex.z});
  }
  boxes.indices = mesh.GetIndices();
  const auto first =
      std::find_if(record.draws.begin(), record.draws.end(),
                   [](const PGfxRecordedDraw& draw) { return !draw.pretransformed; });
  const auto clear = std::find_if(
      record.steps.begin(), record.steps.end(),
      [](const PGfxRecordedStep& step) { return step.kind == PGfxRecordedStep::Clear; });
  if (first == record.draws.end() || clear == record.steps.end()) {
    return boxes;
  }
  const PGfxRecordedShading& shading = first->shading;
  boxes.sceneAmbient = shading.globalAmbient;
  boxes.fog = {shading.fogParams[0], shading.fogParams[1]};
  boxes.fogColor = shading.fogColor;
  boxes.clearColor = clear->clearColor;
  boxes.state = first->state;
  const MinimalBoxScene::Material material{shading.material[1], shading.material[3],
                                           shading.material[0][3]};
  boxes.palette.assign(kBoxEffects * kBoxTextureSets, material);
  // The clip matrix of a box at (x, y, z): the translation's rows times the
  // view and projection, whose memory is Direct3D's rows.
  const std::array<float, 16>& viewProjection = first->matrix;
  for (size_t m = 0; m < boxes.palette.size(); ++m) {
    for (size_t i = m; i < scene.Objects().size(); i += boxes.palette.size()) {
      const PVector3& at = scene.Objects()[i]->GetPosition();
      std::array<float, 16> matrix = viewProjection;
      for (int c = 0; c < 4; ++c) {
        matrix[size_t(12 + c)] =
            at.x * viewProjection[size_t(c)] + at.y * viewProjection[size_t(4 + c)] +
            at.z * viewProjection[size_t(8 + c)] + viewProjection[size_t(12 + c)];
      }
      boxes.matrices.push_back(matrix);
      boxes.materials.push_back(m);
    }
  }
  return boxes;
}

void BoxFrame(benchmark::State& state) {
  GLScene scene;
  if (!scene.Started()) {
    state.SkipWithError("no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  const DeviceFrame frame{scene, true, false};
  // Counted after a frame of boxes has resolved every entry point it uses.
  frame.MakeCurrent();
  frame.Frame();
  CGLCallCounter counter;
  counter.Install();
  frame.Frame();
  counter.Clear();
  frame.Frame();
  const PGLCallCount count = counter.Count();
  const bool counted = counter.AllInstalled();
  counter.Remove();
  if (!counted) {
    state.SkipWithError("a GL entry point was resolved during the counted frame");
    return;
  }
  PGfxFrameRecord record;
  if (!Record(frame, &record)) {
    state.SkipWithError("the recorded frame did not reach its Present");
    return;
  }
  const std::vector<uint32_t> pixels = DevicePixels(frame);
  std::string problem;
  GLFrameReplay replay(record, &problem);
  const MinimalBoxScene boxes = BoxesOf(scene, record);
  MinimalBoxFrame minimal(kWidth, kHeight, boxes, &problem);
  if (!replay.Valid() || !minimal.Valid()) {
    state.SkipWithError(("a reference does not open: " + problem).c_str());
    return;
  }
  replay.Frame();
  state.counters["replay_px_off"] = PixelsOff(pixels, replay.BackBufferPixels());
  minimal.MakeCurrent();
  minimal.Frame();
  state.counters["minimal_px_off"] = PixelsOff(pixels, minimal.Pixels());
  SideBySide besideReplay, besideMinimal;
  TimeFrames(state, frame, std::pair{&replay, &besideReplay}, std::pair{&minimal, &besideMinimal});
  besideReplay.SetCounters(state, "boxes", "replay");
  besideMinimal.SetCounters(state, "boxes", "minimal");
  state.counters.erase("ratio");
  state.counters["boxes/replay"] = besideReplay.Ratio();
  state.counters["boxes/minimal"] = besideMinimal.Ratio();
  state.counters["draws"] = double(count.draws);
  state.counters["gl_calls"] = double(count.calls);
  state.counters["gl_calls/draw"] =
      double(count.calls) / double(std::max<uint64_t>(1, count.draws));
  state.counters["KB_sent"] = double(count.bytes) / 1024;
}
BENCHMARK(BoxFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
