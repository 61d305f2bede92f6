// The demo level's load time, from what "InitLevel" does to the first frame
// ready: CPLevel::Load("level1") (the level file, the models and their
// textures and effects, the physics road, the sky, the player's car with its
// physics body), CPLevel::Start, then the first level step and the frame the
// renderer draws from it, on the null device. Every iteration starts from
// fresh services, as the program's first level does, so no cache of an
// earlier load helps.
//
// The reference, in the same run, reads the bytes of the same files: every
// file the load opens for reading is recorded (the program is linked with
// fopen wrapped, so the file layer's opens are seen whatever reads them) and
// read again, in the same order and as often, with plain read calls. The
// files are in the page cache for both. Printed: the load in ms (wall clock
// and this thread's processor time; the first frame's part of it after the
// start), the read in ms, the ratio load / read, and whether the load meets
// its target of 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DemoLevelScene.h"
#include "ReadWhole.h"
#include "ThreadClock.h"

namespace {

constexpr double kTargetMilliseconds = 1000;

bool g_recording = false;
std::vector<std::string> g_opened;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_LoadDemoLevelToFirstFrame(benchmark::State& state) {
  double loadMs = 0, loadCpuMs = 0, frameMs = 0, readMs = 0;
  size_t bytes = 0, opens = 0, files = 0, draws = 0;
  std::vector<char> buffer;
  for (auto _ : state) {
    state.PauseTiming();
    {
      DemoLevelScene scene;
      if (!scene.Ready()) {
        state.SkipWithError("the renderer did not start");
        return;
      }
      scene.Device().ClearRecord();
      g_opened.clear();
      state.ResumeTiming();
      g_recording = true;
      const Clock::time_point start = Clock::now();
      const double cpuStart = ThreadCpuMicroseconds();
      CPLevel* level = scene.LoadAndStart();
      const Clock::time_point started = Clock::now();
      if (level) {
        scene.UpdateLevel();
        scene.RenderFrame();
      }
      frameMs += MillisecondsSince(started);
      loadCpuMs += (ThreadCpuMicroseconds() - cpuStart) / 1000;
      loadMs += MillisecondsSince(start);
      g_recording = false;
      state.PauseTiming();
      if (!level || !level->GetPlayerObject()) {
        state.SkipWithError("level1 did not load with its player car");
        return;
      }
      draws = scene.Device().Draws().size();
    }
    const Clock::time_point start = Clock::now();
    bytes = 0;
    for (const std::string& path : g_opened) {
      bytes += ReadWhole(path.c_str(), buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
    readMs += MillisecondsSince(start);
    opens = g_opened.size();
    files = std::set<std::string>(g_opened.begin(), g_opened.end()).size();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["load_ms"] = loadMs / n;
  state.counters["load_cpu_ms"] = loadCpuMs / n;
  state.counters["first_frame_ms"] = frameMs / n;
  state.counters["read_ms"] = readMs / n;
  state.counters["load/read"] = loadMs / readMs;
  state.counters["opens"] = double(opens);
  state.counters["files"] = double(files);
  state.counters["MB_read"] = double(bytes) / 1e6;
  state.counters["draws"] = double(draws);
  state.counters["under_1s"] = loadMs / n < kTargetMilliseconds ? 1 : 0;
}

}  // namespace

// Every fopen of the program's own code comes here (the target links with
// --wrap=fopen).
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  FILE* file = __real_fopen(path, mode);
  if (g_recording && file && mode && mode[0] == 'r') {
    g_opened.emplace_back(path);
  }
  return file;
}

BENCHMARK(BM_LoadDemoLevelToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
