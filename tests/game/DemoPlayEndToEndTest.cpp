// The demo as a player meets it, on the real program and the demo's data at
// 640 x 480: the menus over a level that waits, the shop, a race started from
// the menu and restarted, its result, and the computer cars beside the
// player's track. A probe before the main script sends what the buttons and
// keys send and takes notes; everything counts frames of the fixed frame
// clock, never seconds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoGame.h"

namespace {

constexpr char kFixedFrames[] = "MUD_FIXED_FRAME_SECONDS=0.02 ";

// Notes into "ScriptData/play.txt" from any script, the player car's handle as the main
// script receives it, and stages that wait some frames.
constexpr char kNotes[] =
    "local out = io.open('ScriptData/play.txt', 'a')\n"
    "local function Note(text)\n"
    "  out:write(text .. '\\n')\n"
    "  out:flush()\n"
    "end\n";
constexpr char kStages[] =
    "local probeCar = nil\n"
    "local Pointer = StringToPointer\n"
    "function StringToPointer(text)\n"
    "  probeCar = Pointer(text)\n"
    "  return probeCar\n"
    "end\n"
    "local FrameDone = Update\n"
    "local frames, stage = 0, 0\n"
    "local function Next()\n"
    "  stage, frames = stage + 1, 0\n"
    "end\n";

void UseMenuWidth() {
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\n");
}

// Puts `prologue` before the script's own text.
void Prepend(const std::string& script, const std::string& prologue) {
  const std::string path = "Data/Scripts/" + script + ".lua";
  TempDir::WriteFile(path, prologue + TempDir::ReadFile(path));
}

// A probe before the main script: `stages` run at every frame.
void ProbeMain(const std::string& stages) {
  Prepend("main", std::string(kNotes) + kStages +
                      "function Update()\n"
                      "  frames = frames + 1\n" +
                      stages +
                      "  return FrameDone()\n"
                      "end\n");
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text after `prefix` up to the end of its line, or "" when missing.
std::string After(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) {
    return "";
  }
  const size_t start = at + prefix.size();
  return text.substr(start, text.find('\n', start) - start);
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
};

}  // namespace

// Behind the main menu the level waits with its car held: no countdown, no
// race clock, no panel. The shop names every item on offer and shows a Buy
// button only beside an item.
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
  // The first row's item (the shotgun) has its button; the five rows
  // without an item have none: no button face, only the dim panel.
  const double offered = shop.Brightness(390, 102, 560, 128);
  for (int row = 2; row <= 6; ++row) {
    const int top = 96 + 48 * (row - 1);
    EXPECT_LT(shop.Brightness(390, top + 6, 560, top + 32), offered / 2) << "row " << row;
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
  float x = 0;
  float y = 0;
  float largest = 0;
  float furthest = -1e9f;
  for (size_t at = notes.find("at "); at != std::string::npos; at = notes.find("at ", at + 1)) {
    ASSERT_EQ(std::sscanf(notes.c_str() + at, "at %f %f", &x, &y), 2) << notes;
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
