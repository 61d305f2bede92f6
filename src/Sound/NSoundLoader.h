// Makes sounds from the WAVE files under "Data\Sounds".
//
// Every load makes a new sound with its own buffer, so several vehicles that
// load one file get sounds that play independently (the force flag asks for
// that; nothing is ever shared). The caller owns the sound it gets and deletes
// it when done. A file that could not be made into a sound is not tried again,
// so a missing file is logged once, however many cars ask for it. The audio
// manager owns the loader. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "Sound/NSound.h"
#include "engine/PSmartPtr.h"

class CNSoundLoader {
 public:
  // The device must outlive the loader.
  explicit CNSoundLoader(IAudioDevice* device);
  virtual ~CNSoundLoader();
  CNSoundLoader(const CNSoundLoader&) = delete;
  CNSoundLoader& operator=(const CNSoundLoader&) = delete;

  static CNSoundLoader* Instance() { return s_instance; }

  // The sound of "Data\Sounds\<fileName>": mode 1 a 3-D sound with minimum
  // distance 1 and maximum 1000, 0 a 2-D sound. Empty when the file cannot be
  // made into a sound. `force` is accepted; every load is a new sound.
  CPSmartPtr<CNSound> Load(const std::string& fileName, int32_t mode, bool force);

 private:
  static CNSoundLoader* s_instance;

  IAudioDevice* m_device;
  // The files that made no sound; names from data and scripts, so bounded.
  std::unordered_set<std::string> m_failed;
};
