// One playable sound: a whole WAVE file in a sound buffer, plain (2-D) or
// positioned in space (3-D).
//
// Sounds are made by the sound loader, found by name through the audio manager
// and held through CPSmartPtr; the reference count frees nothing, the sound's
// owner deletes it. Every created sound is in one process-wide list, so the
// sound volume applies to all at once. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sound/NWaveFile.h"
#include "engine/PObject.h"
#include "engine/Result.h"
#include "platform/Math3D.h"
#include "platform/audio/AudioDevice.h"

// The sound volume setting applied to every sound, 0 to 1 (0 until the audio
// manager sets it).
extern float g_soundVolumeApplied;
// Playback-rate factor applied when a sound starts (1.0 at first).
extern float g_soundRate;

// The volume curve of sounds and music: a setting v from 0 to 1 gives
// -7000 * (1 - v)^4 hundredths of a decibel, truncated toward zero (1 gives 0,
// 0.5 gives -437, 0 gives -7000). Settings outside 0..1 count as the nearer end,
// a setting that is not a number as 0.
int32_t VolumeToHundredthsDb(float volume);

// Fills `size` bytes from the wave's first sample; what the file does not
// yield is silence (128 for 8-bit samples, 0 otherwise).
void FillFromWave(CNWaveFile& wave, uint8_t* data, uint32_t size);

class CNSound : public CPObject {
 public:
  // Opens the WAVE file at the game path and makes a buffer for it on the
  // device: mode 1 a 3-D sound, 0 a 2-D one. Failures are reported and leave
  // the sound not created (IsCreated); such a sound does nothing. A file that
  // cannot be opened is reported by its one log line alone: no buffer is
  // tried for it.
  CNSound(IAudioDevice* device, const std::string& path, int32_t mode);
  ~CNSound() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  // "CNSound_" followed by the path.
  const char* GetClassName() const override { return m_className.c_str(); }

  // flags: 0 plays once, kSoundPlayLooping loops; callers pass priority 0.
  // Sets the frequency to the base frequency times g_soundRate, then plays. On
  // a playing sound it does not restart: Stop and Rewind first for that.
  HRESULT Play(uint32_t priority, uint32_t flags);
  // Halts where the sound is; the next Play goes on from there.
  HRESULT Stop();
  // Back to the first sample.
  HRESULT Rewind();
  bool IsPlaying() const;
  // Frequency = base frequency * factor, truncated (the engine's pitch).
  HRESULT SetPitch(float factor);
  // Sets the buffer's volume from g_soundVolumeApplied by the volume curve.
  HRESULT ApplyVolume();

  // Every created sound, in creation order. A sound leaves the list when it is
  // deleted, so a walk must not delete sounds.
  static const std::vector<CNSound*>& GetSoundList();
  // Stores the setting and applies it to every created sound.
  static void SetGlobalVolume(float volume);
  // Stores the factor; each sound's next Play uses it, playing ones keep theirs.
  static void SetGlobalRateFactor(float factor);
  // For a 3-D sound: replaces position and velocity, at once. Nothing for a
  // null or 2-D sound.
  static HRESULT SetPosition(CNSound* sound, const PVector3& position, const PVector3& velocity);
  // For a 3-D sound: replaces the minimum and maximum distance, at once.
  static HRESULT SetDistances(CNSound* sound, float minimum, float maximum);

  bool IsCreated() const { return m_created; }
  int32_t GetMode() const { return m_mode; }
  const std::string& GetPath() const { return m_path; }
  // The buffer's own sample rate in Hz.
  uint32_t GetBaseFrequency() const { return m_baseFrequency; }
  uint32_t GetBufferBytes() const { return m_bufferBytes; }
  // The sound buffer; null when it was not made.
  ISoundBuffer* GetBuffer() const { return m_buffer.get(); }

 private:
  void Fill();
  // The buffer frequency for the base frequency times a factor.
  HRESULT ApplyFrequency(float factor);
  // Reads the 3-D parameters, changes them and writes them back at once;
  // nothing for a 2-D sound.
  HRESULT Change3D(const std::function<void(P3DBufferParams&)>& change);

  std::unique_ptr<ISoundBuffer> m_buffer;
  uint32_t m_bufferBytes = 0;
  std::unique_ptr<CNWaveFile> m_wave;
  int32_t m_mode;
  uint32_t m_baseFrequency = 0;
  std::string m_path;
  std::string m_className;
  bool m_created = false;
  // Owned by m_buffer; null for a 2-D sound.
  ISound3DBuffer* m_buffer3D = nullptr;
  P3DBufferParams m_params3D;
};
