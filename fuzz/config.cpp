// "config.cfg" as the configuration store reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/PConfig.h"

// Reads the input as an in-memory stream into a fresh configuration after resetting the global
// settings, then writes the "soundVolume" value as text and compares "screenWidth" with that text;
// empty input returns at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!stream) {
    return 0;
  }
  g_Settings = CPSettings();
  CPConfig config;
  config.Read(stream);
  std::fclose(stream);
  std::string text;
  config.GetDator("soundVolume")->ToString(text);
  config.GetDator("screenWidth")->Equals(text);
  return 0;
}
