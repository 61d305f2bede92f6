// Peak resident memory of the game on the demo level beside a minimal program
// plus the bytes the level loads. The programs run as processes of their own
// for the same number of frames at the same size, measured by the kernel (the
// children's ru_maxrss, their VmHWM at exit):
// - the game program, headless, in a game directory whose data is the
//   build's demo data and whose main script loads and starts "level1" and
//   ends the loop after the frames;
// - this program started again as the reference: an SDL window with an
//   OpenGL 3.3 context that clears a framebuffer object, blits it to the
//   window and presents, every frame.
// The level's bytes are those of the textures (every mip level, as stored)
// and the static vertex and index buffers its load creates, counted here on
// the null device. The ratio is game / (reference + level bytes).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DemoLevelScene.h"
#include "MinimalGLFrame.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

// The demo's own size.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFrames = 300;

// Runs a program to its end; its peak resident memory in KiB, or -1.
long PeakOfChild(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

int RunReference() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  {
    MinimalGLFrame reference(kWidth, kHeight);
    if (!reference.Valid()) {
      return 1;
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      reference.Frame();
    }
  }
  SDL_Quit();
  return 0;
}

// The bytes of one texture as its creation names it: "CreateTexture <width>
// <height> <levels> <format>[ cube]".
uint64_t TextureBytes(const std::string& call) {
  std::istringstream in(call.substr(std::strlen("CreateTexture ")));
  uint32_t width = 0, height = 0, levels = 0;
  std::string format, cube;
  in >> width >> height >> levels >> format >> cube;
  const uint64_t blockBytes = format == "dxt1" ? 8 : 16;
  uint64_t bytes = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint64_t w = std::max(1u, width >> level);
    const uint64_t h = std::max(1u, height >> level);
    bytes += format == "rgba8" ? w * h * 4 : ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
  }
  return cube == "cube" ? bytes * 6 : bytes;
}

// The bytes of the textures and static buffers the demo level's load creates.
uint64_t DemoLevelBytes() {
  DemoLevelScene scene;
  if (!scene.Ready()) {
    return 0;
  }
  scene.Device().ClearRecord();
  if (!scene.LoadAndStart()) {
    return 0;
  }
  uint64_t bytes = 0;
  for (const std::string& call : scene.Device().Calls()) {
    std::istringstream in(call);
    std::string name;
    uint64_t length = 0;
    uint32_t usage = 0;
    in >> name;
    if (name == "CreateTexture") {
      bytes += TextureBytes(call);
    } else if (name == "CreateVertexBuffer" || name == "CreateIndexBuffer") {
      in >> length >> std::hex >> usage;
      if (!(usage & USAGE_DYNAMIC)) {
        bytes += length;
      }
    }
  }
  return bytes;
}

// A game directory whose data is the demo's and whose main script loads the
// demo level and lets the loop run kFrames passes.
void WriteGame() {
  const std::filesystem::path data = std::filesystem::path(MUD_GAME_DIR) / "Data";
  std::filesystem::create_directories("Data");
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().filename() != "Scripts") {
      std::filesystem::create_symlink(entry.path(), "Data" / entry.path().filename());
    }
  }
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "InitLevel(\"level1\")\n"
                     "StartLevel()\n"
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  passes = passes + 1\n"
                     "  if passes == " +
                         std::to_string(kFrames) +
                         " then KillAllTasks() end\n"
                         "  Update()\n"
                         "end\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = " + std::to_string(kWidth) +
                                       "\r\nscreenHeight = " + std::to_string(kHeight) +
                                       "\r\nbloom = 1\r\n");
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
}

std::string g_self;

void PeakResidentMemory(benchmark::State& state) {
  long game = -1;
  long reference = -1;
  const uint64_t levelBytes = DemoLevelBytes();
  if (levelBytes == 0) {
    state.SkipWithError("the demo level did not load on the null device");
    return;
  }
  for (auto _ : state) {
    TempDir dir;
    WriteGame();
    game = PeakOfChild({MUDCRUSHER_PATH});
    reference = PeakOfChild({g_self, "--reference"});
  }
  if (game < 0 || reference < 0) {
    state.SkipWithError("a program failed");
    return;
  }
  state.counters["game_KiB"] = double(game);
  state.counters["reference_KiB"] = double(reference);
  state.counters["level_KiB"] = double(levelBytes) / 1024;
  state.counters["game/reference"] = double(game) / double(reference);
  state.counters["game/(reference+level)"] =
      double(game) / (double(reference) + double(levelBytes) / 1024);
}
BENCHMARK(PeakResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) {
    return RunReference();
  }
  char path[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  g_self = length > 0 ? std::string(path, size_t(length)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
