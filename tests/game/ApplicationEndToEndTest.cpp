// Runs the real game program headless in a game directory of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/BuildPaths.h"
#include "support/FontFiles.h"
#include "support/TempDir.h"

namespace {

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(ApplicationEndToEnd, RunsMainUntilItEndsTheLoopAndWritesTheConfigurationBack) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  passes = passes + 1\n"
                     "  if passes == 5 then KillAllTasks() end\n"
                     "  Update()\n"
                     "end\n");
  TempDir::WriteFile("config.cfg",
                     "startmenu = 0\r\n"
                     "screenWidth = 320\r\n"
                     "screenHeight=240\r\n"
                     "unknownKey = 5\r\n"
                     "+bloom\r\n"
                     "-weather\r\n"
                     "soundVolume = 0.25\r\n"
                     "frequency = 44100abc\r\n");
  const std::string actions = "fire;Fire;LCtrl;false\r\nnitro;Nitro;7;true\r\n";
  TempDir::WriteFile("Actions.cfg", actions);

  const std::string command = std::string("timeout 60 ") + BuiltProgram() + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");

  const std::string config = TempDir::ReadFile("config.cfg");
  EXPECT_EQ(CountLines(config), 34) << config;
  for (const char* line : {"startmenu = 0\r\n", "screenWidth = 320\r\n", "screenHeight = 240\r\n",
                           "bloom = 1\r\n", "weather = 0\r\n", "soundVolume = 0.25\r\n",
                           "frequency = 22050\r\n", "fullScreen = 0\r\n"}) {
    EXPECT_NE(config.find(line), std::string::npos) << line << " missing from\n" << config;
  }
  EXPECT_EQ(config.find("unknownKey"), std::string::npos);
  // Lines that cannot be read are named; their settings keep their values.
  const std::string log = TempDir::ReadFile("log.txt");
  for (const char* line : {"config.cfg: line 4: no setting is named \"unknownKey\"",
                           "config.cfg: line 8: \"44100abc\" is no value for frequency"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " missing from\n" << log;
  }
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), actions);
}

// The shell loads the fonts before the loop; a script's screens draw texts
// in them, and at the end the fonts go first, the screens with the script
// object store: texts set in the scripts' last slice draw nothing.
TEST(ApplicationEndToEnd, ScreensDrawInTheFontsAndGoAtTheEnd) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\nmenu t_interface interface\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "local screen = CreateInterface('menu', 0)\n"
                     "ActivateInterface(screen)\n"
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  SetText(screen, 'title', 'Hello')\n"
                     "  UpdateInterface(screen)\n"
                     "  passes = passes + 1\n"
                     "  if passes == 5 then KillAllTasks() end\n"
                     "  Update()\n"
                     "end\n");
  TempDir::WriteFile("Data/Scripts/menu.lua",
                     "local screen = nil\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do\n"
                     "    local command = GetCurrentCommand(globalObject)\n"
                     "    if command == 'add_object' then\n"
                     "      screen = StringToPointer(GetCurrentParams(globalObject))\n"
                     "    elseif command == 'release_all' then\n"
                     "      SetText(screen, 'title', 'Goodbye')\n"
                     "      UpdateInterface(screen)\n"
                     "    end\n"
                     "  end\n"
                     "  Update()\n"
                     "end\n");
  TempDir::WriteFile("Data/Interface/menu320.int",
                     "menu\nmenu.tga,64,64\noff\nwindow\npanel 0,0,64,64,0,0,64,64\n"
                     "text\ntitle small,10,10,title\n");
  // A listed font without its files shows that the list was read.
  TempDir::WriteFile("Data/Fonts/fonts.dat", "small\nabsent\n");
  TempDir::WriteFile("Data/Fonts/small.fnt", FontText(256, 256, 16, 16, AsciiGlyphs(8)));
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");

  const std::string command = std::string("timeout 60 ") + BuiltProgram() + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_NE(log.find("Fonts: Data\\Fonts\\absent.fnt cannot be read"), std::string::npos) << log;
  EXPECT_EQ(log.find("small"), std::string::npos) << log;
  EXPECT_EQ(log.find("Interface:"), std::string::npos) << log;
  EXPECT_EQ(log.find("Script Error"), std::string::npos) << log;
}

TEST(ApplicationEndToEnd, WithoutBindingsThereIsNoMainLoopButBothFilesAreWritten) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  // Would never end: the loop must not run at all.
  TempDir::WriteFile("Data/Scripts/main.lua", "while true do Update() end\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");

  const std::string command = std::string("timeout 60 ") + BuiltProgram() + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("config.cfg").find("screenWidth = 320\r\n"), std::string::npos);
  // The bindings file is written empty when the input task never started.
  EXPECT_TRUE(std::filesystem::exists("Actions.cfg"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "");
}

namespace {

// A game folder whose main script would never end the loop.
void WriteEndlessGame(const std::string& config) {
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua", "while true do Update() end\n");
  TempDir::WriteFile("config.cfg", config);
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
}

// Runs the program with extra environment settings; its exit code, or -1
// when it did not exit normally. Under the sanitizer run a leak report, or
// any other report, makes the exit code non-zero.
int RunGame(const std::string& environment) {
  const std::string command = environment + " timeout 120 " + BuiltProgram() + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CatchesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1;
    }
  }
  return false;
}

}  // namespace

// Closing the start dialog is its "Exit": nothing is written, and every
// service made so far is deleted.
TEST(ApplicationEndToEnd, LeavingFromTheStartDialogWritesNothingAndLeaksNothing) {
  TempDir dir;
  const std::string config = "startmenu = 1\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n";
  WriteEndlessGame(config);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = ::open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(BuiltProgram(), BuiltProgram(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window system turns SIGTERM into a request to close, once it has set
  // up its handler: wait for that, then close the dialog.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool exited = false;
  bool sent = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    if (!sent && CatchesSigterm(pid)) {
      // The handler is in place; the dialog shows moments later and sees
      // the close request at its first frame.
      kill(pid, SIGTERM);
      sent = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(exited) << TempDir::ReadFile("output.txt");
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), config);
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;LCtrl;false\r\n");
}

// No video driver can open a window: the game says so, ends with status 1 and
// writes nothing (the sanitizer run checks this path leaves nothing behind).
TEST(ApplicationEndToEnd, WithoutAWindowNothingIsWrittenAndTheStatusSaysSo) {
  TempDir dir;
  const std::string config = "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n";
  WriteEndlessGame(config);
  EXPECT_EQ(RunGame("SDL_VIDEODRIVER=no-such-driver"), 1) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("log.txt").find("Cannot start"), std::string::npos)
      << TempDir::ReadFile("log.txt");
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), config);
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;LCtrl;false\r\n");
}

TEST(ApplicationEndToEnd, WhenTheRendererCannotStartOnlyTheConfigurationIsWritten) {
  TempDir dir;
  WriteEndlessGame("startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  // The renderer asks for OpenGL 3.3; a driver capped below it refuses.
  EXPECT_EQ(RunGame("MESA_GL_VERSION_OVERRIDE=3.0"), 1) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("config.cfg").find("bloom = "), std::string::npos);
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;LCtrl;false\r\n");
  EXPECT_EQ(TempDir::ReadFile("output.txt").find("Script Error"), std::string::npos);
}
