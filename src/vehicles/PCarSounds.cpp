/*
 * Releases a car's sounds: each slot is emptied before its sound is stopped and deleted.
 */
#include "vehicles/PCarSounds.h"

CPCarSounds::~CPCarSounds() {
  Clear();
}

void CPCarSounds::Clear() {
  for (CPSmartPtr<CNSound>* sound :
       {&engine, &cheer, &nitro, &c, &d, &dUnlimited, &brake, &vizg, &over, &zadniy}) {
    CNSound* held = sound->Get();
    *sound = nullptr;
    if (held) {
      held->Stop();
      delete held;
    }
  }
}
