// The sound device: one output, one listener and any number of sound buffers,
// each holding a whole sound in memory. It stands in for DirectSound, whose
// meaning the calls keep:
// - Stop halts a buffer where it is; the next Play goes on from there.
// - Play on a playing buffer does not restart it (it only changes the looping).
// - Volumes are hundredths of a decibel (0 full level, -10000 silence),
//   frequencies are Hz, 3-D coordinates are left-handed.
// The back end is OpenAL Soft: one OpenAL buffer and source per sound buffer.
// OpenAL does not position stereo sounds, so a 3-D buffer made from a stereo
// format is mixed down to mono when its samples are handed over.
//
// Every device shares one OpenAL output per process; buffers keep it open, so
// a buffer may outlive the device object that made it. Main thread only.
// Tests run OpenAL Soft's null driver (ALSOFT_DRIVERS=null) or a loopback
// device that mixes only when asked (RenderSamples), to hear what was played.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/AudioTypes.h"

// Buffer capabilities; a call whose control was not asked for fails with
// kAudioErrControlUnavailable.
constexpr uint32_t kSoundCtrl3D = 0x10;
constexpr uint32_t kSoundCtrlFrequency = 0x20;
constexpr uint32_t kSoundCtrlVolume = 0x80;

// Play flags.
constexpr uint32_t kSoundPlayLooping = 1;

// Status bits.
constexpr uint32_t kSoundStatusPlaying = 1;
constexpr uint32_t kSoundStatusLooping = 4;

// The 3-D algorithm a buffer asks for. OpenAL Soft applies head-related
// filtering to the whole output by its own configuration, so the choice is
// recorded and answered but does not change the mix.
enum class E3DAlgorithm { kDefault, kHrtfFull, kHrtfLight };

// Smallest and largest sound buffer in bytes.
constexpr uint32_t kSoundBufferMinBytes = 4;
constexpr uint32_t kSoundBufferMaxBytes = 0x0FFFFFFF;

struct PSoundBufferDesc {
  uint32_t flags = 0;
  uint32_t bytes = 0;
  // PCM, 1 or 2 channels, 8 (unsigned) or 16 (signed, little-endian) bits.
  PWaveFormat format;
  E3DAlgorithm algorithm = E3DAlgorithm::kDefault;
};

// The positioning of a 3-D buffer; owned by its buffer.
class ISound3DBuffer {
 public:
  virtual AudioResult GetAllParameters(P3DBufferParams* params) = 0;
  // Takes effect at once.
  virtual AudioResult SetAllParameters(const P3DBufferParams& params) = 0;

 protected:
  ~ISound3DBuffer() = default;
};

class ISoundBuffer {
 public:
  virtual ~ISoundBuffer() = default;

  // Write access to the whole buffer (its size in bytes, zero-filled at first).
  // Unlock hands the bytes to the mixer and sets the play position to 0.
  virtual AudioResult Lock(uint8_t** data, uint32_t* bytes) = 0;
  virtual AudioResult Unlock() = 0;

  virtual AudioResult GetStatus(uint32_t* status) = 0;
  // flags: 0 plays once, kSoundPlayLooping loops. priority is accepted and unused.
  virtual AudioResult Play(uint32_t priority, uint32_t flags) = 0;
  virtual AudioResult Stop() = 0;
  // Byte offsets into the sample data, in whole blocks of the buffer's format.
  virtual AudioResult SetCurrentPosition(uint32_t byteOffset) = 0;
  virtual AudioResult GetCurrentPosition(uint32_t* byteOffset) = 0;
  // kFrequencyOriginal or kFrequencyMin..kFrequencyMax Hz.
  virtual AudioResult SetFrequency(uint32_t hz) = 0;
  virtual AudioResult GetFrequency(uint32_t* hz) = 0;
  // kVolumeMin..kVolumeMax hundredths of a decibel.
  virtual AudioResult SetVolume(int32_t hundredthsDb) = 0;
  virtual AudioResult GetVolume(int32_t* hundredthsDb) = 0;

  // The 3-D interface of a buffer made with kSoundCtrl3D; null otherwise.
  virtual ISound3DBuffer* Get3DBuffer() = 0;
  virtual E3DAlgorithm Get3DAlgorithm() const = 0;
};

class IAudioListener {
 public:
  virtual AudioResult GetAllParameters(P3DListenerParams* params) = 0;
  // Takes effect at once.
  virtual AudioResult SetAllParameters(const P3DListenerParams& params) = 0;

 protected:
  ~IAudioListener() = default;
};

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;

  virtual AudioResult CreateSoundBuffer(const PSoundBufferDesc& desc,
                                        std::unique_ptr<ISoundBuffer>* buffer) = 0;
  // The output's format. Only the sample rate reaches OpenAL; channels and bits
  // are kept and answered.
  virtual AudioResult SetOutputFormat(const PWaveFormat& format) = 0;
  virtual AudioResult GetOutputFormat(PWaveFormat* format) = 0;
  // The one listener, owned by the device.
  virtual IAudioListener* GetListener() = 0;

  // Loopback devices only: mixes the next frames into interleaved 16-bit
  // stereo (2 * frames values).
  virtual AudioResult RenderSamples(int16_t* out, uint32_t frames) = 0;
};

struct PAudioDeviceOptions {
  // Mix only on RenderSamples, in 16-bit stereo at loopbackFrequency, with no
  // head-related filtering: for tests that listen to the mix.
  bool loopback = false;
  uint32_t loopbackFrequency = 22050;
};

// Opens the process's audio output (or joins it when it is already open: the
// options then do not apply) and makes a device on it.
AudioResult CreateAudioDevice(const PAudioDeviceOptions& options,
                              std::unique_ptr<IAudioDevice>* device);
