// The demo's menus as a player meets them, on the real program and the
// demo's data at 640 x 480: Escape leaves every page, a screen acts on the
// first of two quick presses only, the best results read their times as the
// race does, and the shop sells every item of the catalogue. A probe before
// the main script sends what the buttons and keys send (Escape as the input
// task routes it, to the group "action_listener") and notes which screen
// comes up; everything counts frames, never seconds.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "DemoGame.h"
#include "DemoProbe.h"

namespace {

// The probe's notes of the screens "main" brings up ("up <name>") and of
// the word "race" the menus send it ("race <1 or 0>"); Escape() presses
// Escape as the input task sends it, down in one frame and up in the next.
constexpr char kScreensNoted[] =
    "local names = {}\n"
    "local Create = CreateInterface\n"
    "function CreateInterface(name, layer)\n"
    "  local screen = Create(name, layer)\n"
    "  names[screen] = name\n"
    "  return screen\n"
    "end\n"
    "local shown = nil\n"
    "local Activate = ActivateInterface\n"
    "function ActivateInterface(screen)\n"
    "  shown = names[screen]\n"
    "  Note('up ' .. tostring(shown))\n"
    "  return Activate(screen)\n"
    "end\n"
    "local Command = GetCurrentCommand\n"
    "function GetCurrentCommand(object)\n"
    "  local command = Command(object)\n"
    "  if command == 'race' then Note('race ' .. GetCurrentParams(object)) end\n"
    "  return command\n"
    "end\n"
    "local escape = nil\n"
    "local function Escape() escape = '1' end\n"
    "local function SendEscape()\n"
    "  if escape then\n"
    "    SendCommandByCategory('action_listener', 'standart_action', 'escape,' .. escape)\n"
    "    escape = escape == '1' and '0' or nil\n"
    "  end\n"
    "end\n";

// A stage that waits more than 1000 frames ends the game: the menus did not
// answer.
constexpr char kBounded[] =
    "  if frames == 1000 then\n"
    "    Note('stuck at stage ' .. stage)\n"
    "    KillAllTasks()\n"
    "  end\n";

// Starts the race from the main menu once `frames` reach `at`, then puts
// the car on the finish band once the race runs.
constexpr char kWinARace[] =
    "local function WinARace(at)\n"
    "  if stage == 0 and frames == at then\n"
    "    SendCommandByName('mainmenu', 'button', 'start')\n"
    "    Next()\n"
    "  elseif stage == 1 and frames > 5 and IsRaceStarted() and probeCar then\n"
    "    local x, y, z = GetPosition(probeCar)\n"
    "    SetPosition(probeCar, 559, 0, z)\n"
    "    Next()\n"
    "  end\n"
    "end\n";

}  // namespace

// Escape on each page the main menu opens brings the main menu back; on the
// result of a race too; during the race it opens the pause screen, and
// Escape there goes back to the race.
TEST(DemoMenus, EscapeLeavesEveryPage) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  ProbeMain(std::string(kBounded) +
                "  SendEscape()\n"
                "  local page = ({ 'profile', 'saves', 'shop', 'records', 'options' })[stage + 1]\n"
                "  if page and frames == 10 then\n"
                "    SendCommandByName('mainmenu', 'button', page)\n"
                "  elseif page and frames == 20 then\n"
                "    Escape()\n"
                "  elseif page and frames == 30 then\n"
                "    Next()\n"
                "  elseif stage == 5 and frames == 10 then\n"
                "    SendCommandByName('mainmenu', 'button', 'start')\n"
                "    Next()\n"
                "  elseif stage == 6 and frames > 5 and IsRaceStarted() and probeCar then\n"
                "    local x, y, z = GetPosition(probeCar)\n"
                "    SetPosition(probeCar, 559, 0, z)\n"
                "    Next()\n"
                "  elseif stage == 7 and shown == 'results' then\n"
                "    Escape()\n"
                "    Next()\n"
                "  elseif stage == 8 and frames == 20 then\n"
                "    SendCommandByName('mainmenu', 'button', 'start')\n"
                "    Next()\n"
                "  elseif stage == 9 and frames > 5 and IsRaceStarted() then\n"
                "    Escape()\n"
                "    Next()\n"
                "  elseif stage == 10 and frames == 20 then\n"
                "    Escape()\n"
                "    Next()\n"
                "  elseif stage == 11 and frames == 20 then\n"
                "    Next()\n"
                "    KillAllTasks()\n"
                "  end\n",
            kScreensNoted);
  ASSERT_TRUE(EndedCleanly(RunDemo(kFixedFrames), "ScriptData/play.txt"));
  EXPECT_EQ(TempDir::ReadFile("ScriptData/play.txt"),
            "up mainmenu\n"
            "up profile\nup mainmenu\n"
            "up saves\nup mainmenu\n"
            "up shop\nup mainmenu\n"
            "up records\nup mainmenu\n"
            "up options\nup mainmenu\n"
            "race 1\nup results\nup mainmenu\n"
            // Escape pauses the race and goes back to it.
            "race 1\nup pause\nrace 1\n");
}

// Two quick presses of "Next race" on the result (the second before the
// screen has gone) go on one level, not two. The level's best results then
// show the time as the race's log and result give it.
TEST(DemoMenus, TwoQuickPressesOnTheResultGoOnOneLevelAndTheRecordReadsAsTheRace) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  Prepend("records", std::string(kNotes) +
                         "local Set = SetText\n"
                         "function SetText(screen, name, text)\n"
                         "  if name == 'row1' then Note('records ' .. text) end\n"
                         "  return Set(screen, name, text)\n"
                         "end\n");
  ProbeMain(std::string(kBounded) +
                "  WinARace(10)\n"
                "  if stage == 2 and shown == 'results' then\n"
                "    SendCommandByName('results', 'button', 'next')\n"
                "    SendCommandByName('results', 'button', 'next')\n"
                "    Next()\n"
                "  elseif stage == 3 and frames == 30 then\n"
                "    Note('mission ' .. GetCurrentMission())\n"
                "    SendCommandByName('main', 'menu', '')\n"
                "    Next()\n"
                "  elseif stage == 4 and frames == 10 then\n"
                "    SendCommandByName('mainmenu', 'button', 'records')\n"
                "    Next()\n"
                "  elseif stage == 5 and frames == 10 then\n"
                "    SendCommandByName('records', 'button', 'prev')\n"
                "    Next()\n"
                "  elseif stage == 6 and frames == 10 then\n"
                "    Next()\n"
                "    KillAllTasks()\n"
                "  end\n",
            std::string(kScreensNoted) + kWinARace);
  ASSERT_TRUE(EndedCleanly(RunDemo(kFixedFrames), "ScriptData/play.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  EXPECT_TRUE(Has(notes, "mission 2\n")) << notes;
  const std::string log = TempDir::ReadFile("log.txt");
  const std::string time = After(log, "jeep: Race: finish, race time ");
  ASSERT_FALSE(time.empty()) << log;
  // Level 2's table first (the current mission's), then level 1's.
  EXPECT_TRUE(Has(notes, "records 1. -\nrecords 1. Player           " + time + "\n")) << notes;
}

namespace {

// Every item of the demo's catalogue (data/catalogue.txt).
const std::set<std::string> kCatalogue = {
    "mgun",   "shotgun", "firethrower", "hmgun",     "rlauncher", "ssrlauncher",
    "plasma", "gauss",   "contact",     "emcontact", "smartbomb", "bumper1",
    "nitro",  "radar",   "steel",       "titan",     "engine1",   "engine2"};

}  // namespace

// At the third mission, with money enough and a super-weapon charge spent,
// the shop's two pages hold everything the car does not carry: bought one
// after the other, with the weapon each new one replaces chosen, every item
// of the catalogue has been on the car. The shop notes the rows it shows.
TEST(DemoMenus, TheShopSellsEveryItemOfTheCatalogue) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  Prepend("gamemenu", std::string(kNotes) +
                          "local rows = {}\n"
                          "local Set = SetText\n"
                          "function SetText(screen, name, text)\n"
                          "  rows[name] = text\n"
                          "  return Set(screen, name, text)\n"
                          "end\n"
                          "local Rebuild = UpdateInterfaceBuffers\n"
                          "function UpdateInterfaceBuffers(screen)\n"
                          "  local shown = {}\n"
                          "  for row = 1, 6 do shown[row] = rows['item' .. row] end\n"
                          "  Note('shop ' .. table.concat(shown, '|') .. ' ' .. rows.page)\n"
                          "  return Rebuild(screen)\n"
                          "end\n");
  // The presses, one every ten frames; the car's setup and the money are
  // noted after each.
  ProbeMain(
      "  if stage == 0 and frames == 10 then\n"
      "    SetCurrentMission(3)\n"
      "    SetMoney(100000)\n"
      "    SmartBomb()\n"
      "    SendCommandByName('mainmenu', 'button', 'shop')\n"
      "    Next()\n"
      "  elseif stage > 0 and frames == 10 then\n"
      "    local press = presses[stage]\n"
      "    if press then\n"
      "      SendCommandByName('gamemenu', 'button', press)\n"
      "    else\n"
      "      KillAllTasks()\n"
      "    end\n"
      "  elseif stage > 0 and frames == 20 then\n"
      "    local setup = { GetRealCarInfo() }\n"
      "    Note(string.format('car %s money %.0f', table.concat(setup, ' '), GetMoney()))\n"
      "    Next()\n"
      "  end\n",
      "local presses = { 'buy6', 'buy1', 'buy1', 'buy2', 'buy2', 'buy3', 'buy3', 'buy4', 'buy1',\n"
      "                  'buy5', 'buy2', 'buy6', 'next', 'buy1', 'buy2', 'buy3' }\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(kFixedFrames), "ScriptData/play.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/play.txt");
  // Six items a page, over two pages.
  EXPECT_TRUE(Has(notes,
                  "shop Shotgun  700|Heavy gun  1200|Homing rockets  1800|Plasma gun  2000|"
                  "Gauss gun  2500|Radar  400 Page 1 of 2\n"))
      << notes;
  EXPECT_TRUE(Has(notes, "shop Tuned engine  900|Pulse mine  400|Smart bomb  500||| Page 2 of 2\n"))
      << notes;
  // The three weapon slots are taken: the buyer chooses the one to replace.
  EXPECT_TRUE(Has(notes,
                  "shop Flame thrower  (sold for 450)|Machine gun  (sold for 150)|"
                  "Rockets  (sold for 750)||| \n"))
      << notes;
  EXPECT_TRUE(Has(notes,
                  "car shotgun mgun rlauncher nitro radar bumper1 engine1 steel smartbomb 2 "
                  "contact money 99350\n"))
      << notes;
  // The contact mine the pulse mine replaced is on offer again.
  EXPECT_TRUE(Has(notes, "|Contact mine  200|")) << notes;
  EXPECT_TRUE(Has(notes,
                  "car plasma gauss ssrlauncher nitro radar bumper1 engine2 titan smartbomb "
                  "3 emcontact money 91500\n"))
      << notes;
  std::set<std::string> carried;
  std::istringstream lines(notes);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("car ", 0) == 0) {
      std::istringstream words(line.substr(4));
      for (std::string word; words >> word && word != "money";) {
        carried.insert(word);
      }
    }
  }
  for (const std::string& item : kCatalogue) {
    EXPECT_TRUE(carried.count(item)) << item << " was never on the car:\n" << notes;
  }
}
