// Writes RIFF WAVE files: the demo sounds and the test fixtures (which also
// break them on purpose, so the chunks are laid out one by one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaveChunk {
  std::string id;  // four characters
  std::vector<uint8_t> data;
  // The size written in the chunk header; by default the data's size.
  int64_t declaredSize = -1;
};

// A "fmt " chunk for PCM: 16 bytes.
WaveChunk MakePcmFormatChunk(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample);
// A "fmt " chunk for another format tag: 16 bytes, the extra-byte count and the extra bytes.
WaveChunk MakeFormatChunk(uint16_t formatTag, uint16_t channels, uint32_t samplesPerSec,
                          uint16_t bitsPerSample, const std::vector<uint8_t>& extra);
WaveChunk MakeDataChunk(std::vector<uint8_t> samples);

// "RIFF", its size, "WAVE", then the chunks in order, each padded to an even size.
std::vector<uint8_t> BuildWave(const std::vector<WaveChunk>& chunks);
// A plain PCM file: "fmt " then "data".
std::vector<uint8_t> BuildPcmWave(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                                  std::vector<uint8_t> samples);

// Samples from values in -1..1, interleaved by channel: 8-bit unsigned or 16-bit
// signed little-endian.
std::vector<uint8_t> EncodePcm(const std::vector<float>& values, uint16_t bitsPerSample);

// False when the file cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
