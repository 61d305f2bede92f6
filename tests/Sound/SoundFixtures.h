// WAVE fixtures and a loopback device for the sound tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "sounds/WaveWriter.h"
#include "support/TempDir.h"

// A sine at 441 Hz, 0.6 of full scale, in every channel.
inline std::vector<uint8_t> ToneSamples(uint32_t frames, uint16_t channels, uint32_t rate,
                                        uint16_t bits) {
  std::vector<float> values(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const float value = 0.6f * std::sin(2.0f * static_cast<float>(M_PI) * 441.0f * i / rate);
    for (uint16_t c = 0; c < channels; ++c) {
      values[static_cast<size_t>(i) * channels + c] = value;
    }
  }
  return EncodePcm(values, bits);
}

// Writes a PCM tone file at a path relative to the current directory.
inline void WriteTone(const std::string& relative, uint32_t frames, uint16_t channels = 1,
                      uint32_t rate = 22050, uint16_t bits = 16) {
  TempDir::WriteFile(relative,
                     BuildPcmWave(channels, rate, bits, ToneSamples(frames, channels, rate, bits)));
}

// A device that mixes only when the test renders.
inline std::unique_ptr<IAudioDevice> MakeLoopbackDevice() {
  PAudioDeviceOptions options;
  options.loopback = true;
  std::unique_ptr<IAudioDevice> device;
  EXPECT_EQ(CreateAudioDevice(options, &device), kAudioOk);
  return device;
}

struct ChannelLevels {
  double left = 0;
  double right = 0;
};

// Mixes the frames and sums the magnitude of each output channel.
inline ChannelLevels RenderLevels(IAudioDevice& device, uint32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  EXPECT_EQ(device.RenderSamples(out.data(), frames), kAudioOk);
  ChannelLevels levels;
  for (uint32_t i = 0; i < frames; ++i) {
    levels.left += std::abs(out[2 * i]);
    levels.right += std::abs(out[2 * i + 1]);
  }
  return levels;
}
