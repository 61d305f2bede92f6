// A music track as the music task plays it from "Data\Music": opened by the
// decoder (any format it reads), started, moved to a few positions (each
// decodes the buffers from there on at once) and stopped, on OpenAL Soft's
// null output when the tests run it.
#include <cstddef>
#include <cstdint>

#include "FuzzGameFolder.h"
#include "Sound/PMusic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  WriteGameFile("Data/Music/fuzz", data, size);
  CPMusic music;
  if (music.Play("fuzz", false) != S_OK || !music.Start()) {
    return 0;
  }
  IMusicStream* stream = music.GetStream();
  double seconds = 0;
  for (double at : {0.05, 1.0, 0.0, 3600.0}) {
    stream->SetPosition(at);
    stream->GetPosition(&seconds);
  }
  music.Update();
  music.Stop();
  return 0;
}
