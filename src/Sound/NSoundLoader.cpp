/*
 * Keeps the one loader pointer for Instance and turns file names into new sounds, remembering
 * names that made no sound so they are neither opened nor logged again.
 */
#include "Sound/NSoundLoader.h"

CNSoundLoader* CNSoundLoader::s_instance = nullptr;

namespace {

// Past this many the failures are no longer remembered (and logged again).
constexpr size_t kMaxFailedFiles = 4096;

}  // namespace

CNSoundLoader::CNSoundLoader(IAudioDevice* device) : m_device(device) {
  s_instance = this;
}

CNSoundLoader::~CNSoundLoader() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

CPSmartPtr<CNSound> CNSoundLoader::Load(const std::string& fileName, int32_t mode, bool force) {
  (void)force;
  if (m_failed.count(fileName) != 0) {
    return {};
  }
  auto* sound = new CNSound(m_device, "Data\\Sounds\\" + fileName, mode);
  if (!sound->IsCreated()) {
    delete sound;
    // Once 4096 names are held, new failures are not added, so those files are tried, and logged,
    // on each load.
    if (m_failed.size() < kMaxFailedFiles) {
      m_failed.insert(fileName);
    }
    return {};
  }
  // Distances are set only for 3-D sounds.
  if (mode == 1) {
    CNSound::SetDistances(sound, 1.0f, 1000.0f);
  }
  return CPSmartPtr<CNSound>(sound);
}
