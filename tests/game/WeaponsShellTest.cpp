// The shell makes the weapons system in its place: the real program, run
// headless, reads "Data\weapons.dat" at start-up (a bad line is reported),
// its shots answer the scripts, and it shuts down cleanly with or without
// the file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "HeadlessGame.h"
#include "support/TempDir.h"

namespace {

// The main script starts a lightning crack and prints the state of its first
// step.
void WriteGame() {
  WriteHeadlessGame(
      "local bolt = StartLighting('bolt', 0, 0, 0, 1, 0, 0)\n"
      "print('crack ' .. UpdateTrasser(bolt))\n");
}

TEST(WeaponsShell, TheWeaponsFileIsReadAtStartUp) {
  TempDir dir;
  WriteGame();
  TempDir::WriteFile("Data/weapons.dat",
                     "trasser11 trasser player;150;4;0.05;t.tga;a.fx;25;none;60;none\n"
                     "broken trasser player;fast;4;0.05;t.tga;a.fx;25;none;60;none\n");
  const int status = RunHeadlessGame();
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
  const int status = RunHeadlessGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("log.txt").find("Data\\weapons.dat cannot be read"),
            std::string::npos);
}

}  // namespace
