// The demo's sounds and music, as the demo sound tool writes them, load
// through the sound table of data/ and play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "SoundFixtures.h"
#include "engine/PConfig.h"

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
  EXPECT_EQ(audio.GetSoundTableSize(), 6u);
  const struct {
    const char* name;
    bool is3D;
  } sounds[] = {{"tone", false},       {"noise", false},         {"engine", true},
                {"bonus_fast", false}, {"change_weapon", false}, {"undo_weapon", false}};
  for (const auto& s : sounds) {
    const CPSmartPtr<CNSound> sound = audio.GetSound(s.name);
    ASSERT_TRUE(sound) << s.name;
    EXPECT_EQ(sound->GetBuffer()->Get3DBuffer() != nullptr, s.is3D) << s.name;
  }

  ASSERT_EQ(music.Play("demo.ogg", true), S_OK);
  ASSERT_TRUE(music.Start());
  // The stream plays on the device's own thread: wait until it got past
  // 0.1 s, for at most ten seconds (a loaded machine is slow).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double position = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(music.GetStream()->GetPosition(&position), kAudioOk);
    if (position > 0.1) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(position, 0.1);
}

}  // namespace
