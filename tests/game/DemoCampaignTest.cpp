// The demo played as a game, by the real program on the demo's data at
// 640 x 480 (the menus' smallest width): a new profile named on its screen,
// an item bought in the shop, a race won (the car is put on the finish band
// once the race runs), the result with the money and the medal, the next
// level; then the program is started again and the profile comes back from
// its save slot. A new user's race saves nothing, and with every slot taken
// the Saves screen lets the player choose the one to replace. A probe before
// the main script sends the commands the clicks and keys send and takes
// notes; it counts frames, never seconds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "DemoGame.h"
#include "DemoProbe.h"
#include "profile/PSaveFile.h"

namespace {

// The probe's helpers: notes into "ScriptData\campaign.txt", the player car's
// handle as the main script receives it, and stages that wait some frames.
constexpr char kProbeHead[] =
    "local out = io.open('ScriptData/campaign.txt', 'a')\n"
    "local function Note(text)\n"
    "  out:write(text .. '\\n')\n"
    "  out:flush()\n"
    "end\n"
    "local probeCar = nil\n"
    "local Pointer = StringToPointer\n"
    "function StringToPointer(text)\n"
    "  local p = Pointer(text)\n"
    "  probeCar = p\n"
    "  return p\n"
    "end\n"
    "local FrameDone = Update\n"
    "local frames, stage = 0, 0\n"
    "local function Next()\n"
    "  stage, frames = stage + 1, 0\n"
    "end\n"
    "local function Saves()\n"
    "  local n, names = GetSaves()\n"
    "  return table.concat(names, ',')\n"
    "end\n"
    "local function States()\n"
    "  local n, names, states = GetSaves()\n"
    "  return table.concat(states, ',')\n"
    "end\n";

void Probe(const std::string& stages) {
  const std::string main = TempDir::ReadFile("Data/Scripts/main.lua.orig");
  TempDir::WriteFile("Data/Scripts/main.lua", std::string(kProbeHead) +
                                                  "function Update()\n"
                                                  "  frames = frames + 1\n" +
                                                  stages +
                                                  "  return FrameDone()\n"
                                                  "end\n" +
                                                  main);
}

bool HasLine(const std::string& notes, const std::string& line) {
  return notes.find(line + "\n") != std::string::npos;
}

}  // namespace

TEST(DemoCampaign, ANewProfileBuysWinsGoesOnAndComesBackAfterARestart) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  std::filesystem::rename("Data/Scripts/main.lua", "Data/Scripts/main.lua.orig");
  Probe(
      "  if stage == 0 and frames > 30 then\n"
      "    SendCommandByName('mainmenu', 'button', 'profile')\n"
      "    Next()\n"
      "  elseif stage == 1 and frames > 5 then\n"
      "    for _, code in ipairs({65, 110, 110}) do\n"
      "      SendCommandByName('profile', 'key', tostring(code))\n"
      "    end\n"
      "    Next()\n"
      "  elseif stage == 2 and frames > 5 then\n"
      "    SendCommandByName('profile', 'button', 'ok')\n"
      "    Next()\n"
      "  elseif stage == 3 and frames > 5 then\n"
      "    Note('profile ' .. GetProfileName() .. ' saves ' .. Saves())\n"
      "    SendCommandByName('mainmenu', 'button', 'shop')\n"
      "    Next()\n"
      "  elseif stage == 4 and frames == 6 then\n"
      "    SendCommandByName('gamemenu', 'button', 'buy1')\n"
      "  elseif stage == 4 and frames == 12 then\n"
      "    SendCommandByName('gamemenu', 'button', 'buy1')\n"
      "    Next()\n"
      "  elseif stage == 5 and frames > 5 then\n"
      "    local w1, w2, w3 = GetRealCarInfo()\n"
      "    Note(string.format('bought %s %s %s money %.0f', w1, w2, w3, GetMoney()))\n"
      "    SendCommandByName('gamemenu', 'button', 'back')\n"
      "    Next()\n"
      "  elseif stage == 6 and frames > 5 then\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 7 and frames > 5 and IsRaceStarted() and probeCar then\n"
      "    local x, y, z = GetPosition(probeCar)\n"
      "    SetPosition(probeCar, 559, 0, z)\n"
      "    Next()\n"
      "  elseif stage == 8 and frames > 30 then\n"
      "    local time, medal = GetLevelMedalTime(0)\n"
      "    Note(string.format('won medal %d money %.0f saves %s', medal, GetMoney(), Saves()))\n"
      "    SendCommandByName('results', 'button', 'next')\n"
      "    Next()\n"
      "  elseif stage == 9 and frames > 30 then\n"
      "    local x = GetPlayerPosition()\n"
      "    Note(string.format('mission %d at %.0f', GetCurrentMission(), x))\n"
      "    out:close()\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(""), "ScriptData/campaign.txt"));
  std::string notes = TempDir::ReadFile("ScriptData/campaign.txt");
  // The new profile took the first free slot.
  EXPECT_TRUE(HasLine(notes, "profile Ann saves Ann,,,,,")) << notes;
  // The first offer at mission 1 is the shotgun. The three weapon places
  // are full (flame thrower, machine gun, rocket launcher): the shop asks
  // which one goes, the first is chosen, and half the flame thrower's price
  // (450) comes back.
  EXPECT_TRUE(HasLine(notes, "bought shotgun mgun rlauncher money 750")) << notes;
  // A win in a couple of seconds is gold, worth 1000, and the save keeps it.
  EXPECT_TRUE(HasLine(notes, "won medal 0 money 1750 saves Ann,,,,,")) << notes;
  EXPECT_TRUE(HasLine(notes, "mission 2 at -470")) << notes;

  // Started again: the profile comes back from its slot.
  Probe(
      "  if stage == 0 and frames > 30 then\n"
      "    Note('again ' .. GetProfileName())\n"
      "    SendCommandByName('mainmenu', 'button', 'saves')\n"
      "    Next()\n"
      "  elseif stage == 1 and frames > 5 then\n"
      "    SendCommandByName('saves', 'button', 'slot1')\n"
      "    Next()\n"
      "  elseif stage == 2 and frames > 5 then\n"
      "    local time, medal = GetLevelMedalTime(0)\n"
      "    Note(string.format('loaded %s medal %d', GetProfileName(), medal))\n"
      "    out:close()\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(""), "ScriptData/campaign.txt"));
  notes = TempDir::ReadFile("ScriptData/campaign.txt");
  EXPECT_TRUE(HasLine(notes, "again Player")) << notes;
  EXPECT_TRUE(HasLine(notes, "loaded Ann medal 0")) << notes;
}

TEST(DemoCampaign, ANewUsersRaceSavesNothingAndAFullFolderAsksWhichSlotToReplace) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  // Five other profiles and a damaged file: no slot is free.
  std::filesystem::create_directories("Data/Saves");
  for (int slot = 0; slot < 5; ++slot) {
    CPSaveRecord other;
    other.profileName = "other" + std::to_string(slot);
    TempDir::WriteFile("Data/Saves/save" + std::to_string(slot) + ".sav", savefile::Encode(other));
  }
  TempDir::WriteFile("Data/Saves/save5.sav", "junk");
  std::filesystem::rename("Data/Scripts/main.lua", "Data/Scripts/main.lua.orig");
  Probe(
      "  if stage == 0 and frames > 30 then\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 1 and frames > 5 and IsRaceStarted() and probeCar then\n"
      "    local x, y, z = GetPosition(probeCar)\n"
      "    SetPosition(probeCar, 559, 0, z)\n"
      "    Next()\n"
      "  elseif stage == 2 and frames > 30 then\n"
      "    local time, medal = GetLevelMedalTime(0)\n"
      "    Note(string.format('won medal %d saves %s %s', medal, Saves(), States()))\n"
      "    SendCommandByName('results', 'button', 'menu')\n"
      "    Next()\n"
      "  elseif stage == 3 and frames > 5 then\n"
      "    SendCommandByName('mainmenu', 'button', 'saves')\n"
      "    Next()\n"
      "  elseif stage == 4 and frames > 5 then\n"
      "    SendCommandByName('saves', 'button', 'save')\n"
      "    Next()\n"
      "  elseif stage == 5 and frames > 5 then\n"
      "    Note('asked ' .. Saves())\n"
      "    SendCommandByName('saves', 'button', 'slot6')\n"
      "    Next()\n"
      "  elseif stage == 6 and frames > 5 then\n"
      "    Note('replaced ' .. Saves() .. ' ' .. States())\n"
      "    SendCommandByName('saves', 'button', 'back')\n"
      "    Next()\n"
      // A new profile finds no free slot either: the Saves screen asks.
      "  elseif stage == 7 and frames > 5 then\n"
      "    SendCommandByName('mainmenu', 'button', 'profile')\n"
      "    Next()\n"
      "  elseif stage == 8 and frames > 5 then\n"
      "    for _, code in ipairs({66, 111}) do\n"
      "      SendCommandByName('profile', 'key', tostring(code))\n"
      "    end\n"
      "    SendCommandByName('profile', 'button', 'ok')\n"
      "    Next()\n"
      "  elseif stage == 9 and frames > 5 then\n"
      "    Note('new ' .. GetProfileName() .. ' saves ' .. Saves())\n"
      "    SendCommandByName('saves', 'button', 'slot2')\n"
      "    Next()\n"
      "  elseif stage == 10 and frames > 5 then\n"
      "    Note('chosen ' .. Saves())\n"
      "    out:close()\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(""), "ScriptData/campaign.txt"));
  const std::string notes = TempDir::ReadFile("ScriptData/campaign.txt");
  // The race was won, but nobody named or loaded a profile: nothing saved.
  EXPECT_TRUE(HasLine(notes,
                      "won medal 0 saves other0,other1,other2,other3,other4, "
                      "saved,saved,saved,saved,saved,damaged"))
      << notes;
  // "Save" replaced nothing: the screen asks, and the slot pressed takes it.
  EXPECT_TRUE(HasLine(notes, "asked other0,other1,other2,other3,other4,")) << notes;
  EXPECT_TRUE(HasLine(notes,
                      "replaced other0,other1,other2,other3,other4,Player "
                      "saved,saved,saved,saved,saved,saved"))
      << notes;
  EXPECT_EQ(TempDir::ReadFile("Data/Saves/save5.sav.bad"), "junk");
  EXPECT_TRUE(HasLine(notes, "new Bo saves other0,other1,other2,other3,other4,Player")) << notes;
  EXPECT_TRUE(HasLine(notes, "chosen other0,Bo,other2,other3,other4,Player")) << notes;
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_NE(log.find("Save DATA\\Saves\\save5.sav is damaged: it is 4 bytes"), std::string::npos)
      << log;
}
