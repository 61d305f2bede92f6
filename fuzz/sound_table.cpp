// "Data\Sounds\Sounds.dat" as the audio manager loads it at its start
// ("name;file;type" lines), on OpenAL Soft's null output when the tests run
// it; the demo's three WAVE files exist ("tone.wav", "noise.wav",
// "engine.wav"). Every name the table holds gives its sound back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzGameFolder.h"
#include "Sound/NAudio.h"
#include "sounds/WaveWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  static const bool waves = [] {
    const std::vector<uint8_t> samples(256, 100);
    const std::vector<uint8_t> mono = BuildPcmWave(1, 11025, 8, samples);
    const std::vector<uint8_t> stereo = BuildPcmWave(2, 22050, 16, samples);
    WriteGameFile("Data/Sounds/tone.wav", mono.data(), mono.size());
    WriteGameFile("Data/Sounds/noise.wav", stereo.data(), stereo.size());
    WriteGameFile("Data/Sounds/engine.wav", mono.data(), mono.size());
    return true;
  }();
  (void)waves;
  WriteGameFile("Data/Sounds/Sounds.dat", data, size);
  CNAudio audio;
  if (!audio.Init(nullptr)) {
    return 0;  // no output to make sounds for
  }
  for (const auto& [name, sound] : audio.GetSoundTable()) {
    if (audio.GetSound(name).Get() != sound.Get()) {
      __builtin_trap();
    }
  }
  audio.ClearSoundTable();
  return 0;
}
