// The engine and effect sounds of one car, as the physics world loads them
// for the car. The record owns its sounds: it stops and deletes them when it
// goes. Main thread only.
#pragma once

#include "Sound/NSound.h"
#include "engine/PSmartPtr.h"

struct CPCarSounds {
  CPCarSounds() = default;
  ~CPCarSounds();
  CPCarSounds(const CPCarSounds&) = delete;
  CPCarSounds& operator=(const CPCarSounds&) = delete;

  // Stops and deletes every sound.
  void Clear();

  // Set for the player's car.
  bool player = false;
  // Both kinds: prefix + "_main.wav".
  CPSmartPtr<CNSound> engine;
  // The player's car, 2-D: "cheer.wav", "nitro.wav".
  CPSmartPtr<CNSound> cheer;
  CPSmartPtr<CNSound> nitro;
  // A computer car, 3-D: prefix + "_c.wav", prefix + "_d.wav",
  // prefix + "_d_unlimited.wav", "car_brake.wav", "vizg.wav",
  // prefix + "_over.wav", prefix + "_zadniy.wav".
  CPSmartPtr<CNSound> c;
  CPSmartPtr<CNSound> d;
  CPSmartPtr<CNSound> dUnlimited;
  CPSmartPtr<CNSound> brake;
  CPSmartPtr<CNSound> vizg;
  CPSmartPtr<CNSound> over;
  CPSmartPtr<CNSound> zadniy;
};
