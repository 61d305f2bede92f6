// Every reader of the game judges a path past its symbolic links as the
// scripts' file functions do: a link planted in the game folder that leads
// out of it is refused by io.open, and by each reader, which says so in the
// log, so that nothing outside the folder reaches the game (or, through the
// log, a script).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Input/NInput.h"
#include "Sound/NWaveFile.h"
#include "Sound/PMusic.h"
#include "engine/PConfig.h"
#include "engine/files/PFileReader.h"
#include "engine/files/PPackArchive.h"
#include "engine/script/PScriptManager.h"
#include "pack/PackWriter.h"
#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "sounds/WaveWriter.h"
#include "support/ScriptTestSupport.h"
#include "world/PGameData.h"

namespace {

namespace fs = std::filesystem;

// Copies each char of the text as one byte, with no terminator added.
std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Wave() {
  return BuildPcmWave(1, 11025, 8, std::vector<uint8_t>(64, 128));
}

// A slot file encoded from a record with a profile name, so that, if read, the slot would list as
// saved.
std::vector<uint8_t> Save() {
  CPSaveRecord record;
  record.profileName = "outsider";
  record.playerCarName = "jeep";
  return savefile::Encode(record);
}

// An archive holding one file, "secret.txt". The error text is not checked, so a failed build
// plants whatever bytes the archive holds.
std::vector<uint8_t> Pack() {
  std::vector<uint8_t> archive;
  std::string error;
  BuildPackArchive(PackTreeFromFiles("Data", {{"secret.txt", Bytes("secret")}}), archive, error);
  return archive;
}

struct Reader {
  const char* name;
  const char* gamePath;        // what the reader reads, as a game path
  // Written under the outer folder's "away" directory, never inside the game folder.
  std::vector<uint8_t> bytes;  // a file it would take, kept outside
  // Reads; true when the outside file reached the game.
  std::function<bool()> read;
};

}  // namespace

TEST(ReadersPastLinks, EveryReaderRefusesALinkOutAsIoOpenDoes) {
  const Reader readers[] = {
      {"the file reader", "Data\\Textures\\sky.tga", Bytes("pixels"),
       [] {
         CPFileReader reader("Data\\Textures\\sky.tga", false);
         return reader.Load() == S_OK;
       }},
      {"the key bindings", "Actions.cfg", Bytes("Fire;Fire;LCONTROL;false\n"),
       [] {
         CNInput input;
         // Either a successful load or any action name left behind counts as the outside file
         // reaching the game.
         return input.LoadActions("Actions.cfg") == S_OK || !input.GetActionNames().empty();
       }},
      {"the settings", "config.cfg", Bytes("scriptSeconds = 77\n"),
       [] {
         // The global settings are reset before and after, so that 77 can only come from this read
         // and no other reader sees it.
         g_Settings = CPSettings();
         CPConfig config;
         config.Load("config.cfg");
         const bool read = g_Settings.scriptSeconds == 77;
         g_Settings = CPSettings();
         return read;
       }},
      {"a mission", "Data\\Levels\\level1.txt",
       Bytes("1.0 -280 0 1 zombie,60 100 bonus_money,50\n"),
       [] {
         CPGameData data;
         data.LoadMissionInfo("level1.txt", nullptr);
         return !data.GetCheckpoints().empty();
       }},
      {"a save slot", "Data\\Saves\\save0.sav", Save(),
       [] {
         CPGameData data;
         CPProfile profile;
         return profile.LoadGame("save0.sav") ||
                profile.ListSlot(0).state == CPProfile::SlotState::kSaved;
       }},
      {"the string table", "Data\\strings.txt", Bytes("greeting~hello\n"),
       [] {
         CPGameData data;
         data.LoadStrings();
         return data.GetString("greeting") == "hello";
       }},
      {"the script list", "Data\\Scripts\\list.dat", Bytes("main t_system\n"),
       [] {
         // The script named in the list exists, so a list read past the link would also yield a
         // script.
         WriteScript("main", "x = 1");
         CPScriptManager manager;
         return manager.LoadList() && manager.GetScript("main");
       }},
      {"a WAVE file", "Data\\Sounds\\beep.wav", Wave(),
       [] {
         CNWaveFile wave;
         return wave.Open("Data\\Sounds\\beep.wav", nullptr, 1) == S_OK;
       }},
      {"the music", "Data\\Music\\track.wav", Wave(),
       [] {
         CPMusic music;
         return music.Play("track.wav", false) == S_OK;
       }},
      {"a pack archive", "Data\\game1.dat", Pack(),
       [] {
         MountPackFiles();
         const bool mounted = !g_PackArchives.empty() && !g_PackArchives[0].entries.empty();
         // Cleared so that the next pass, and other tests, start with no mounted archive.
         g_PackArchives.clear();
         return mounted;
       }},
  };
  for (const Reader& reader : readers) {
    // Each reader is tried twice: once with the file itself linked, once with its folder linked.
    for (const bool linkedFolder : {false, true}) {
      std::string path = reader.gamePath;
      std::replace(path.begin(), path.end(), '\\', '/');
      const fs::path inside = path;
      // A bare name such as "config.cfg" has no folder to link, so only the file link is tried.
      if (linkedFolder && !inside.has_parent_path()) {
        continue;
      }
      SCOPED_TRACE(std::string(reader.name) + (linkedFolder ? ", its folder linked" : ""));
      TempDir outer;
      fs::create_directory("game");
      fs::current_path("game");
      // The file outside, and a link inside to it or to its folder.
      const fs::path outside = outer.Path() / "away" / inside.filename();
      TempDir::WriteFile(outside.string(), reader.bytes);
      const fs::path folder =
          linkedFolder ? inside.parent_path().parent_path() : inside.parent_path();
      // With the file link, a bare name leaves no folder to make.
      if (!folder.empty()) {
        fs::create_directories(folder);
      }
      if (linkedFolder) {
        fs::create_directory_symlink(outside.parent_path(), inside.parent_path());
      } else {
        fs::create_symlink(outside, inside);
      }
      // Captured before the probe, so both the probe's refusal and the reader's message land in
      // it.
      LogCapture log;
      auto script = std::make_unique<CPLuaScript>();
      // The long-bracket string keeps the backslashes of the game path literal in Lua.
      const std::string code =
          "ok, message = pcall(io.open, [[" + std::string(reader.gamePath) + "]])";
      script->LoadText("probe", code.data(), code.size());
      script->Start();
      script->Update();
      // pcall answers false and the error text when io.open raises.
      EXPECT_EQ(Global(*script, "ok"), "false");
      EXPECT_NE(Global(*script, "message").find("only files inside the game folder can be used"),
                std::string::npos);

      // The log is printed on failure to show what the reader did.
      EXPECT_FALSE(reader.read()) << log.Text();
      EXPECT_TRUE(log.Contains("a link leads out of the game directory")) << log.Text();
      // Leaves the game folder before outer goes out of scope at the end of this pass.
      fs::current_path(outer.Path());
    }
  }
}
