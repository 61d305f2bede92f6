// The shell makes the weapons system in its place: the real program, run
// headless, reads "Data\weapons.dat" at start-up (a bad line is reported),
// its shots answer the scripts, and it shuts down cleanly with or without
// the file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

// A game directory whose main script starts a lightning crack, prints the
// state of its first step and ends the loop after a few passes.
void WriteGame() {
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "local bolt = StartLighting('bolt', 0, 0, 0, 1, 0, 0)\n"
                     "print('crack ' .. UpdateTrasser(bolt))\n"
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  passes = passes + 1\n"
                     "  if passes == 5 then KillAllTasks() end\n"
                     "  Update()\n"
                     "end\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
}

int RunGame() {
  const std::string command = std::string("timeout 60 ") + MUDCRUSHER_PATH + " >output.txt 2>&1";
  return std::system(command.c_str());
}

TEST(WeaponsShell, TheWeaponsFileIsReadAtStartUp) {
  TempDir dir;
  WriteGame();
  TempDir::WriteFile("Data/weapons.dat",
                     "trasser11 trasser player;150;4;0.05;t.tga;a.fx;25;none;60;none\n"
                     "broken trasser player;fast;4;0.05;t.tga;a.fx;25;none;60;none\n");
  const int status = RunGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_NE(log.find("Data\\weapons.dat line 2 skipped: \"broken\""), std::string::npos) << log;
  // The crack grows in its first step.
  EXPECT_NE(TempDir::ReadFile("output.txt").find("crack 1"), std::string::npos)
      << TempDir::ReadFile("output.txt");
}

TEST(WeaponsShell, AMissingWeaponsFileIsReportedAndTheGameStillRuns) {
  TempDir dir;
  WriteGame();
  const int status = RunGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("log.txt").find("Data\\weapons.dat cannot be read"),
            std::string::npos);
}

}  // namespace
