// The real game program meeting what a first run can bring: no display, a
// video mode that does not open, a script that never gives back its frame,
// odd bytes in data files, empty bindings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "support/BuildPaths.h"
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
      prefix + " timeout 60 " + BuiltProgram() + " >stdout.txt 2>stderr.txt";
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

// The offscreen driver's desktop is 1024x768: every mode here is larger and
// is not tried, so the demo mode opens and is kept for the next start.
TEST(FirstRunEndToEnd, AVideoModeLargerThanTheDesktopGivesWayToTheDemoMode) {
  const struct {
    const char* config;
    const char* mode;
  } cases[] = {
      {"screenWidth = 100000\r\nscreenHeight = 80000\r\n", "100000x80000 in a window"},
      {"screenWidth = 1280\r\nscreenHeight = 1024\r\n", "1280x1024 in a window"},
      {"screenWidth = 8000\r\nscreenHeight = 8000\r\nfullScreen = 1\r\n", "8000x8000 full screen"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteGame(kEndingMain, std::string("startmenu = 0\r\n") + c.config);
    const int status = RunGame();
    const std::string log = TempDir::ReadFile("log.txt");
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(Has(
        log, std::string("The video mode ") + c.mode + " is larger than the desktop (1024x768)."))
        << log;
    EXPECT_TRUE(Has(log, std::string("Running in 1024x768 in a window in place of ") + c.mode))
        << log;
    EXPECT_FALSE(Has(log, "cannot be opened")) << log;
    const std::string config = TempDir::ReadFile("config.cfg");
    EXPECT_TRUE(Has(config, "screenWidth = 1024\r\n")) << config;
    EXPECT_TRUE(Has(config, "screenHeight = 768\r\n")) << config;
    EXPECT_TRUE(Has(config, "fullScreen = 0\r\n")) << config;

    // The next start opens the written mode directly.
    std::filesystem::remove("log.txt");
    EXPECT_EQ(RunGame(), 0);
    EXPECT_FALSE(Has(TempDir::ReadFile("log.txt"), "larger than the desktop")) << c.mode;
  }
}

// An end that writes nothing (the display connection lost ends the program
// with status 1 from inside the window system; a kill is the same) loses no
// setting: each file is written as soon as it changes.
TEST(FirstRunEndToEnd, SettingsFilesAreWrittenWhenTheyChangeNotOnlyAtTheEnd) {
  TempDir dir;
  WriteGame("while true do Update() end\n",
            "startmenu = 0\r\nscreenWidth = 100000\r\nscreenHeight = 80000\r\n");
  const std::string demo = "accelerate;Accelerate;Up;false\r\nfire;Fire;LCtrl;false\r\n";
  TempDir::WriteFile("Data/Actions.cfg", demo);
  TempDir::WriteFile("Actions.cfg", "\x93\x01junk\nmore\x02 junk\n");
  GameProcess game;
  ASSERT_TRUE(game.Started());
  EXPECT_TRUE(game.WaitForFileText("config.cfg", "screenWidth = 1024\r\n"))
      << TempDir::ReadFile("stderr.txt");
  EXPECT_TRUE(game.WaitFor([&] { return TempDir::ReadFile("Actions.cfg") == demo; }))
      << TempDir::ReadFile("Actions.cfg");
  game.Signal(SIGKILL);
  game.WaitForExit();
  EXPECT_TRUE(Has(TempDir::ReadFile("config.cfg"), "screenHeight = 768\r\n"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), demo);
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_TRUE(Has(log, "Actions.cfg: line 1: control bytes")) << log;
  EXPECT_TRUE(Has(log, "Actions.cfg: line 2: control bytes")) << log;
  EXPECT_TRUE(Has(log, "the demo's bindings (Data\\Actions.cfg) are used and written back")) << log;
}

// A game that cannot go on says so in a message box, with the log's line, and
// ends when the player closes it (SIGTERM closes it here, as the dialogs take
// it for their close button).
TEST(FirstRunEndToEnd, WhenTheGameCannotGoOnThePlayerIsToldAndItEnds) {
  const struct {
    const char* name;
    const char* list;
    const char* main;
    const char* reason;  // as the log has it; the message shows it too
  } cases[] = {
      {"a syntax error in main", "main t_system\n", "while true do Update( end\n",
       "\nScript Error!\nmain: [string \"main\"]:1: "},
      {"a run-time error in main", "main t_system\n",
       "Update() Update()\nlocal broken = nil\nbroken.x = 1\n",
       "\nScript Error!\nmain: [string \"main\"]:3: attempt to index"},
      {"a missing level", "main t_system\n",
       "InitLevel('nolevel')\nStartLevel()\nwhile true do Update() end\n",
       "Level \"nolevel\": the level file cannot be read: \"Data\\Levels\\nolevel.lvl\" is "
       "missing or unreadable"},
      {"no main script", "other t_system\n", "while true do Update() end\n",
       "The script \"main\" is not in the script list (Data\\Scripts\\list.dat)."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteGame(c.main, "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
    TempDir::WriteFile("Data/Scripts/list.dat", c.list);
    TempDir::WriteFile("Data/Scripts/other.lua", c.main);
    GameProcess game;
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(game.WaitForFileText("log.txt",
                                     "The game cannot go on; it ends when the player "
                                     "closes the message."))
        << c.name << "\n"
        << TempDir::ReadFile("log.txt");
    game.Signal(SIGTERM);
    EXPECT_EQ(game.WaitForExit(), 1) << c.name << "\n" << TempDir::ReadFile("stderr.txt");
    const std::string log = TempDir::ReadFile("log.txt");
    EXPECT_TRUE(Has(log, c.reason)) << c.name << "\n" << log;
    EXPECT_TRUE(Has(TempDir::ReadFile("config.cfg"), "screenWidth = 320\r\n")) << c.name;
  }
}

// Two copies in one game folder would share its settings files and its log.
TEST(FirstRunEndToEnd, ASecondCopyInTheSameFolderSaysSoAndEnds) {
  TempDir dir;
  WriteGame("while true do Update() end\n",
            "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  GameProcess first;
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForFileText("log.txt", "Инициализация рендеринга"));
  const std::string logBefore = TempDir::ReadFile("log.txt");

  GameProcess second({}, "second_out.txt", "second_err.txt");
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_TRUE(Has(TempDir::ReadFile("second_err.txt"), "The game already runs in this folder"))
      << TempDir::ReadFile("second_err.txt");
  EXPECT_FALSE(Has(TempDir::ReadFile("log.txt"), "already runs"));
  EXPECT_EQ(TempDir::ReadFile("log.txt").substr(0, logBefore.size()), logBefore)
      << "the first copy's log was written over";

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(), 0) << TempDir::ReadFile("stderr.txt");
  // With the first copy gone the folder is free again.
  TempDir::WriteFile("Data/Scripts/main.lua", kEndingMain);
  EXPECT_EQ(RunGame(), 0);
}

TEST(FirstRunEndToEnd, AScriptThatNeverGivesBackItsFrameEndsOnSigterm) {
  TempDir dir;
  // The script says from inside its endless loop that it is stuck there.
  WriteGame(
      "local turns = 0\n"
      "while true do\n"
      "  turns = turns + 1\n"
      "  if turns == 100000 then\n"
      "    local f = io.open(\"ScriptData/stuck.txt\", \"w\") f:write(\"x\") f:close()\n"
      "  end\n"
      "end\n",
      "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = BuiltProgram();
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
      WaitUntil([&] { return hasExited() || std::filesystem::exists("ScriptData/stuck.txt"); },
                kBound) &&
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

// Started in a folder that holds no game (no "Data"), the program says so and
// where its own folder is, on standard error and in a message, writes nothing
// there (no settings, no bindings, no log) and ends with status 1 once the
// message is closed.
TEST(FirstRunEndToEnd, StartedOutsideItsFolderItSaysWhereAndLeavesNothing) {
  TempDir dir;
  GameProcess game;
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitForFileText("stderr.txt", "There is no \"Data\" folder in "));
  game.Signal(SIGTERM);  // closes the message
  EXPECT_EQ(game.WaitForExit(), 1);
  const std::string err = TempDir::ReadFile("stderr.txt");
  const std::string folder = std::filesystem::path(BuiltProgram()).parent_path().string();
  EXPECT_TRUE(Has(err, "the game was started outside its folder. Start it in " + folder)) << err;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
}
