// Types shared by the sound device and the music stream: result codes with their
// names and descriptions, the wave format record, the 3-D parameter records and
// the volume conversion.
//
// The calls keep DirectSound's meaning (volumes in hundredths of a decibel,
// frequencies in Hz, left-handed 3-D coordinates); the OpenAL back end converts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Math3D.h"

// 0 or a positive code for success, a negative code for failure.
using AudioResult = int32_t;

constexpr AudioResult kAudioOk = 0;
constexpr AudioResult kAudioErrGeneric = static_cast<AudioResult>(0x8A0D0001u);
constexpr AudioResult kAudioErrNoDevice = static_cast<AudioResult>(0x8A0D0002u);
constexpr AudioResult kAudioErrInvalidParam = static_cast<AudioResult>(0x8A0D0003u);
constexpr AudioResult kAudioErrInvalidCall = static_cast<AudioResult>(0x8A0D0004u);
constexpr AudioResult kAudioErrBadFormat = static_cast<AudioResult>(0x8A0D0005u);
constexpr AudioResult kAudioErrControlUnavailable = static_cast<AudioResult>(0x8A0D0006u);
constexpr AudioResult kAudioErrUnsupported = static_cast<AudioResult>(0x8A0D0007u);
constexpr AudioResult kAudioErrOutOfMemory = static_cast<AudioResult>(0x8A0D0008u);
constexpr AudioResult kAudioErrFileNotFound = static_cast<AudioResult>(0x8A0D0009u);
constexpr AudioResult kAudioErrCannotDecode = static_cast<AudioResult>(0x8A0D000Au);
constexpr AudioResult kAudioErrThread = static_cast<AudioResult>(0x8A0D000Bu);

constexpr bool AudioFailed(AudioResult result) {
  return result < 0;
}

// The texts an error report carries: a short upper-case name and one sentence.
const char* AudioErrorName(AudioResult result);
const char* AudioErrorDescription(AudioResult result);

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// A WAVE file's format block: the 16 bytes every format has plus, for formats
// other than PCM, the extra bytes the file declares (their count is extra.size()).
struct PWaveFormat {
  uint16_t formatTag = kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> extra;

  friend bool operator==(const PWaveFormat&, const PWaveFormat&) = default;
};

// PCM with the given layout; block align and byte rate follow from it.
PWaveFormat MakePcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample);

// Volume attenuation in hundredths of a decibel: 0 is full level, -10000 silence.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
// Linear gain of an attenuation; kVolumeMin and below give 0.
float HundredthsDbToGain(int32_t hundredthsDb);

// Playback frequencies a sound buffer accepts; 0 means the buffer's own rate.
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;

// How a 3-D buffer's position is read.
constexpr uint32_t kSound3DModeNormal = 0;        // world coordinates
constexpr uint32_t kSound3DModeHeadRelative = 1;  // relative to the listener
constexpr uint32_t kSound3DModeDisable = 2;       // not positioned: heard at the listener

// A 3-D buffer's parameters, left-handed like the game's world. Distances are
// in world units; the cone angles in degrees; the outside volume in hundredths
// of a decibel. The defaults are those of a new buffer.
struct P3DBufferParams {
  PVector3 position;
  PVector3 velocity;
  uint32_t insideConeAngle = 360;
  uint32_t outsideConeAngle = 360;
  PVector3 coneOrientation{0, 0, 1};
  int32_t coneOutsideVolume = kVolumeMax;
  float minDistance = 1.0f;
  float maxDistance = 1.0e9f;
  uint32_t mode = kSound3DModeNormal;
};

// The listener, left-handed. front and top are directions; distanceFactor is
// metres per world unit (it scales the speed of sound for the Doppler shift);
// rolloffFactor scales the distance attenuation of every 3-D buffer.
struct P3DListenerParams {
  PVector3 position;
  PVector3 velocity;
  PVector3 front{0, 0, 1};
  PVector3 top{0, 1, 0};
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
  float dopplerFactor = 1.0f;
};
