// The audio manager: opens the sound device, holds the one 3-D listener and the
// sound loader, and reads the sound table "Data\Sounds\Sounds.dat", which names
// every sound of the game. Game code and scripts ask for sounds by these names
// and play them through CNSound; it also carries the sound and music volumes.
//
// The shell creates it among the first singletons, calls Init once the music
// task exists, sets the listener, and at shut-down calls ClearSoundTable and
// deletes it last. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "Sound/NSound.h"
#include "Sound/NSoundLoader.h"
#include "engine/PSmartPtr.h"

struct CPSettings;

class CNAudio {
 public:
  CNAudio();
  // Deletes the table's sounds and the loader, then closes the device.
  virtual ~CNAudio();
  CNAudio(const CNAudio&) = delete;
  CNAudio& operator=(const CNAudio&) = delete;

  static CNAudio* Instance() { return s_instance; }

  // Applies the configured volumes, opens the device with the configured output
  // format, takes the listener and loads the sound table. A device failure is
  // reported and ends Init (false); later calls then do nothing. A missing
  // sound table is no failure: the game runs without named sounds. The window
  // is not needed by this audio output.
  bool Init(void* window);
  // Init first replaces a "channels" (1 or 2), "bitrate" (8 or 16) or
  // "frequency" the output cannot use by a usable value, with a log line.
  static void CorrectOutputSettings(CPSettings& settings);

  // The sound of that name (names compare exactly), or empty. The table keeps
  // ownership; a sound kept past ClearSoundTable reads as empty.
  CPSmartPtr<CNSound> GetSound(const std::string& name);
  // A new sound from "Data\Sounds\<file>" (see CNSoundLoader::Load), owned by
  // the caller; empty before Init or when the file cannot be made into a sound.
  CPSmartPtr<CNSound> LoadSound(const std::string& file, bool is3D, bool force);
  // Plays the named sound, looping or once; a sound playing once starts again
  // from the beginning, a looping one that plays goes on where it is.
  void PlaySoundByName(const std::string& name, bool loop);

  // Left-handed world coordinates; they take effect at once.
  void SetListenerPosition(const PVector3& position, const PVector3& velocity);
  void SetListenerOrientation(const PVector3& top, const PVector3& front);

  // Store the setting ("soundVolume", "musicVolume", 0 to 1) and apply it.
  void SetSoundVolume(float volume);
  void SetMusicVolume(float volume);

  // Deletes every sound of the table and empties it (shut-down).
  void ClearSoundTable();
  size_t GetSoundTableSize() const { return m_soundTable.size(); }
  const std::unordered_map<std::string, CPSmartPtr<CNSound>>& GetSoundTable() const {
    return m_soundTable;
  }
  // The device; null before Init or after a failed one.
  IAudioDevice* GetDevice() const { return m_device.get(); }

 private:
  void LoadSoundTable();
  void SetTableEntry(const std::string& name, const CPSmartPtr<CNSound>& sound);
  // Reads the listener parameters, changes them and writes them back at once.
  void ChangeListener(const std::function<void(P3DListenerParams&)>& change);

  static CNAudio* s_instance;

  std::unique_ptr<IAudioDevice> m_device;
  std::unique_ptr<CNSoundLoader> m_loader;
  // Owned by the device.
  IAudioListener* m_listener = nullptr;
  P3DListenerParams m_listenerParams;
  std::unordered_map<std::string, CPSmartPtr<CNSound>> m_soundTable;
};

inline CNAudio* GetAudio() {
  return CNAudio::Instance();
}
