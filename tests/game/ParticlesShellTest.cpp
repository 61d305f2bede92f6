// The shell makes the particle manager in its place: the real program, run
// headless, reads the particle tables at start-up (a bad line is reported) and
// shuts down cleanly with or without them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "HeadlessGame.h"
#include "support/TempDir.h"

TEST(ParticlesShell, TablesAreReadAtStartUp) {
  TempDir dir;
  WriteHeadlessGame();
  TempDir::WriteFile("Data/particles.dat",
                     "spark spark.tga particle_add.fx 1 1 0 0 3\n"
                     "broken spark.tga particle_add.fx 0 0 0 0 3\n");
  TempDir::WriteFile("Data/spots.dat", "scorch scorch.tga spot_blend.fx 1 1 0 0 0\n");
  TempDir::WriteFile("Data/particlesystems.dat",
                     "fountain spark 1 0.1 0 1 6 40 0 0 1 0 0 -9.8 0 0 0\n");
  TempDir::WriteFile("Data/flames.dat", "fountain;0.1;0;0\n");
  const int status = RunHeadlessGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_NE(log.find("Particles: Data\\particles.dat line 2 skipped"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot read"), std::string::npos) << log;
}

TEST(ParticlesShell, MissingTablesAreReportedAndTheGameStillRuns) {
  TempDir dir;
  WriteHeadlessGame();
  const int status = RunHeadlessGame();
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("log.txt").find("Particles: cannot read Data\\particles.dat"),
            std::string::npos);
}
