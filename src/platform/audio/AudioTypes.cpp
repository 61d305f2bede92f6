/*
 * Maps result codes to the name and one-sentence description an error report shows, builds PCM
 * format records with their derived fields, and turns hundredths-of-a-decibel attenuations into
 * linear gains. Both text lookups search the same table and fall back to fixed unknown-error texts
 * for any code not in it.
 */
#include "platform/audio/AudioTypes.h"

#include <cmath>

namespace {

struct ErrorText {
  AudioResult code;
  const char* name;
  const char* description;
};

// One entry per defined result code; a code with no entry here reports the unknown texts.
constexpr ErrorText kErrorTexts[] = {
    {kAudioOk, "AUDIO_OK", "The call succeeded."},
    {kAudioErrGeneric, "AUDIOERR_GENERIC", "The audio library reported an undetermined error."},
    {kAudioErrNoDevice, "AUDIOERR_NODEVICE", "No sound output device could be opened."},
    {kAudioErrInvalidParam, "AUDIOERR_INVALIDPARAM",
     "An invalid parameter was passed to the returning function."},
    {kAudioErrInvalidCall, "AUDIOERR_INVALIDCALL",
     "This call is not valid for the current state of this object."},
    {kAudioErrBadFormat, "AUDIOERR_BADFORMAT",
     "The wave format is not supported: PCM with 1 or 2 channels of 8 or 16 bits is."},
    {kAudioErrControlUnavailable, "AUDIOERR_CONTROLUNAVAIL",
     "The buffer control (volume, frequency or 3-D) requested by the caller is not available."},
    {kAudioErrUnsupported, "AUDIOERR_UNSUPPORTED",
     "The function called is not supported by this audio output."},
    {kAudioErrOutOfMemory, "AUDIOERR_OUTOFMEMORY",
     "Not enough memory was available to complete the operation."},
    {kAudioErrFileNotFound, "AUDIOERR_FILENOTFOUND", "The music file could not be opened."},
    {kAudioErrCannotDecode, "AUDIOERR_CANNOTDECODE",
     "The music file is not in a format that can be decoded."},
    {kAudioErrThread, "AUDIOERR_THREAD", "The music streaming thread could not be started."},
};

const ErrorText* FindText(AudioResult result) {
  for (const ErrorText& text : kErrorTexts) {
    if (text.code == result) {
      return &text;
    }
  }
  return nullptr;
}

}  // namespace

const char* AudioErrorName(AudioResult result) {
  const ErrorText* text = FindText(result);
  return text ? text->name : "AUDIOERR_UNKNOWN";
}

const char* AudioErrorDescription(AudioResult result) {
  const ErrorText* text = FindText(result);
  return text ? text->description : "An unknown audio error occurred.";
}

PWaveFormat MakePcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
  PWaveFormat format;
  format.formatTag = kWaveFormatPcm;
  format.channels = channels;
  format.samplesPerSec = samplesPerSec;
  format.bitsPerSample = bitsPerSample;
  // Bytes per frame: 2 channels of 16 bits give 2 * 2 = 4, and the byte rate follows, 22050 Hz * 4
  // = 88200.
  format.blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
  format.avgBytesPerSec = samplesPerSec * format.blockAlign;
  return format;
}

float HundredthsDbToGain(int32_t hundredthsDb) {
  // Clamped to silence because the formula below never reaches 0: -10000 would give 10^-5.
  if (hundredthsDb <= kVolumeMin) {
    return 0.0f;
  }
  // Gain is 10^(dB/20) with dB = hundredths / 100, hence the divisor 2000: -2000 gives 0.1, -600
  // about 0.5, 0 gives 1.
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}
