// Sounds by name, music, the volume and mouse settings and the key bindings,
// through the script functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameWorldFixture.h"
#include "engine/PEventCounts.h"

namespace {

using SoundScriptFunctions = GameWorldTest;

}  // namespace

TEST_F(SoundScriptFunctions, VolumesAndSettingsAreStoredAndApplied) {
  struct Case {
    const char* set;
    const char* get;
    float CPSettings::*setting;
    const char* value;
    float stored;
  };
  const Case cases[] = {
      {"SetSoundVolume", "GetSoundVolume", &CPSettings::soundVolume, "0.25", 0.25f},
      {"SetMusicVolume", "GetMusicVolume", &CPSettings::musicVolume, "0.75", 0.75f},
      {"SetMouse", "GetMouse", &CPSettings::mouse, "3", 3.0f},
      {"SetSoundVolume", "GetSoundVolume", &CPSettings::soundVolume, "'x'", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(Exec(std::string(c.set) + "(" + c.value + ")\nv = " + c.get + "()"));
    EXPECT_FLOAT_EQ(g_Settings.*c.setting, c.stored);
    EXPECT_FLOAT_EQ(std::stof(Get("v")), c.stored);
  }
  // Applied at once: every sound and the music take the new volume.
  ASSERT_TRUE(Exec("SetSoundVolume(0.5)\nSetMusicVolume(0.125)"));
  EXPECT_FLOAT_EQ(g_soundVolumeApplied, 0.5f);
  EXPECT_FLOAT_EQ(m_music.GetVolume(), 0.125f);
  g_Settings.plane = 0.75f;
  ASSERT_TRUE(Exec("b = GetBrightness()"));
  EXPECT_EQ(Get("b"), "0.75");
}

TEST_F(SoundScriptFunctions, ASettingThatConfigCannotKeepIsRefused) {
  // Each setting is kept in "config.cfg": a value that is no finite number of
  // its range is the script's error and the player's value stays.
  struct Case {
    const char* set;
    float CPSettings::*setting;
    const char* expected;
    std::vector<const char*> refused;
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"SetSoundVolume",
       &CPSettings::soundVolume,
       "a volume from 0 to 1 expected",
       {"0/0", "1/0", "-1e308", "-0.01", "1.01", "1e39"},
       {"0", "1"}},
      {"SetMusicVolume",
       &CPSettings::musicVolume,
       "a volume from 0 to 1 expected",
       {"1/0", "0/0", "-1/0", "-0.01", "1.01"},
       {"0", "1"}},
      {"SetMouse",
       &CPSettings::mouse,
       "a mouse sensitivity from -1 to 100 expected",
       {"-1e308", "0/0", "1/0", "-1.01", "100.5", "1e39"},
       {"-1", "100"}},
  };
  for (const Case& c : cases) {
    for (const char* value : c.refused) {
      SCOPED_TRACE(std::string(c.set) + "(" + value + ")");
      g_Settings.*c.setting = 0.5f;
      ASSERT_TRUE(Exec(std::string("ok, why = pcall(") + c.set + ", " + value + ")"));
      EXPECT_EQ(Get("ok"), "false");
      EXPECT_NE(Get("why").find(std::string("bad argument #1 to '") + c.set + "' (" + c.expected +
                                ", got "),
                std::string::npos)
          << Get("why");
      EXPECT_EQ(g_Settings.*c.setting, 0.5f);
    }
    for (const char* value : c.kept) {
      SCOPED_TRACE(std::string(c.set) + "(" + value + ")");
      ASSERT_TRUE(Exec(std::string(c.set) + "(" + value + ")"));
      EXPECT_EQ(g_Settings.*c.setting, std::stof(value));
    }
  }
}

TEST_F(SoundScriptFunctions, NamedSoundsPlayStopAndMove) {
  CNSound* tone = m_audio.GetSound("tone").Get();
  ASSERT_NE(tone, nullptr);
  ASSERT_TRUE(Exec("PlaySpecialSound('tone')\nplaying = IsSpecialSoundPlaying('tone')"));
  EXPECT_EQ(Get("playing"), "true");
  EXPECT_TRUE(tone->IsPlaying());

  // Playing with noRestart: false, and still moved. The number 1 is no
  // boolean: no loop, no noRestart.
  struct Case {
    const char* extra;
    const char* result;
  };
  for (const Case& c : {Case{", false, true", "false"}, Case{", 1, 1", "true"}}) {
    SCOPED_TRACE(c.extra);
    ASSERT_TRUE(Exec(std::string("r = PlaySpecialSound3D('tone', 4, 5, 6") + c.extra + ")"));
    EXPECT_EQ(Get("r"), c.result);
    EXPECT_TRUE(tone->IsPlaying());
  }
  ASSERT_TRUE(
      Exec("StopSpecialSound('tone')\nplaying = IsSpecialSoundPlaying('tone')\n"
           "unknown = PlaySpecialSound3D('nosuchsound', 1, 2, 3)\n"
           "other = IsSpecialSoundPlaying('nosuchsound')\n"
           "UpdateSoundPosition('nosuchsound', 1, 2, 3, 4, 5, 6)\nUpdateSoundPosition()\n"
           "UpdateSoundPosition('tone', 1, 2, 3, 4, 5)"));
  EXPECT_EQ(Get("playing"), "false");
  EXPECT_EQ(Get("unknown"), "true");
  EXPECT_EQ(Get("other"), "false");
  // A required name that is missing is the script's error.
  EXPECT_FALSE(Exec("PlaySpecialSound()"));

  ASSERT_TRUE(
      Exec("PlaySpecialSound('tone')\nStopSounds()\nplaying = IsSpecialSoundPlaying('tone')"));
  EXPECT_EQ(Get("playing"), "false");
}

// Every sound stops where it is, the table's included: the next play goes on
// from there.
TEST_F(SoundScriptFunctions, StopSoundsKeepsThePlayPositions) {
  CNSound* tone = m_audio.GetSound("tone").Get();
  ASSERT_NE(tone, nullptr);
  ASSERT_TRUE(Exec("PlaySpecialSound('tone')"));
  const uint32_t offset = tone->GetBufferBytes() / 2 & ~uint32_t(3);
  ASSERT_GT(offset, 0u);
  ASSERT_EQ(tone->GetBuffer()->SetCurrentPosition(offset), kAudioOk);
  ASSERT_TRUE(Exec("StopSounds()"));
  EXPECT_FALSE(tone->IsPlaying());
  uint32_t position = 0;
  ASSERT_EQ(tone->GetBuffer()->GetCurrentPosition(&position), kAudioOk);
  EXPECT_GE(position, offset);
}

// A positioned sound moves at once; its velocity is set only from three
// numbers, and zero otherwise.
TEST_F(SoundScriptFunctions, UpdateSoundPositionPlacesAndMovesAPositionedSound) {
  ISound3DBuffer* spot = m_audio.GetSound("spot")->GetBuffer()->Get3DBuffer();
  ASSERT_NE(spot, nullptr);
  struct Case {
    const char* arguments;
    PVector3 position;
    PVector3 velocity;
  };
  const Case cases[] = {
      {"1, 2, 3, 4, 5, 6", {1, 2, 3}, {4, 5, 6}},
      {"7, 8, 9, 4, 5", {7, 8, 9}, {}},
      {"-1, 0.5, 2, 4, 5, 6", {-1, 0.5f, 2}, {4, 5, 6}},
      {"-1, 0.5, 2, 4, 5, 'six'", {-1, 0.5f, 2}, {}},
      {"10", {10, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ASSERT_TRUE(
        Exec(std::string("n = select('#', UpdateSoundPosition('spot', ") + c.arguments + "))"));
    EXPECT_EQ(Get("n"), "0");
    P3DBufferParams heard;
    ASSERT_EQ(spot->GetAllParameters(&heard), kAudioOk);
    EXPECT_EQ(heard.position, c.position);
    EXPECT_EQ(heard.velocity, c.velocity);
  }
}

TEST_F(SoundScriptFunctions, PlayMusicLoopsTheTrack) {
  WriteTone("data/music/track.wav", 22050);
  ASSERT_TRUE(Exec("PlayMusic('track.wav')\nname = GetMusicName()"));
  EXPECT_EQ(Get("name"), "track.wav");
  EXPECT_TRUE(m_music.IsLoaded());
  EXPECT_TRUE(m_music.IsLooping());
}

TEST_F(SoundScriptFunctions, MusicOnceAndItsName) {
  WriteTone("data/music/track.wav", 22050);
  ASSERT_TRUE(Exec("PlayMusicNoLoop('track.wav')\nname = GetMusicName()"));
  EXPECT_EQ(Get("name"), "track.wav");
  EXPECT_TRUE(m_music.IsLoaded());
  EXPECT_FALSE(m_music.IsLooping());
  ASSERT_TRUE(Exec("StopPlayingMusic()\nPlayMusicNoLoop('..\\\\track.wav')\nPlayMusicNoLoop(5)"));
  EXPECT_FALSE(m_music.IsRunning());
}

TEST_F(SoundScriptFunctions, BindingsAreChangedSavedAndLoadedBack) {
  ASSERT_TRUE(
      Exec("count, keys, labels = GetActionNames()\n"
           "k = table.concat(keys, ',')\nl = table.concat(labels, ',')"));
  EXPECT_EQ(Get("count"), "3");
  EXPECT_EQ(Get("k"), "Up,Down,LShift");
  EXPECT_EQ(Get("l"), "Accelerate,Brake,Nitro");

  // "Down" moves to Accelerate; Brake keeps no key. Saved, it is the file.
  ASSERT_TRUE(
      Exec("SetAction('Accelerate', 'Down', true)\nSaveActions()\n"
           "count, keys = GetActionNames()\nk = table.concat(keys, ',')"));
  EXPECT_EQ(Get("k"), "Down,undefined key,LShift");
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"),
            "accelerate;Accelerate;Down;false\r\nbrake;Brake;undefined key;false\r\n"
            "nitro;Nitro;LShift;false\r\n");

  // Another file of the game folder replaces the bindings; the saved ones
  // come back with "LoadActions" of the saved file.
  TempDir::WriteFile("data/other.cfg", "fire;Fire;Space;false\r\n");
  ASSERT_TRUE(
      Exec("LoadActions('data\\\\other.cfg')\ncount, keys = GetActionNames()\n"
           "k = table.concat(keys, ',')"));
  EXPECT_EQ(Get("count"), "1");
  EXPECT_EQ(Get("k"), "Space");
  ASSERT_TRUE(
      Exec("LoadActions('Actions.cfg')\ncount, keys = GetActionNames()\n"
           "k = table.concat(keys, ',')\nUpdateActions()"));
  EXPECT_EQ(Get("k"), "Down,undefined key,LShift");

  // Files outside the game folder, or named with a NUL byte, are refused;
  // the bindings stay.
  m_log.Clear();
  for (const char* name :
       {"'../Actions.cfg'", "'/etc/passwd'", "'Actions.cfg\\0x'", "'missing.cfg'"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Exec(std::string("LoadActions(") + name +
                     ")\ncount, keys = GetActionNames()\nk = table.concat(keys, ',')"));
    EXPECT_EQ(Get("k"), "Down,undefined key,LShift");
  }
  EXPECT_TRUE(m_log.Contains("LoadActions: \"../Actions.cfg\" is no file of the game folder"))
      << m_log.Text();
  EXPECT_TRUE(m_log.Contains("LoadActions: \"missing.cfg\" cannot be read"));
}

TEST_F(SoundScriptFunctions, ActionsAndKeyAssignment) {
  g_FrameTime = 0.5f;
  ASSERT_TRUE(Exec("SetActions(false)"));
  EXPECT_EQ(m_input->actionsEnabled, 0);
  EXPECT_EQ(g_FrameTime, 0);
  ASSERT_TRUE(Exec("SetActions(0)\nSetAssignKey()"));
  EXPECT_EQ(m_input->actionsEnabled, 1) << "the number 0 is true";
  EXPECT_EQ(m_input->assignMode, 1);
}

// A rebinding counts among the play's events once the keys in play follow it:
// one for each key whose action changed, none for the stored table alone.
TEST_F(SoundScriptFunctions, ARebindingCountsTheKeysInPlayItChanges) {
  CPEventCounts::Start("counts.txt");
  ASSERT_TRUE(Exec("SetAction('Accelerate', 'Down', true)\nSaveActions()"));
  EXPECT_EQ(CPEventCounts::Snapshot().count("binding"), 0u);
  // Down now accelerates and Up does nothing.
  ASSERT_TRUE(Exec("UpdateActions()"));
  EXPECT_EQ(CPEventCounts::Snapshot()["binding"], 2);
  ASSERT_TRUE(Exec("UpdateActions()"));
  EXPECT_EQ(CPEventCounts::Snapshot()["binding"], 2);
  CPEventCounts::Finish();
}
