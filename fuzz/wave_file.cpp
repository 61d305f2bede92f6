// The WAVE reader's chunk walk over any bytes: it must answer, never read
// outside the input, and place the sample data inside the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Sound/NWaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryWaveSource source(data, size);
  WaveLayout layout;
  std::string error;
  if (ReadWaveLayout(source, layout, error)) {
    if (layout.dataOffset + layout.dataSize > size || layout.format.extra.size() > size) {
      __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();  // a failure always says why
  }
  return 0;
}
