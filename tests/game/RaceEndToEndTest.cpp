// A race that plays itself: the real program on the demo's third level with
// "rolling" set, so that the player's car is a computer car too and four
// computer rivals race it; every frame lasts the same game time and the
// level traces the race (the cars' states after every hundred physics steps
// and each car's finish). The race runs from the start to the finish twice
// and both runs end alike.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "support/TempDir.h"

namespace {

// The third level (four computer cars) in place of the mission's; the
// program ends itself 15 s of game time after the player's car finished.
constexpr char kProbe[] =
    "local RealInitLevel = InitLevel\n"
    "function InitLevel(name) return RealInitLevel('level3') end\n"
    "local FrameDone = Update\n"
    "local after = nil\n"
    "function Update()\n"
    "  if after == nil and IsDamageMsg() then after = 0 end\n"
    "  if after ~= nil then\n"
    "    after = after + GetDeltaTime()\n"
    "    if after > 15 then KillAllTasks() end\n"
    "  end\n"
    "  return FrameDone()\n"
    "end\n";

struct RaceRun {
  int status = -1;
  std::string trace;
  std::string log;
};

// One race in a folder of its own.
RaceRun RunRace(const std::string& folder) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  CopyDemoGame();
  TempDir::WriteFile("config.cfg", TempDir::ReadFile("config.cfg") + "rolling = 1\r\n");
  TempDir::WriteFile("Data/Scripts/main.lua", kProbe + TempDir::ReadFile("Data/Scripts/main.lua"));
  RaceRun run;
  // The game-time bound only ends a race that never finishes.
  run.status = RunDemo(
      "MUD_FIXED_FRAME_SECONDS=0.05 MUD_RACE_TRACE_FILE=trace.txt MUD_END_AFTER_SECONDS=90");
  run.trace = TempDir::ReadFile("trace.txt");
  run.log = TempDir::ReadFile("log.txt") + TempDir::ReadFile("output.txt");
  std::filesystem::current_path(home);
  return run;
}

std::vector<std::string> FinishLines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("finish ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(RaceEndToEnd, FiveComputerDrivenCarsRaceToTheFinishAndARepeatEndsAlike) {
  TempDir dir;
  const RaceRun first = RunRace("first");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.log;
  EXPECT_EQ(first.log.find("Script Error"), std::string::npos) << first.log;

  // Every car reached the finish band, the player's among them, well within
  // the game time; the states were traced all along.
  const std::vector<std::string> finishes = FinishLines(first.trace);
  ASSERT_EQ(finishes.size(), 5u) << first.trace;
  bool playerFinished = false;
  for (const std::string& line : finishes) {
    std::istringstream fields(line);
    std::string word, model;
    size_t place = 0;
    double seconds = 0;
    fields >> word >> place >> model >> seconds;
    playerFinished = playerFinished || model == "gaz_3110_main";
    EXPECT_GT(seconds, 5) << line;
    EXPECT_LT(seconds, 60) << line;
  }
  EXPECT_TRUE(playerFinished) << first.trace;
  EXPECT_NE(first.trace.find("steps 5000 state "), std::string::npos) << first.trace;

  // The same race again: the same states after every hundred steps, the
  // same places and times.
  const RaceRun second = RunRace("second");
  ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.log;
  EXPECT_EQ(second.trace, first.trace);
}

}  // namespace
