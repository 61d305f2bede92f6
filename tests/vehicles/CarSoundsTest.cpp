/*
 * Tests how the physics task loads a car's sounds from tone files written into a temporary
 * directory. The player's car gets engine, cheer and nitro sounds in mode 0. Each computer car
 * gets its own mode 1 sounds, with 3D distances from 1 to 200.
 */
#include "vehicles/PCarSounds.h"

#include <gtest/gtest.h>

#include "Sound/NAudio.h"
#include "Sound/SoundFixtures.h"
#include "engine/PConfig.h"
#include "support/LogCapture.h"
#include "vehicles/PPhysics.h"

namespace {

// True only when the sound exists and its path has `file` as its suffix, so the test needs no full
// directory path; the size check keeps the subtraction from wrapping.
bool EndsWith(const CPSmartPtr<CNSound>& sound, const std::string& file) {
  if (!sound) {
    return false;
  }
  const std::string& path = sound->GetPath();
  return path.size() >= file.size() &&
         path.compare(path.size() - file.size(), file.size(), file) == 0;
}

TEST(CarSounds, PlayerCarGetsTwoDSoundsComputerCarsTheirOwnThreeDOnes) {
  TempDir dir;
  LogCapture log;  // keeps the log quiet
  // Resets global settings so a value left by an earlier test cannot change which sounds load.
  g_Settings = CPSettings();
  // Every file but one named in the expected table gets a tone; `zadniy` has no file, so it tests
  // what happens when a file is missing.
  for (const char* file : {"jeep_main.wav", "cheer.wav", "nitro.wav", "traffic_main.wav",
                           "traffic_c.wav", "traffic_d.wav", "traffic_d_unlimited.wav",
                           "car_brake.wav", "vizg.wav", "traffic_over.wav"}) {
    WriteTone(std::string("data/sounds/") + file, 2000);
  }
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  CPPhysics physics;

  CPCarSounds player;
  physics.LoadCarSounds(&player, "jeep", true);
  EXPECT_TRUE(player.player);
  EXPECT_TRUE(EndsWith(player.engine, "jeep_main.wav"));
  EXPECT_TRUE(EndsWith(player.cheer, "cheer.wav"));
  EXPECT_TRUE(EndsWith(player.nitro, "nitro.wav"));
  EXPECT_EQ(player.engine->GetMode(), 0);
  EXPECT_FALSE(player.c);

  CPCarSounds first, second;
  physics.LoadCarSounds(&first, "traffic", false);
  physics.LoadCarSounds(&second, "traffic", false);
  EXPECT_FALSE(first.player);
  // Pointers to members let one loop check every traffic sound on both cars by the same rules.
  const std::pair<CPSmartPtr<CNSound> CPCarSounds::*, const char*> expected[] = {
      {&CPCarSounds::engine, "traffic_main.wav"},
      {&CPCarSounds::c, "traffic_c.wav"},
      {&CPCarSounds::d, "traffic_d.wav"},
      {&CPCarSounds::dUnlimited, "traffic_d_unlimited.wav"},
      {&CPCarSounds::brake, "car_brake.wav"},
      {&CPCarSounds::vizg, "vizg.wav"},
      {&CPCarSounds::over, "traffic_over.wav"},
  };
  for (const auto& [member, file] : expected) {
    SCOPED_TRACE(file);
    const CPSmartPtr<CNSound>& sound = first.*member;
    ASSERT_TRUE(EndsWith(sound, file));
    EXPECT_EQ(sound->GetMode(), 1);
    // The two traffic cars load the same files, yet their sounds must be distinct objects.
    EXPECT_NE(sound.Get(), (second.*member).Get()) << "every car has its own";
    P3DBufferParams params;
    ASSERT_EQ(sound->GetBuffer()->Get3DBuffer()->GetAllParameters(&params), kAudioOk);
    EXPECT_EQ(params.minDistance, 1);
    EXPECT_EQ(params.maxDistance, 200);
  }
  // A file that is missing leaves its sound empty.
  EXPECT_FALSE(first.zadniy);
  // Loading again replaces the earlier sounds.
  physics.LoadCarSounds(&first, "jeep", true);
  EXPECT_TRUE(first.player);
  // The player load leaves `c` empty, so the earlier traffic sounds did not carry over.
  EXPECT_FALSE(first.c);
}

}  // namespace
