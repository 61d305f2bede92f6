/*
 * Builds RIFF WAVE files as bytes in memory and writes them to disk. The two format-chunk makers
 * share FormatBody for the 16 standard "fmt " bytes, MakeDataChunk wraps the samples, and
 * BuildWave frames any list of chunks. BuildPcmWave chains a format chunk and a data chunk, and
 * EncodePcm turns float samples into the data bytes. A chunk's declaredSize can override the size
 * written in its header, so the header may disagree with the bytes that follow.
 */
#include "sounds/WaveWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bytewriter/ByteWriter.h"

namespace {

using bytewriter::Put16;
using bytewriter::Put32;

// Ids shorter than four characters are padded with spaces, and longer ones are cut.
void PutId(std::vector<uint8_t>& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) {
    out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
  }
}

std::vector<uint8_t> FormatBody(uint16_t formatTag, uint16_t channels, uint32_t samplesPerSec,
                                uint16_t bitsPerSample) {
  // Bytes per sample come from integer division, so with 2 channels and 16 bits the block is 4
  // bytes and the byte rate at 22050 Hz is 88200.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
  std::vector<uint8_t> body;
  Put16(body, formatTag);
  Put16(body, channels);
  Put32(body, samplesPerSec);
  Put32(body, samplesPerSec * blockAlign);
  Put16(body, blockAlign);
  Put16(body, bitsPerSample);
  return body;
}

}  // namespace

WaveChunk MakePcmFormatChunk(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
  return {"fmt ", FormatBody(1, channels, samplesPerSec, bitsPerSample)};
}

WaveChunk MakeFormatChunk(uint16_t formatTag, uint16_t channels, uint32_t samplesPerSec,
                          uint16_t bitsPerSample, const std::vector<uint8_t>& extra) {
  WaveChunk chunk{"fmt ", FormatBody(formatTag, channels, samplesPerSec, bitsPerSample)};
  // Writes the extra-byte count, then the extra bytes, after the standard 16 bytes.
  Put16(chunk.data, static_cast<uint16_t>(extra.size()));
  chunk.data.insert(chunk.data.end(), extra.begin(), extra.end());
  return chunk;
}

WaveChunk MakeDataChunk(std::vector<uint8_t> samples) {
  return {"data", std::move(samples)};
}

std::vector<uint8_t> BuildWave(const std::vector<WaveChunk>& chunks) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  for (const WaveChunk& chunk : chunks) {
    PutId(body, chunk.id);
    // A declaredSize of 0 or more is written as is, even when it does not match the data.
    Put32(body,
          static_cast<uint32_t>(chunk.declaredSize >= 0 ? chunk.declaredSize
                                                        : static_cast<int64_t>(chunk.data.size())));
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    // The pad byte after odd-sized data is not counted in the chunk's size, but it is counted in
    // the RIFF size.
    if (chunk.data.size() % 2) {
      body.push_back(0);
    }
  }
  std::vector<uint8_t> file;
  PutId(file, "RIFF");
  // The RIFF size covers "WAVE" and every chunk, but not the 8-byte RIFF header itself.
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> BuildPcmWave(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                                  std::vector<uint8_t> samples) {
  return BuildWave({MakePcmFormatChunk(channels, samplesPerSec, bitsPerSample),
                    MakeDataChunk(std::move(samples))});
}

std::vector<uint8_t> EncodePcm(const std::vector<float>& values, uint16_t bitsPerSample) {
  std::vector<uint8_t> out;
  // Any depth other than 8 is encoded as 16-bit.
  out.reserve(values.size() * (bitsPerSample / 8));
  for (float value : values) {
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    if (bitsPerSample == 8) {
      // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
      out.push_back(static_cast<uint8_t>(std::lround(128.0f + clamped * 127.0f)));
    } else {
      // -1 becomes -32767; the cast to uint16_t keeps the two's-complement bits for Put16.
      Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767.0f))));
    }
  }
  return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Both the write and the close must succeed, and a partial file is left behind when either
  // fails.
  return std::fclose(file) == 0 && written;
}
