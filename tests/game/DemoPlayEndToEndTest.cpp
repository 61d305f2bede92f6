// The demo as a player meets it, on the real program and the demo's data at
// 640 x 480: the menus over a level that waits, the shop, a race started from
// the menu and restarted, its result, the computer cars beside the
// player's track, and on every level the player's car on the road to the
// finish. A probe before the main script sends what the buttons and
// keys send and takes notes; everything counts frames of the fixed frame
// clock, never seconds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DemoGame.h"
#include "DemoProbe.h"

namespace {

// The player's car's places the probe noted ("at <x> <y>" lines), in
// order; a line that does not read fails the test.
std::vector<std::pair<float, float>> NotedPlaces(const std::string& notes) {
  std::vector<std::pair<float, float>> places;
  for (size_t at = notes.find("at "); at != std::string::npos; at = notes.find("at ", at + 1)) {
    float x = 0;
    float y = 0;
    if (std::sscanf(notes.c_str() + at, "at %f %f", &x, &y) != 2) {
      ADD_FAILURE() << "a note that does not read: " << notes.substr(at, notes.find('\n', at) - at);
      continue;
    }
    places.emplace_back(x, y);
  }
  return places;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // The mean of the channels' sum over [x0, x1) x [y0, y1).
  double Brightness(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = At(x, y);
        sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
      }
    }
    return sum / ((x1 - x0) * (y1 - y0));
  }
  // The mean of red less blue over [x0, x1) x [y0, y1): how warm it looks.
  double Warmth(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = At(x, y);
        sum += double(p >> 16 & 0xFF) - double(p & 0xFF);
      }
    }
    return sum / ((x1 - x0) * (y1 - y0));
  }
};

}  // namespace

// Behind the main menu the level waits with its car held: no countdown, no
// race clock, no panel. The shop names every item on offer and shows a Buy
// button only beside an item, the first with the keyboard's focus (the warm
// look), and no page buttons for its one page.
TEST(DemoPlay, NoRaceRunsBehindTheMenusAndTheShopIsWhole) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  ProbeMain(
      "  if stage == 0 and frames == 250 then\n"
      "    Note(string.format('menu: started %s, time %.2f', tostring(IsRaceStarted()),\n"
      "                       GetTime2()))\n"
      "    SendCommandByName('mainmenu', 'button', 'shop')\n"
      "    Next()\n"
      "  elseif stage == 1 and frames == 30 then\n"
      "    Note('flame thrower: ' .. GetWeaponInfo('firethrower'))\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(std::string(kFixedFrames) + "MUD_LAST_FRAME_FILE=shop.tga"),
                           "ScriptData/play.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  EXPECT_TRUE(Has(notes, "menu: started false, time 0.00\n")) << notes;
  EXPECT_TRUE(Has(notes, "flame thrower: Flame thrower\n")) << notes;
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_FALSE(Has(log, "jeep: Race: ")) << "a race ran behind the menus:\n" << log;
  // The level's cars found every sound they load.
  EXPECT_FALSE(Has(log, "WAVE file not found")) << log;

  Picture shop;
  ASSERT_TRUE(ReadPicture(TempDir::ReadFile("shop.tga"), &shop.width, &shop.height, &shop.pixels));
  ASSERT_EQ(shop.width, 640);
  ASSERT_EQ(shop.height, 480);
  // The first two rows' items (the shotgun and the heavy gun) have their
  // buttons; the four rows without an item have none: no button face, only
  // the dim panel.
  const double offered = shop.Brightness(390, 102, 560, 128);
  EXPECT_GT(shop.Brightness(390, 150, 560, 176), offered / 2) << "row 2";
  for (int row = 3; row <= 6; ++row) {
    const int top = 96 + 48 * (row - 1);
    EXPECT_LT(shop.Brightness(390, top + 6, 560, top + 32), offered / 2) << "row " << row;
  }
  EXPECT_GT(shop.Warmth(390, 102, 560, 128), shop.Warmth(390, 150, 560, 176) + 40);
  for (const int left : {24, 424}) {
    EXPECT_LT(shop.Brightness(left + 10, 424, left + 180, 452), offered / 2) << "at " << left;
  }
  // The panel's race clock, white figures, is not drawn over the shop's
  // top-right corner.
  int white = 0;
  for (int y = 14; y < 44; ++y) {
    for (int x = 525; x < 630; ++x) {
      const uint32_t p = shop.At(x, y);
      white += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200;
    }
  }
  EXPECT_EQ(white, 0);
}

// A race runs from the press of "Start race"; started again, the crates count
// that race's damage alone. The result shows the time the log gives, to the
// hundredth (the fixed frames make a time that truncation and rounding tell
// apart likely).
TEST(DemoPlay, ARaceFromTheMenuItsRestartAndItsResult) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  Prepend("results", std::string(kNotes) +
                         "local Set = SetText\n"
                         "function SetText(screen, name, text)\n"
                         "  if name == 'time' then Note('result ' .. text) end\n"
                         "  return Set(screen, name, text)\n"
                         "end\n");
  ProbeMain(
      "  if stage == 0 and frames == 30 then\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 1 and IsRaceStarted() then\n"
      "    SendCommandByName('crate', 'damage', '2')\n"
      "    SendCommandByName('crate', 'damage', '2')\n"
      "    Next()\n"
      "  elseif stage == 2 and frames == 10 then\n"
      "    SendCommandByName('main', 'restart', '')\n"
      "    Next()\n"
      "  elseif stage == 3 and frames > 10 and IsRaceStarted() then\n"
      "    SendCommandByName('crate', 'damage', '3')\n"
      "    Next()\n"
      "  elseif stage == 4 and frames == 37 then\n"
      "    local x, y, z = GetPosition(probeCar)\n"
      "    SetPosition(probeCar, 559, 0, z)\n"
      "    Next()\n"
      "  elseif stage == 5 and frames == 30 then\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(kFixedFrames), "ScriptData/play.txt"));
  const std::string log = TempDir::ReadFile("log.txt");
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  EXPECT_TRUE(Has(log, "Crate hit: 2.00 damage, 4.00 in all")) << log;
  EXPECT_TRUE(Has(log, "Crate hit: 3.00 damage, 3.00 in all")) << log;
  const std::string logged = After(log, "jeep: Race: finish, race time ");
  ASSERT_FALSE(logged.empty()) << log;
  EXPECT_EQ(After(notes, "result "), "Time: " + logged) << notes;
}

// On the third level, four computer cars race on their lane beside the
// player's track. At ten frames a second, with the player starting late so
// that they come by, the player's car keeps its line to the finish band (at
// 660; the hill beyond throws it about), and every computer car reaches the
// band too.
TEST(DemoPlay, TheComputerCarsRaceBesideThePlayersTrack) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  ProbeMain(
      "  if stage == 0 and frames == 30 then\n"
      "    SetCurrentMission(3)\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 1 and IsRaceStarted() then\n"
      "    Next()\n"
      "  elseif stage == 2 and frames == 60 then\n"
      "    SendCommandByName('main', 'key_action', 'accelerate,1')\n"
      "    Next()\n"
      "  elseif stage >= 2 then\n"
      "    local x, y = GetPlayerPosition()\n"
      "    Note(string.format('at %.1f %.2f', x, y))\n"
      "    if stage == 3 and frames == 650 then Next() KillAllTasks() end\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo("MUD_FIXED_FRAME_SECONDS=0.1 MUD_RACE_TRACE_FILE=trace.txt"),
                           "ScriptData/play.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  float largest = 0;
  float furthest = -1e9f;
  for (const auto& [x, y] : NotedPlaces(notes)) {
    // Only the way to the band counts: past it the hill may throw the car
    // back below 650.
    furthest = std::max(furthest, x);
    if (furthest < 650) {
      largest = std::max(largest, std::fabs(y));
    }
  }
  EXPECT_LT(largest, 0.5f) << notes;
  EXPECT_GT(furthest, 660.0f) << notes;
  const std::string trace = TempDir::ReadFile("trace.txt");
  size_t finished = 0;
  for (const char* model : {"audi_tt", "zil_130_", "uaz", "bmw"}) {
    finished += Has(trace, std::string(" ") + model + " ") ? 1 : 0;
  }
  EXPECT_EQ(finished, 4u) << trace;
}

namespace {

// A level of the demo, a frame length of the fixed clock.
struct RoadCase {
  int mission = 0;
  float finishX = 0;
  float halfWidth = 0;
  std::vector<const char*> computerCars;
  const char* frame = "";
};

std::ostream& operator<<(std::ostream& out, const RoadCase& c) {
  return out << "level" << c.mission << " at " << c.frame << " s";
}

class DemoRoad : public testing::TestWithParam<RoadCase> {};

}  // namespace

// Up held from the start of the race, among the computer cars, the enemies,
// the crates, the barrels and the pick-ups of the level: the player's car
// stays on the road from the start to the finish band (whatever pushes it
// aside, the edges turn it back along the road) and reaches the band, and
// every computer car comes in too.
TEST_P(DemoRoad, UpHeldThePlayersCarStaysOnTheRoadToTheFinish) {
  const RoadCase& c = GetParam();
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  // At most 70 s of game time to the band, then at most 40 s more until
  // every car has come in (the race trace has a line for each).
  const int most = int(70 / std::stof(c.frame));
  const int after = int(40 / std::stof(c.frame));
  ProbeMain(
      "  if stage == 0 and frames == 30 then\n"
      "    SetCurrentMission(" +
      std::to_string(c.mission) +
      ")\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 1 and IsRaceStarted() then\n"
      "    SendCommandByName('main', 'key_action', 'accelerate,1')\n"
      "    Next()\n"
      "  elseif stage == 2 then\n"
      "    local x, y = GetPlayerPosition()\n"
      "    Note(string.format('at %.1f %.2f', x, y))\n"
      "    if x >= " +
      std::to_string(c.finishX) + " or frames == " + std::to_string(most) +
      " then Next() end\n"
      "  elseif stage == 3 and frames % 10 == 0 then\n"
      "    local trace = io.open('trace.txt')\n"
      "    local _, finished = string.gsub(trace:read('*a'), 'finish ', '')\n"
      "    trace:close()\n"
      "    if finished == " +
      std::to_string(c.computerCars.size() + 1) + " or frames >= " + std::to_string(after) +
      " then\n"
      "      Next()\n"
      "      KillAllTasks()\n"
      "    end\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(
      RunDemo(std::string("MUD_FIXED_FRAME_SECONDS=") + c.frame + " MUD_RACE_TRACE_FILE=trace.txt"),
      "ScriptData/play.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  float largest = 0;
  float furthest = -1e9f;
  float largestAt = 0;
  for (const auto& [x, y] : NotedPlaces(notes)) {
    furthest = std::max(furthest, x);
    if (std::fabs(y) > largest) {
      largest = std::fabs(y);
      largestAt = x;
    }
  }
  EXPECT_LT(largest, c.halfWidth) << "at x " << largestAt << "\n" << notes;
  EXPECT_GE(furthest, c.finishX) << notes;
  const std::string trace = TempDir::ReadFile("trace.txt");
  for (const char* model : c.computerCars) {
    EXPECT_TRUE(Has(trace, std::string(" ") + model + " ")) << model << "\n" << trace;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DemoRoad,
    testing::Values(RoadCase{1, 560, 7, {"audi_tt", "zil_130_", "uaz"}, "0.05"},
                    RoadCase{1, 560, 7, {"audi_tt", "zil_130_", "uaz"}, "0.1"},
                    RoadCase{2, 460, 6, {"audi_tt", "zil_130_", "uaz"}, "0.05"},
                    RoadCase{2, 460, 6, {"audi_tt", "zil_130_", "uaz"}, "0.1"},
                    RoadCase{3, 660, 8, {"audi_tt", "zil_130_", "uaz", "bmw"}, "0.05"},
                    RoadCase{3, 660, 8, {"audi_tt", "zil_130_", "uaz", "bmw"}, "0.1"}),
    [](const testing::TestParamInfo<RoadCase>& info) {
      return "Level" + std::to_string(info.param.mission) + "At" +
             std::to_string(int(std::lround(1 / std::stof(info.param.frame)))) + "FramesASecond";
    });
