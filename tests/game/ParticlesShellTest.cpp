// The shell makes the particle manager in its place: the real program, run
// headless, reads the particle tables at start-up (a bad line is reported) and
// shuts down cleanly with or without them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

// A game directory whose main script ends the loop after a few passes.
void WriteGame() {
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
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

}  // namespace

TEST(ParticlesShell, TablesAreReadAtStartUp) {
  TempDir dir;
  WriteGame();
  TempDir::WriteFile("Data/particles.dat",
                     "spark spark.tga particle_add.fx 1 1 0 0 3\n"
                     "broken spark.tga particle_add.fx 0 0 0 0 3\n");
  TempDir::WriteFile("Data/spots.dat", "scorch scorch.tga spot_blend.fx 1 1 0 0 0\n");
  TempDir::WriteFile("Data/particlesystems.dat",
                     "fountain spark 1 0.1 0 1 6 40 0 0 1 0 0 -9.8 0 0 0\n");
  TempDir::WriteFile("Data/flames.dat", "fountain;0.1;0;0\n");
  const int status = RunGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_NE(log.find("Particles: Data\\particles.dat line 2 skipped"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot read"), std::string::npos) << log;
}

TEST(ParticlesShell, MissingTablesAreReportedAndTheGameStillRuns) {
  TempDir dir;
  WriteGame();
  const int status = RunGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("log.txt").find("Particles: cannot read Data\\particles.dat"),
            std::string::npos);
}
