// The demo's sounds and music, as the demo sound tool writes them, load
// through the sound table of data/ and play.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "SoundFixtures.h"
#include "engine/PConfig.h"
#include "support/WaitUntil.h"

namespace {

TEST(DemoSoundsTest, TheDemoTableLoadsAndTheDemoTrackPlays) {
  TempDir dir;
  for (const char* tool : {MAKE_DEMO_SOUNDS, MAKE_WEAPON_SOUNDS}) {
    const std::string command = std::string("\"") + tool + "\" .";
    ASSERT_EQ(std::system(command.c_str()), 0) << tool;
  }
  TempDir::WriteFile("Data/Sounds/Sounds.dat", TempDir::ReadFile(DEMO_SOUND_TABLE));

  g_Settings = CPSettings();
  CPMusic music;
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  EXPECT_EQ(audio.GetSoundTableSize(), 13u);
  const struct {
    const char* name;
    bool is3D;
  } sounds[] = {{"tone", false},
                {"noise", false},
                {"engine", true},
                {"bonus_fast", false},
                {"change_weapon", false},
                {"undo_weapon", false},
                // The contact pick-ups', the low armour warning's and the
                // menus' sounds.
                {"chik", false},
                {"enter_sumrak", false},
                {"critical", false},
                {"tick", false}};
  for (const auto& s : sounds) {
    const CPSmartPtr<CNSound> sound = audio.GetSound(s.name);
    ASSERT_TRUE(sound) << s.name;
    EXPECT_EQ(sound->GetBuffer()->Get3DBuffer() != nullptr, s.is3D) << s.name;
  }

  ASSERT_EQ(music.Play("demo.ogg", true), S_OK);
  ASSERT_TRUE(music.Start());
  // The stream plays on the device's own thread: wait until it got past 0.1 s.
  double position = 0;
  AudioResult result = kAudioOk;
  WaitUntil([&] {
    result = music.GetStream()->GetPosition(&position);
    return result != kAudioOk || position > 0.1;
  });
  EXPECT_EQ(result, kAudioOk);
  EXPECT_GT(position, 0.1);
}

}  // namespace
