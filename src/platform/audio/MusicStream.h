// One music track decoded from a file and streamed to the audio output by a
// thread of its own, so it keeps playing while the main loop runs no task. It
// stands in for a media graph: run, stop, seek, poll for the end, set the volume.
//
// libsndfile decodes (WAV, FLAC, Ogg Vorbis and Opus, MP3 as the installed
// library supports); the output is the process's OpenAL output, shared with the
// sound device (or opened here when there is none yet). The calls are made from
// the main thread; only the streaming runs on the stream's thread.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioTypes.h"

enum class EMusicState { kStopped, kRunning };

enum class EMusicEvent {
  // Every decoded sample has been played. The stream stays running (silent)
  // until it is stopped or repositioned.
  kComplete,
};

class IMusicStream {
 public:
  virtual ~IMusicStream() = default;

  // Opens the track at a disk path (already resolved) and readies it stopped at
  // its start. Once per stream: kAudioErrFileNotFound when the file cannot be
  // opened, kAudioErrCannotDecode when it is no track the decoder knows.
  virtual AudioResult Open(const std::string& path) = 0;
  // Plays from the current position.
  virtual AudioResult Run() = 0;
  // Halts where it is.
  virtual AudioResult Stop() = 0;
  // Seconds from the start; a position past the end completes at once.
  virtual AudioResult SetPosition(double seconds) = 0;
  virtual AudioResult GetPosition(double* seconds) = 0;
  virtual AudioResult GetState(EMusicState* state) = 0;
  // Takes the oldest waiting event without waiting; false when there is none.
  virtual bool GetEvent(EMusicEvent* event) = 0;
  // kVolumeMin..kVolumeMax hundredths of a decibel.
  virtual AudioResult SetVolume(int32_t hundredthsDb) = 0;
  virtual AudioResult GetVolume(int32_t* hundredthsDb) = 0;
};

// A stream on the process's audio output; kAudioErrNoDevice when no output
// can be opened.
AudioResult CreateMusicStream(std::unique_ptr<IMusicStream>* stream);
