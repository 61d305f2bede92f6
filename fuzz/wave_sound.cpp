// A WAVE file made into sounds as the sound loader makes them, past the
// chunk walk: the format handed to the output (OpenAL Soft's null output when
// the tests run it), the samples read into the buffer, a 2-D and a 3-D sound
// played; and the file read again in pieces of every size up to 13 bytes. A
// read never passes the sample data, and the pieces add up to it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzGameFolder.h"
#include "Sound/NSoundLoader.h"
#include "Sound/NWaveFile.h"
#include "platform/audio/AudioDevice.h"

namespace {

// The output, opened once; null when the machine has none.
IAudioDevice* Device() {
  static std::unique_ptr<IAudioDevice> device = [] {
    std::unique_ptr<IAudioDevice> made;
    return AudioFailed(CreateAudioDevice({}, &made)) ? nullptr : std::move(made);
  }();
  return device.get();
}

void ReadInPieces() {
  CNWaveFile wave;
  if (wave.Open("Data\\Sounds\\fuzz.wav", nullptr, 1) != S_OK) {
    return;
  }
  uint8_t piece[13];
  uint64_t total = 0;
  for (uint32_t count = 1;; count = count % 13 + 1) {
    uint32_t read = 0;
    const HRESULT result = wave.Read(piece, count, &read);
    if (read > count) {
      __builtin_trap();
    }
    total += read;
    if (read == 0 || Failed(result)) {
      break;
    }
  }
  if (total > wave.GetSize()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  WriteGameFile("Data/Sounds/fuzz.wav", data, size);
  CNSoundLoader loader(Device());
  for (int32_t mode : {0, 1}) {
    CPSmartPtr<CNSound> sound = loader.Load("fuzz.wav", mode, true);
    if (sound) {
      sound->Play(0, 0);
      delete sound.Get();
    }
  }
  ReadInPieces();
  return 0;
}
