// The demo on a real X display (a virtual one, Xvfb), driven as a player
// drives it: a key tapped faster than a frame, and the window resized to
// another shape. Skipped where Xvfb, xdotool or xwd is not installed
// (scripts/setup installs them). Waits are for what the game writes or
// shows, with generous bounds; the game's clock is the fixed frame clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "GameProcess.h"
#include "support/WaitUntil.h"

namespace {

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A virtual X server on a display number of its own choosing.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const char* command =
        "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt 2>xvfb.txt";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command),
                    nullptr};
    if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
      m_pid = -1;
      return;
    }
    WaitUntil([&] {
      const std::string text = TempDir::ReadFile("display.txt");
      if (text.find('\n') == std::string::npos) {
        return false;
      }
      m_name = ":" + text.substr(0, text.find('\n'));
      return true;
    });
  }
  ~VirtualDisplay() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", empty when the server did not come up.
  const std::string& Name() const { return m_name; }

  // Runs an X client on the display; its standard output.
  std::string Run(const std::string& command) const {
    const std::string full = "DISPLAY=" + m_name + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(full.c_str(), "r")) {
      char buffer[65536];
      size_t read = 0;
      while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, read);
      }
      pclose(pipe);
    }
    return out;
  }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

// The screen as xwd writes it (ZPixmap, 3 or 4 bytes a pixel), 0xRRGGBB.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool RowIsBlack(int y, int x0, int x1) const {
    for (int x = x0; x < x1; ++x) {
      if ((At(x, y) & 0xF0F0F0) != 0) {
        return false;
      }
    }
    return true;
  }
};

bool ReadXwd(const std::string& bytes, Screen* screen) {
  const auto word = [&](size_t index) {
    const size_t at = index * 4;
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  if (bytes.size() < 100) {
    return false;
  }
  const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5);
  const uint32_t byteOrder = word(7), bytesPerLine = word(12), colours = word(19);
  const size_t data = size_t(headerSize) + size_t(colours) * 12;
  // Xvfb's 24-bit screen keeps each pixel in 4 bytes, whatever the header's
  // bits per pixel say.
  const uint32_t step = width ? bytesPerLine / width : 0;
  if (format != 2 || (step != 3 && step != 4) || width > 8192 || height > 8192 ||
      bytes.size() < data + size_t(bytesPerLine) * height) {
    return false;
  }
  screen->width = int(width);
  screen->height = int(height);
  screen->pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + data +
                         size_t(y) * bytesPerLine + size_t(x) * step;
      // Least significant byte first (byte order 0): blue, green, red.
      screen->pixels[size_t(y) * width + x] =
          byteOrder == 0 ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                         : uint32_t(p[step - 3]) << 16 | uint32_t(p[step - 2]) << 8 | p[step - 1];
    }
  }
  return true;
}

}  // namespace

// A Return tapped down and up between two frames still presses the focused
// "Start race"; the picture, 4:3, keeps its shape in a window made 1200 x 1000,
// with black bars above and below.
TEST(DemoOnADisplay, ATappedKeyCountsAndATallWindowGetsBars) {
  for (const char* program : {"Xvfb", "xdotool", "xwd"}) {
    if (!Installed(program)) {
      GTEST_SKIP() << program << " is not installed";
    }
  }
  TempDir dir;
  CopyDemoGame();
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\n");
  const std::string main = TempDir::ReadFile("Data/Scripts/main.lua");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "local out = io.open('ScriptData/play.txt', 'a')\n"
                     "local FrameDone = Update\n"
                     "local frames, stage = 0, 0\n"
                     "function Update()\n"
                     "  frames = frames + 1\n"
                     "  if stage == 0 and frames == 60 then\n"
                     "    out:write('menu\\n') out:flush() stage = 1\n"
                     "  elseif stage == 1 and IsRaceStarted() then\n"
                     "    out:write('race\\n') out:flush() stage = 2\n"
                     "  end\n"
                     "  return FrameDone()\n"
                     "end\n" +
                         main);
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << TempDir::ReadFile("xvfb.txt");
  GameProcess game(
      {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "MUD_FIXED_FRAME_SECONDS=0.05"});
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitForFileText("ScriptData/play.txt", "menu\n"))
      << TempDir::ReadFile("log.txt");
  std::string window;
  ASSERT_TRUE(game.WaitFor([&] {
    window = display.Run("xdotool search --name Rumbledrome");
    return !window.empty();
  }));
  window = window.substr(0, window.find('\n'));
  display.Run("timeout 10 xdotool windowfocus --sync " + window);

  // Down and up in one go: both reach the game before its next frame.
  display.Run("xdotool keydown Return keyup Return");
  EXPECT_TRUE(game.WaitForFileText("ScriptData/play.txt", "race\n"))
      << TempDir::ReadFile("log.txt");

  display.Run("xdotool windowsize " + window + " 1200 1000");
  Screen screen;
  // 640 x 480 in 1200 x 1000 is 1200 x 900 with bars of 50 above and below.
  const bool barred = game.WaitFor([&] {
    if (!ReadXwd(display.Run("xwd -root -silent"), &screen) || screen.width < 1200 ||
        screen.height < 1000) {
      return false;
    }
    bool picture = false;
    for (int x = 0; x < 1200 && !picture; ++x) {
      picture = (screen.At(x, 500) & 0xF0F0F0) != 0;
    }
    return picture && screen.RowIsBlack(2, 0, 1200) && screen.RowIsBlack(47, 0, 1200) &&
           screen.RowIsBlack(953, 0, 1200) && screen.RowIsBlack(997, 0, 1200) &&
           !screen.RowIsBlack(55, 0, 1200);
  });
  EXPECT_TRUE(barred);
  game.Signal(SIGTERM);
  EXPECT_EQ(game.WaitForExit(), 0) << TempDir::ReadFile("stderr.txt");
}
