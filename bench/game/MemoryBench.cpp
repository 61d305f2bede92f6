// Peak resident memory of the game on the demo level beside a minimal program
// plus the bytes the game loads. The programs run as processes of their own
// for the same number of frames at the same size, measured by the kernel (the
// children's ru_maxrss, their VmHWM at exit):
// - the game program, headless, in a game directory whose data is the
//   build's demo data and whose main script gives the player the demo's car,
//   loads and starts "level1" and ends the loop after the frames;
// - this program started again as the reference, doing the game's kinds of
//   work plainly: an SDL window with an OpenGL 3.3 context that draws one
//   textured quad with a plain program, clears a framebuffer object, blits it
//   to the window and presents, every frame, and an OpenAL device with a
//   context, as the game opens for its sounds;
// - and, for the figure of earlier runs, the same program with the window's
//   frame alone ("minimal").
// The loaded bytes are those of every texture (every mip level, as stored)
// and every static vertex and index buffer the game holds on the demo level,
// counted on the null device from the renderer's start: the loading screen's
// images, the particle tables', the shot prototypes' and the fonts' made at
// start-up, and the level's. The ratio is game / (reference + loaded bytes).
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DemoLevelScene.h"
#include "GLProgram.h"
#include "MinimalGLFrame.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"
#include "ui/PFont.h"
#include "weapons/PWeaponsSystem.h"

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

// One quad of a 2x2 texture drawn with a plain program: what any drawing of
// textured geometry makes the driver hold (the program and the code it
// generates for the draw). The compiler's memory is handed back once the
// program is built, as the game's device does after the frames that build.
class PlainTexturedQuad {
 public:
  PlainTexturedQuad() {
    const char* vertexSource =
        "#version 330 core\n"
        "layout(location = 0) in vec2 position;\n"
        "out vec2 uv;\n"
        "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.5, 1); }\n";
    const char* fragmentSource =
        "#version 330 core\n"
        "uniform sampler2D image;\n"
        "in vec2 uv;\n"
        "out vec4 color;\n"
        "void main() { color = texture(image, uv); }\n";
    std::string error;
    m_program = LinkGLProgram(vertexSource, fragmentSource, &error);
    glReleaseShaderCompiler();
    m_valid = error.empty();
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    const uint32_t pixels[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  ~PlainTexturedQuad() {
    glDeleteTextures(1, &m_texture);
    glDeleteBuffers(1, &m_buffer);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteProgram(m_program);
  }
  PlainTexturedQuad(const PlainTexturedQuad&) = delete;
  PlainTexturedQuad& operator=(const PlainTexturedQuad&) = delete;

  bool Valid() const { return m_valid; }
  void Draw() {
    glUseProgram(m_program);
    glBindVertexArray(m_vertexArray);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  GLuint m_program = 0;
  GLuint m_vertexArray = 0;
  GLuint m_buffer = 0;
  GLuint m_texture = 0;
  bool m_valid = false;
};

// The reference program; `minimal` leaves out the quad and the sound device.
int RunReference(bool minimal) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  ALCdevice* audio = minimal ? nullptr : alcOpenDevice(nullptr);
  ALCcontext* sounds = audio ? alcCreateContext(audio, nullptr) : nullptr;
  if (!minimal && !sounds) {
    return 1;
  }
  {
    MinimalGLFrame reference(kWidth, kHeight);
    if (!reference.Valid()) {
      return 1;
    }
    std::unique_ptr<PlainTexturedQuad> quad;
    if (!minimal) {
      quad = std::make_unique<PlainTexturedQuad>();
      if (!quad->Valid()) {
        return 1;
      }
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      if (quad) {
        quad->Draw();
      }
      reference.Frame();
    }
  }
  if (sounds) {
    alcDestroyContext(sounds);
  }
  if (audio) {
    alcCloseDevice(audio);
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

// The bytes of the textures and static buffers created on the null device.
struct LoadedBytes {
  uint64_t level = 0;  // made by the level's load and start
  uint64_t all = 0;    // made from the renderer's start on
};

// Counts the creations of `calls` into `bytes`.
void CountCreations(const std::vector<std::string>& calls, uint64_t* bytes) {
  for (const std::string& call : calls) {
    std::istringstream in(call);
    std::string name;
    uint64_t length = 0;
    uint32_t usage = 0;
    in >> name;
    if (name == "CreateTexture") {
      *bytes += TextureBytes(call);
    } else if (name == "CreateVertexBuffer" || name == "CreateIndexBuffer") {
      in >> length >> std::hex >> usage;
      if (!(usage & USAGE_DYNAMIC)) {
        *bytes += length;
      }
    }
  }
}

// The demo level's services as the program starts them (the weapons system
// reads its shot prototypes, the font manager its fonts), then the level.
LoadedBytes DemoLevelBytes() {
  DemoLevelScene scene;
  if (!scene.Ready()) {
    return {};
  }
  CPWeaponsSystem weapons;
  SPFontManager fonts;
  if (!weapons.Start()) {
    return {};
  }
  fonts.LoadFonts();
  LoadedBytes bytes;
  CountCreations(scene.Device().Calls(), &bytes.all);
  scene.Device().ClearRecord();
  if (!scene.LoadAndStart()) {
    return {};
  }
  CountCreations(scene.Device().Calls(), &bytes.level);
  bytes.all += bytes.level;
  return bytes;
}

// A game directory whose data is the demo's and whose main script loads the
// demo level and lets the loop run kFrames passes.
void WriteGame() {
  const std::filesystem::path data = std::filesystem::path(BuiltGameDir()) / "Data";
  std::filesystem::create_directories("Data");
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().filename() != "Scripts") {
      // Copied: the game refuses to read through links that lead out of its
      // directory.
      std::filesystem::copy(entry.path(), "Data" / entry.path().filename(),
                            std::filesystem::copy_options::recursive);
    }
  }
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "InitPlayer()\n"
                     "SetPlayerName(\"" +
                         std::string(DemoLevelScene::kDemoCarName) +
                         "\")\n"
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
  long minimal = -1;
  const LoadedBytes loaded = DemoLevelBytes();
  if (loaded.level == 0) {
    state.SkipWithError("the demo level did not load on the null device");
    return;
  }
  for (auto _ : state) {
    TempDir dir;
    WriteGame();
    game = PeakOfChild({BuiltProgram()});
    reference = PeakOfChild({g_self, "--reference"});
    minimal = PeakOfChild({g_self, "--minimal-reference"});
  }
  if (game < 0 || reference < 0 || minimal < 0) {
    state.SkipWithError("a program failed");
    return;
  }
  const double loadedKiB = double(loaded.all) / 1024;
  const double levelKiB = double(loaded.level) / 1024;
  state.counters["game_KiB"] = double(game);
  state.counters["reference_KiB"] = double(reference);
  state.counters["minimal_KiB"] = double(minimal);
  state.counters["loaded_KiB"] = loadedKiB;
  state.counters["level_KiB"] = levelKiB;
  state.counters["game/(reference+loaded)"] = double(game) / (double(reference) + loadedKiB);
  state.counters["game/(minimal+level)"] = double(game) / (double(minimal) + levelKiB);
}
BENCHMARK(PeakResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) {
    return RunReference(false);
  }
  if (argc > 1 && std::strcmp(argv[1], "--minimal-reference") == 0) {
    return RunReference(true);
  }
  char path[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  g_self = length > 0 ? std::string(path, size_t(length)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
