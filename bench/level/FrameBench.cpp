// The demo level's frame on the OpenGL device (see DemoLevelGL.h), the car
// standing (argument 0) or driving off at full throttle (1): frames per
// second, the main thread's processor time and the whole process's per frame,
// beside two references timed in the same iterations, each in a context of
// its own at the same size: the replay of one of the level's frames as the
// device issued it, drawn by a minimal program with plain shaders written
// for each draw, lit and fogged as the device does (GLFrameReplay.h: what
// the same draws cost done plainly), and the minimal
// program's frame (cleared, blitted and presented). Each iteration waits for
// the rasteriser at its ends. The GL calls the device makes per draw, the
// indices it draws and the bytes it sends per frame are counted over frames
// of their own, untimed. update_ms is the part of the game's frame that the
// replay has no share of: the physics step and the level's update (wall
// time), beside main_cpu_ms and replay_cpu_ms, each side's main thread per frame.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "DemoLevelGL.h"
#include "GLCallCounter.h"
#include "GLFrameReplay.h"
#include "MinimalGLFrame.h"
#include "ThreadClock.h"

namespace {

constexpr int kFrames = 10;
constexpr int kCountedFrames = 5;

void DemoFrames(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  {
    DemoLevel level;
    if (!level.Open(state)) {
      return;
    }
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    MinimalGLFrame reference(kWidth, kHeight);
    SDL_GL_MakeCurrent(window, context);
    if (!reference.Valid()) {
      state.SkipWithError("the minimal program's context does not open");
      return;
    }
    double update = 0;
    level.Settle(moving, &update);
    CGLCallCounter counter;
    counter.Install();
    level.Frame(&update);
    counter.Clear();
    for (int i = 0; i < kCountedFrames; ++i) {
      level.Frame(&update);
    }
    const PGLCallCount count = counter.Count();
    const bool counted = counter.AllInstalled();
    counter.Remove();
    if (!counted) {
      state.SkipWithError("a GL entry point was resolved during the counted frames");
      return;
    }
    PGfxFrameRecord record;
    g_Device->RecordFrame(&record);
    level.Frame(&update);
    if (!record.complete) {
      state.SkipWithError("the recorded frame did not reach its Present");
      return;
    }
    std::string problem;
    GLFrameReplay replay(record, &problem);
    SDL_GL_MakeCurrent(window, context);
    if (!replay.Valid()) {
      state.SkipWithError(("the replay does not open: " + problem).c_str());
      return;
    }
    update = 0;
    double gameWall = 0, gameThread = 0, gameProcess = 0;
    double minimalWall = 0, minimalThread = 0, minimalProcess = 0;
    double replayWall = 0, replayThread = 0, replayProcess = 0;
    for (auto _ : state) {
      // Each side waits for the rasteriser alone: reading the frame back
      // would add a copy of it to the game's side only.
      glFinish();
      double wall = WallSeconds(), thread = ThreadCpuMicroseconds(), process = ProcessCpuSeconds();
      for (int i = 0; i < kFrames; ++i) {
        level.Frame(&update);
      }
      glFinish();
      gameWall += WallSeconds() - wall;
      gameThread += ThreadCpuMicroseconds() - thread;
      gameProcess += ProcessCpuSeconds() - process;
      reference.MakeCurrent();
      reference.Frame();
      glFinish();
      wall = WallSeconds(), thread = ThreadCpuMicroseconds(), process = ProcessCpuSeconds();
      for (int i = 0; i < kFrames; ++i) {
        reference.Frame();
      }
      glFinish();
      minimalWall += WallSeconds() - wall;
      minimalThread += ThreadCpuMicroseconds() - thread;
      minimalProcess += ProcessCpuSeconds() - process;
      replay.MakeCurrent();
      replay.Frame();
      glFinish();
      wall = WallSeconds(), thread = ThreadCpuMicroseconds(), process = ProcessCpuSeconds();
      for (int i = 0; i < kFrames; ++i) {
        replay.Frame();
      }
      glFinish();
      replayWall += WallSeconds() - wall;
      replayThread += ThreadCpuMicroseconds() - thread;
      replayProcess += ProcessCpuSeconds() - process;
      SDL_GL_MakeCurrent(window, context);
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["fps"] = frames / gameWall;
    state.counters["fps_replay"] = frames / replayWall;
    state.counters["frame/replay"] = gameWall / replayWall;
    state.counters["main_cpu/replay"] = gameThread / replayThread;
    state.counters["process_cpu/replay"] = gameProcess / replayProcess;
    state.counters["replay_draws"] = double(record.draws.size());
    state.counters["fps_minimal"] = frames / minimalWall;
    state.counters["frame/minimal"] = gameWall / minimalWall;
    state.counters["main_cpu_ms"] = gameThread / frames / 1e3;
    state.counters["replay_cpu_ms"] = replayThread / frames / 1e3;
    state.counters["update_ms"] = update / frames * 1e3;
    state.counters["main_cpu/minimal"] = gameThread / minimalThread;
    state.counters["process_cpu_ms"] = gameProcess / frames * 1e3;
    state.counters["process_cpu/minimal"] = gameProcess / minimalProcess;
    state.counters["draws"] = double(count.draws) / kCountedFrames;
    state.counters["indices"] = double(count.indices) / kCountedFrames;
    state.counters["gl_calls/draw"] =
        double(count.calls) / double(std::max<uint64_t>(1, count.draws));
    state.counters["KB_sent"] = double(count.bytes) / 1024 / kCountedFrames;
  }
}
BENCHMARK(DemoFrames)
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
