// Launch sounds: the shots that name one file share one sound, whose every
// launch restarts it; the 2-D and 3-D sounds of a file are two.
#include <gtest/gtest.h>

#include <string>

#include "Sound/NAudio.h"
#include "Sound/SoundFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "weapons/PWeaponsSystem.h"

namespace {

std::string Tracer(const std::string& name, const std::string& sound) {
  return name + " trasser player;100;5;0.1;tracer.tga;add.fx;25;none;10;" + sound + "\n";
}

CNSound* LaunchSound(const CPWeaponsSystem& weapons, const std::string& name) {
  const auto* pool = weapons.FindPool(name);
  return pool && !pool->empty() ? pool->front()->GetLaunchSound() : nullptr;
}

}  // namespace

TEST(ShotSounds, PrototypesNamingOneFileShareItsSound) {
  TempDir dir;
  LogCapture log;
  WriteTone("data/sounds/tone.wav", 2000);
  // The weapons system deletes its sounds before the device goes.
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  CPWeaponsSystem weapons;
  const std::string text = Tracer("a", "tone.wav") + Tracer("b", "Tone.WAV") +
                           Tracer("c", "tone.wav,2d") + Tracer("d", "tone.wav,2d");
  weapons.LoadPrototypes(text.data(), text.size(), "Data\\weapons.dat");

  CNSound* a = LaunchSound(weapons, "a");
  CNSound* c = LaunchSound(weapons, "c");
  ASSERT_TRUE(a && c);
  EXPECT_EQ(LaunchSound(weapons, "b"), a);
  EXPECT_EQ(LaunchSound(weapons, "d"), c);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->GetMode(), 1);
  EXPECT_EQ(c->GetMode(), 0);
}
