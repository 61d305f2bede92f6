// The process's one OpenAL output, shared by the sound devices, their buffers
// and the music streams (each holds a reference, so the output closes when the
// last of them goes). Private to the audio back end.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "platform/audio/AudioDevice.h"

// The result of the AL errors raised since the last call, on the calling
// thread's context; kAudioOk when there were none.
AudioResult TakeAlError();

// Checks kVolumeMin..kVolumeMax and sets the source's gain, on the calling
// thread's context.
AudioResult SetSourceVolume(ALuint source, int32_t hundredthsDb);

// Left-handed game coordinates to OpenAL's right-handed ones: z is mirrored.
inline void MirrorToAl(const PVector3& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

class AlOutput {
 public:
  // The open output, or a new one opened with these options.
  static AudioResult Acquire(const PAudioDeviceOptions& options, std::shared_ptr<AlOutput>* out);
  ~AlOutput();
  AlOutput(const AlOutput&) = delete;
  AlOutput& operator=(const AlOutput&) = delete;

  bool IsLoopback() const { return m_loopback; }
  AudioResult SetFrequency(uint32_t hz);
  AudioResult Render(int16_t* out, uint32_t frames);

  // A further context on the same output for a caller that works from its own
  // thread (see ScopedAlContext); destroy it before releasing the output.
  ALCcontext* CreateContext();
  void DestroyContext(ALCcontext* context);

  // The listener lives in the main context; its roll-off applies to every
  // registered 3-D source.
  const P3DListenerParams& GetListener() const { return m_listener; }
  AudioResult SetListener(const P3DListenerParams& params);
  void Register3DSource(ALuint source);
  void Unregister3DSource(ALuint source);

 private:
  AlOutput() = default;
  AudioResult Open(const PAudioDeviceOptions& options);
  AudioResult ApplyListener(const P3DListenerParams& params);

  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  bool m_loopback = false;
  uint32_t m_frequency = 0;
  P3DListenerParams m_listener;
  std::set<ALuint> m_3dSources;
};

// Makes a context current for the calling thread only, for the scope.
class ScopedAlContext {
 public:
  explicit ScopedAlContext(ALCcontext* context);
  ~ScopedAlContext();
  ScopedAlContext(const ScopedAlContext&) = delete;
  ScopedAlContext& operator=(const ScopedAlContext&) = delete;

 private:
  ALCcontext* m_previous;
};
