// A race that plays itself: the real program on the demo's third level with
// "rolling" set, so that the player's car is a computer car too and four
// computer rivals race it; every frame lasts the same game time and the
// level traces the race (the state of everything that moves after every
// hundred physics steps and each car's finish). Two programs run side by
// side: one races once; the other changes what must not matter, as the
// tour's second run does (scripts/tour --perturb): its heap (odd
// allocations preloaded between the program's, freed memory filled, one
// malloc arena, no thread cache, a ballast of script memory first), one
// rasteriser thread more than Mesa's one a core, another mixing rate and
// period, another window size (without menus at either), and a restart
// inside the process (a first race cut short, then the race again from the
// start); its races end alike.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoGame.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

namespace {

// The third level (four computer cars) in place of the mission's; the
// program ends itself 15 s of game time after the player's car finished.
// With `restartAfter` above 0, the first race is started again from the
// start that many seconds of game time after it started, as the demo's main
// script starts a race; with `ballast` above 0 that many strings of script
// memory are held from the start.
std::string Probe(int ballast, double restartAfter) {
  return "local ballast = {}\n"
         "for i = 1, " +
         std::to_string(ballast) +
         " do ballast[i] = string.rep('b', 512 + i) end\n"
         "local RealInitLevel = InitLevel\n"
         "function InitLevel(name) return RealInitLevel('level3') end\n"
         "local FrameDone = Update\n"
         "local restartAfter = " +
         std::to_string(restartAfter) +
         "\n"
         "local raced = 0\n"
         "local after = nil\n"
         "function Update()\n"
         "  raced = raced + GetDeltaTime()\n"
         "  if restartAfter > 0 and raced > restartAfter then\n"
         "    restartAfter = 0\n"
         "    InitLevel('level3')\n"
         "    StartLevel()\n"
         "    SetLensFlare(0, 0, 0)\n"
         "  elseif after == nil and restartAfter == 0 and IsDamageMsg() then\n"
         "    after = 0\n"
         "  end\n"
         "  if after ~= nil then\n"
         "    after = after + GetDeltaTime()\n"
         "    if after > 15 then KillAllTasks() end\n"
         "  end\n"
         "  return FrameDone()\n"
         "end\n";
}

// The setting that preloads the odd allocations between the program's,
// before what is preloaded already. Not with the address sanitizer, whose
// allocator lays the heap out itself and which a preloaded malloc would go
// around.
std::string PreloadedBallast() {
#ifdef __SANITIZE_ADDRESS__
  return "";
#else
  return std::string("LD_PRELOAD=") + BuiltHeapBallast() + "${LD_PRELOAD:+:$LD_PRELOAD} ";
#endif
}

struct RaceRun {
  explicit RaceRun(const std::string& name) : folder(name) {}

  std::string folder;
  std::FILE* process = nullptr;
  int status = -1;
  // Each race the level started, in order.
  std::vector<std::string> races;
  std::string log;
};

// Starts the program in a folder of its own, with the window size and the
// environment settings given, and returns at once.
void StartRace(RaceRun& run, const std::string& probe, const std::string& size,
               const std::string& environment) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::create_directory(run.folder);
  std::filesystem::current_path(run.folder);
  CopyDemoGame();
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\n" + size + "rolling = 1\r\n");
  // Another mixing rate and period, for a run that names the file.
  TempDir::WriteFile("alsoft.conf",
                     "[general]\nfrequency = 22050\nperiod_size = 512\nperiods = 4\n");
  TempDir::WriteFile("Data/Scripts/main.lua", probe + TempDir::ReadFile("Data/Scripts/main.lua"));
  std::filesystem::current_path(home);
  // The game-time bound only ends a race that never finishes.
  const std::string command = "cd " + run.folder + " && " + environment +
                              " MUD_FIXED_FRAME_SECONDS=0.05 MUD_RACE_TRACE_FILE=trace.txt "
                              "MUD_END_AFTER_SECONDS=120 " +
                              DemoCommand();
  run.process = popen(command.c_str(), "r");
  ASSERT_NE(run.process, nullptr);
}

// Each race of a trace: a level's lines start again at its hundredth step.
std::vector<std::string> SplitRaces(const std::string& trace) {
  std::vector<std::string> races;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("steps 100 ", 0) == 0 || races.empty()) {
      races.emplace_back();
    }
    races.back() += line + "\n";
  }
  return races;
}

// Waits for the program and reads its trace and log.
void FinishRace(RaceRun& run) {
  if (!run.process) {
    return;
  }
  run.status = pclose(run.process);
  run.process = nullptr;
  run.races = SplitRaces(TempDir::ReadFile(run.folder + "/trace.txt"));
  run.log =
      TempDir::ReadFile(run.folder + "/log.txt") + TempDir::ReadFile(run.folder + "/output.txt");
}

// Where two traces part: the first line that differs, with its number;
// empty when they are alike.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected);
  std::istringstream b(actual);
  std::string lineA, lineB;
  for (int number = 1;; ++number) {
    const bool moreA = bool(std::getline(a, lineA));
    const bool moreB = bool(std::getline(b, lineB));
    if (!moreA && !moreB) {
      return {};
    }
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(number) + ": \"" + (moreA ? lineA : "(end)") +
             "\" against \"" + (moreB ? lineB : "(end)") + "\"";
    }
  }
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

TEST(RaceEndToEnd, FiveComputerDrivenCarsRaceToTheFinishAndARestartedRaceOnAnotherHeapEndsAlike) {
  TempDir dir;
  RaceRun plain("plain");
  RaceRun perturbed("perturbed");
  StartRace(plain, Probe(0, 0), "screenWidth = 320\r\nscreenHeight = 240\r\n", "");
  StartRace(perturbed, Probe(3000, 6.1), "screenWidth = 400\r\nscreenHeight = 300\r\n",
            PreloadedBallast() +
                "MALLOC_PERTURB_=165 MALLOC_ARENA_MAX=1 MALLOC_TOP_PAD_=1048573"
                " GLIBC_TUNABLES=glibc.malloc.tcache_count=0 LP_NUM_THREADS=" +
                std::to_string(std::thread::hardware_concurrency() + 1) +
                " ALSOFT_CONF=alsoft.conf");
  FinishRace(plain);
  FinishRace(perturbed);
  ASSERT_TRUE(WIFEXITED(plain.status) && WEXITSTATUS(plain.status) == 0) << plain.log;
  ASSERT_TRUE(WIFEXITED(perturbed.status) && WEXITSTATUS(perturbed.status) == 0) << perturbed.log;
  EXPECT_EQ(plain.log.find("Script Error"), std::string::npos) << plain.log;
  EXPECT_EQ(perturbed.log.find("Script Error"), std::string::npos) << perturbed.log;
  ASSERT_EQ(plain.races.size(), 1u);
  const std::string& race = plain.races[0];

  // Every car reached the finish band, the player's among them, well within
  // the game time; the states were traced all along.
  const std::vector<std::string> finishes = FinishLines(race);
  ASSERT_EQ(finishes.size(), 5u) << race;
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
  EXPECT_TRUE(playerFinished) << race;
  EXPECT_NE(race.find("steps 5000 state "), std::string::npos) << race;

  // The race cut short went as far as the plain one; the race started again
  // in the same process, on another heap, with other threads and another
  // window, went all the way alike: the same states after every hundred
  // steps, the same places and times.
  ASSERT_EQ(perturbed.races.size(), 2u);
  const std::string& cut = perturbed.races[0];
  EXPECT_GT(cut.size(), 500u);
  EXPECT_EQ(FirstDifference(race.substr(0, cut.size()), cut), "");
  EXPECT_EQ(FirstDifference(race, perturbed.races[1]), "");
}

}  // namespace
