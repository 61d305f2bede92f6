// The real game program meeting what a first run can bring: no display, a
// video mode that does not open, a script that never gives back its frame,
// odd bytes in data files, empty bindings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

// A main script that ends the loop after a few passes.
constexpr const char* kEndingMain =
    "local passes = 0\n"
    "while true do\n"
    "  while SetNextCommand(globalObject) do end\n"
    "  passes = passes + 1\n"
    "  if passes == 5 then KillAllTasks() end\n"
    "  Update()\n"
    "end\n";
constexpr const char* kActions = "fire;Fire;LCtrl;false\r\n";

void WriteGame(const std::string& main, const std::string& config) {
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua", main);
  TempDir::WriteFile("config.cfg", config);
  TempDir::WriteFile("Actions.cfg", kActions);
}

// Runs the program to its end with a shell prefix (environment changes);
// answers its exit status, -1 when it did not exit normally.
int RunGame(const std::string& prefix = "") {
  const std::string command =
      prefix + " timeout 60 " + MUDCRUSHER_PATH + " >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(FirstRunEndToEnd, WithoutADisplayItSaysSoAndFails) {
  TempDir dir;
  WriteGame(kEndingMain, "startmenu = 1\r\n");
  const int status = RunGame("env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY");
  const std::string err = TempDir::ReadFile("stderr.txt");
  EXPECT_EQ(status, 1) << err;
  EXPECT_TRUE(Has(err, "Cannot start: ")) << err;
  EXPECT_TRUE(Has(err, "DISPLAY or WAYLAND_DISPLAY")) << err;
  EXPECT_TRUE(Has(TempDir::ReadFile("log.txt"), "Cannot start: "));
  // Nothing ran, so nothing was written back.
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), "startmenu = 1\r\n");
}

TEST(FirstRunEndToEnd, AVideoModeThatDoesNotOpenGivesWayToTheDemoMode) {
  TempDir dir;
  // Far beyond any window or frame buffer the machine can make.
  WriteGame(kEndingMain, "startmenu = 0\r\nscreenWidth = 100000\r\nscreenHeight = 80000\r\n");
  const int status = RunGame();
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_EQ(status, 0) << log;
  EXPECT_TRUE(Has(log,
                  "The video mode 100000x80000 in a window cannot be opened; trying "
                  "1024x768 in a window."))
      << log;
  EXPECT_TRUE(Has(log, "Running in 1024x768 in a window in place of 100000x80000 in a window"))
      << log;
  const std::string config = TempDir::ReadFile("config.cfg");
  EXPECT_TRUE(Has(config, "screenWidth = 1024\r\n")) << config;
  EXPECT_TRUE(Has(config, "screenHeight = 768\r\n")) << config;
  EXPECT_TRUE(Has(config, "fullScreen = 0\r\n")) << config;

  // The next start opens the written mode directly.
  std::filesystem::remove("log.txt");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_FALSE(Has(TempDir::ReadFile("log.txt"), "cannot be opened"));
}

TEST(FirstRunEndToEnd, AScriptThatNeverGivesBackItsFrameEndsOnSigterm) {
  TempDir dir;
  // The script says from inside its endless loop that it is stuck there.
  WriteGame(
      "local turns = 0\n"
      "while true do\n"
      "  turns = turns + 1\n"
      "  if turns == 100000 then\n"
      "    local f = io.open(\"stuck.txt\", \"w\") f:write(\"x\") f:close()\n"
      "  end\n"
      "end\n",
      "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = MUDCRUSHER_PATH;
  char* argv[] = {program.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  bool exited = false;
  const auto hasExited = [&] {
    exited = exited || waitpid(child, &status, WNOHANG) == child;
    return exited;
  };
  // The bounds only keep a program that hangs from outliving the test.
  constexpr std::chrono::seconds kBound(60);
  const auto endChild = [&] {
    if (!hasExited()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  };
  const bool stuck =
      WaitUntil([&] { return hasExited() || std::filesystem::exists("stuck.txt"); }, kBound) &&
      !exited;
  if (!stuck) {
    endChild();
  }
  ASSERT_TRUE(stuck) << TempDir::ReadFile("stderr.txt");

  ASSERT_EQ(kill(child, SIGTERM), 0);
  // The script is stopped a tenth of a second after the signal; the rest is
  // the ordinary shut-down, which the sanitizer build on a loaded machine can
  // stretch to seconds. A script that kept the game alive would never end.
  const bool ended = WaitUntil(hasExited, kBound);
  endChild();
  ASSERT_TRUE(ended) << "still running " << kBound.count() << " s after the signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_TRUE(Has(log, "the program is closing")) << log;
  EXPECT_TRUE(Has(TempDir::ReadFile("config.cfg"), "screenWidth = 320\r\n"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), kActions);
}

TEST(FirstRunEndToEnd, ControlBytesAndHugeLinesFromDataReachTheLogEscapedAndCut) {
  TempDir dir;
  // The main script ends the loop and fails with an error text that carries a
  // terminal escape, a byte that is no UTF-8 and three megabytes on one line.
  WriteGame(
      "KillAllTasks()\n"
      "error('title \\27]0;owned\\7 clear \\27[2J byte \\200 end ' .. "
      "string.rep('x', 3000000))\n",
      "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  EXPECT_EQ(RunGame(), 0);
  const std::string log = TempDir::ReadFile("log.txt");
  const std::string err = TempDir::ReadFile("stderr.txt");
  for (const std::string& text : {log, err}) {
    EXPECT_TRUE(Has(text, "title \\x1B]0;owned\\x07 clear \\x1B[2J byte \\xC8 end xxx"))
        << text.substr(0, 2000);
    EXPECT_FALSE(Has(text, "\x1B")) << "an escape reached the output";
    EXPECT_TRUE(Has(text, "more bytes of this line not logged]"));
    EXPECT_LT(text.size(), 64u * 1024u);
    EXPECT_TRUE(Has(text, "Инициализация рендеринга")) << "valid UTF-8 stays as it is";
  }
}

TEST(FirstRunEndToEnd, EmptyBindingsAreNamedInTheLog) {
  TempDir dir;
  WriteGame(kEndingMain, "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  TempDir::WriteFile("Actions.cfg", "");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(Has(TempDir::ReadFile("log.txt"), "No action is bound in \"Actions.cfg\""));

  // Without the file the game ends at once, says why, and writes it back empty.
  std::filesystem::remove("Actions.cfg");
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(Has(TempDir::ReadFile("log.txt"), "The input task cannot start"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "");
}

TEST(FirstRunEndToEnd, GarbageSoundSettingsAreReplacedAndWrittenBack) {
  TempDir dir;
  WriteGame(kEndingMain,
            "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n"
            "bitrate = 7\r\nchannels = 99\r\n");
  EXPECT_EQ(RunGame(), 0);
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_TRUE(Has(log, "\"bitrate\" = 7 cannot be used; 8 is used instead")) << log;
  EXPECT_TRUE(Has(log, "\"channels\" = 99 cannot be used; 2 is used instead")) << log;
  const std::string config = TempDir::ReadFile("config.cfg");
  EXPECT_TRUE(Has(config, "bitrate = 8\r\n")) << config;
  EXPECT_TRUE(Has(config, "channels = 2\r\n")) << config;
}

TEST(FirstRunEndToEnd, ABindingsFileThatIsADirectoryIsNamedAsSuch) {
  TempDir dir;
  WriteGame(kEndingMain, "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  std::filesystem::remove("Actions.cfg");
  std::filesystem::create_directory("Actions.cfg");
  EXPECT_EQ(RunGame(), 0) << TempDir::ReadFile("stderr.txt");
  EXPECT_TRUE(Has(TempDir::ReadFile("log.txt"), "Cannot write Actions.cfg: it is a directory"))
      << TempDir::ReadFile("log.txt");
}
