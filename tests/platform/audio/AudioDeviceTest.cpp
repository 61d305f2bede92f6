/*
 * Tests the audio device through a loopback device that mixes only when RenderSamples is called,
 * so play positions and channel levels can be measured exactly. LoopbackTest creates that device
 * in SetUp. MakeBuffer creates a sound buffer and fills it through Lock, memcpy and Unlock. Render
 * mixes frames into interleaved 16-bit stereo and sums each channel's magnitude, and Position and
 * Playing read a buffer's state. Tests play buffers, render, then compare byte positions or level
 * ratios. The tests outside the fixture check the conversion helpers, the error texts and a device
 * made without loopback.
 */
#include "platform/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Buffers and the loopback mix share this rate, so a buffer at its own frequency advances one
// frame per rendered frame. Mono 16-bit is 2 bytes a frame, so Render(1000) moves the position by
// 2000.
constexpr uint32_t kRate = 22050;

// A sine of the given frequency, full scale, as 16-bit samples.
std::vector<int16_t> Sine(uint32_t frames, uint16_t channels, double hz = 441.0) {
  // The vector holds frames * channels samples, with every channel of a frame given the same
  // value.
  std::vector<int16_t> samples(frames * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    // At 441 Hz and 22050 frames a second one period is exactly 50 frames, with a peak of 20000.
    const auto value = static_cast<int16_t>(20000.0 * std::sin(2.0 * M_PI * hz * i / kRate));
    for (uint16_t c = 0; c < channels; ++c) {
      samples[i * channels + c] = value;
    }
  }
  return samples;
}

// These are sums of absolute sample values over one render. Tests compare them as ratios or
// between channels, never against fixed numbers.
struct Levels {
  double left = 0;
  double right = 0;
};

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PAudioDeviceOptions options;
    options.loopback = true;
    options.loopbackFrequency = kRate;
    // An ASSERT failing inside SetUp ends the test before its body runs, so the body can rely on
    // m_device.
    ASSERT_EQ(CreateAudioDevice(options, &m_device), kAudioOk);
  }

  // A buffer holding the samples, filled through Lock and Unlock.
  std::unique_ptr<ISoundBuffer> MakeBuffer(const std::vector<int16_t>& samples, uint16_t channels,
                                           uint32_t flags) {
    PSoundBufferDesc desc;
    desc.flags = flags;
    desc.format = MakePcmFormat(channels, kRate, 16);
    // Each sample is 16-bit, so the byte size is twice the sample count.
    desc.bytes = static_cast<uint32_t>(samples.size() * 2);
    std::unique_ptr<ISoundBuffer> buffer;
    EXPECT_EQ(m_device->CreateSoundBuffer(desc, &buffer), kAudioOk);
    if (!buffer) {
      return nullptr;
    }
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(buffer->Lock(&data, &bytes), kAudioOk);
    // Locking with no range hands out the whole buffer, and the copy uses the size Lock reported.
    EXPECT_EQ(bytes, desc.bytes);
    std::memcpy(data, samples.data(), bytes);
    EXPECT_EQ(buffer->Unlock(), kAudioOk);
    return buffer;
  }

  // Mixes the frames and answers the summed magnitude of each output channel.
  Levels Render(uint32_t frames) {
    // There are two samples per frame, left then right, whatever the device's output format says.
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(m_device->RenderSamples(out.data(), frames), kAudioOk);
    Levels levels;
    for (uint32_t i = 0; i < frames; ++i) {
      levels.left += std::abs(out[2 * i]);
      levels.right += std::abs(out[2 * i + 1]);
    }
    return levels;
  }

  // The position is a byte offset into the buffer, not a frame count.
  static uint32_t Position(ISoundBuffer& buffer) {
    uint32_t position = 0;
    EXPECT_EQ(buffer.GetCurrentPosition(&position), kAudioOk);
    return position;
  }

  static bool Playing(ISoundBuffer& buffer) {
    uint32_t status = 0;
    EXPECT_EQ(buffer.GetStatus(&status), kAudioOk);
    return (status & kSoundStatusPlaying) != 0;
  }

  std::unique_ptr<IAudioDevice> m_device;
};

// A buffer gets frequency and volume setters only when created with these flags;
// ControlsNotAskedForAreUnavailable shows the case without them.
constexpr uint32_t kAllControls = kSoundCtrlFrequency | kSoundCtrlVolume;

// The gain is 10^(hundredths / 2000): -600 gives 10^-0.3 ≈ 0.501 and -7000 gives 10^-3.5 ≈
// 0.000316. At -10000 and below the gain is exactly 0 rather than 1e-5. The tolerance is relative,
// plus a tiny absolute term so the zero cases can pass.
TEST(AudioTypesTest, AttenuationBecomesLinearGain) {
  const struct {
    int32_t hundredthsDb;
    float gain;
  } cases[] = {{0, 1.0f},      {-600, 0.501187f}, {-2000, 0.1f}, {-7000, 0.000316228f},
               {-10000, 0.0f}, {-20000, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(HundredthsDbToGain(c.hundredthsDb), c.gain, c.gain * 1e-4f + 1e-9f)
        << c.hundredthsDb;
  }
}

// blockAlign is channels * bits / 8, so 2 * 8 / 8 = 2, and avgBytesPerSec is rate * blockAlign =
// 22050 * 2 = 44100.
TEST(AudioTypesTest, PcmFormatDerivesAlignAndRate) {
  const PWaveFormat format = MakePcmFormat(2, 22050, 8);
  EXPECT_EQ(format.blockAlign, 2);
  EXPECT_EQ(format.avgBytesPerSec, 44100u);
  EXPECT_EQ(MakePcmFormat(2, 44100, 16).blockAlign, 4);
}

TEST(AudioTypesTest, EveryErrorHasItsOwnTexts) {
  EXPECT_STREQ(AudioErrorName(kAudioErrInvalidParam), "AUDIOERR_INVALIDPARAM");
  EXPECT_STRNE(AudioErrorDescription(kAudioErrBadFormat), AudioErrorDescription(kAudioErrGeneric));
  // An unknown code gets a fallback name instead of failing.
  EXPECT_STREQ(AudioErrorName(-12345), "AUDIOERR_UNKNOWN");
}

// Format faults answer kAudioErrBadFormat: a tag other than PCM (here 2), 24 bits, 0 or 6
// channels, a rate of 50, or a blockAlign of 2 where stereo 16-bit needs 4. Size faults answer
// kAudioErrInvalidParam: 0 bytes, 3 bytes (less than one 4-byte block) or 0x10000000 bytes. The
// out pointer is set only on success.
TEST_F(LoopbackTest, RefusesBuffersItCannotPlay) {
  auto withFormat = [](PWaveFormat format, uint32_t bytes = 1000) {
    PSoundBufferDesc desc;
    desc.flags = kAllControls;
    desc.format = std::move(format);
    desc.bytes = bytes;
    return desc;
  };
  PWaveFormat adpcm = MakePcmFormat(1, kRate, 16);
  adpcm.formatTag = 2;
  PWaveFormat badAlign = MakePcmFormat(2, kRate, 16);
  badAlign.blockAlign = 2;
  const struct {
    const char* name;
    PSoundBufferDesc desc;
    AudioResult expected;
  } cases[] = {
      {"mono 8-bit", withFormat(MakePcmFormat(1, kRate, 8)), kAudioOk},
      {"stereo 16-bit", withFormat(MakePcmFormat(2, kRate, 16)), kAudioOk},
      {"not PCM", withFormat(adpcm), kAudioErrBadFormat},
      {"24 bits", withFormat(MakePcmFormat(1, kRate, 24)), kAudioErrBadFormat},
      {"no channels", withFormat(MakePcmFormat(0, kRate, 16)), kAudioErrBadFormat},
      {"six channels", withFormat(MakePcmFormat(6, kRate, 16)), kAudioErrBadFormat},
      {"rate too low", withFormat(MakePcmFormat(1, 50, 16)), kAudioErrBadFormat},
      {"wrong block align", withFormat(badAlign), kAudioErrBadFormat},
      {"empty", withFormat(MakePcmFormat(1, kRate, 16), 0), kAudioErrInvalidParam},
      {"less than a block", withFormat(MakePcmFormat(2, kRate, 16), 3), kAudioErrInvalidParam},
      {"too large", withFormat(MakePcmFormat(1, kRate, 16), 0x10000000), kAudioErrInvalidParam},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ISoundBuffer> buffer;
    EXPECT_EQ(m_device->CreateSoundBuffer(c.desc, &buffer), c.expected) << c.name;
    EXPECT_EQ(buffer != nullptr, c.expected == kAudioOk) << c.name;
  }
}

// Unlock without a Lock is refused, and so is a second Lock before the Unlock.
TEST_F(LoopbackTest, LockAndUnlockPairUp) {
  auto buffer = MakeBuffer(Sine(100, 1), 1, kAllControls);
  EXPECT_EQ(buffer->Unlock(), kAudioErrInvalidCall);
  uint8_t* data;
  uint32_t bytes;
  ASSERT_EQ(buffer->Lock(&data, &bytes), kAudioOk);
  EXPECT_EQ(buffer->Lock(&data, &bytes), kAudioErrInvalidCall);
  EXPECT_EQ(buffer->Unlock(), kAudioOk);
}

// Stop leaves the position where playback was. After the fade-out, output is under 1% of the
// playing level. Play then resumes there: 2000 + 500 frames * 2 bytes = 3000.
TEST_F(LoopbackTest, StopKeepsThePositionAndPlayGoesOn) {
  auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  const Levels playing = Render(1000);
  EXPECT_EQ(Position(*buffer), 2000u);

  ASSERT_EQ(buffer->Stop(), kAudioOk);
  EXPECT_FALSE(Playing(*buffer));
  Render(500);  // the short fade-out of a halted source
  const Levels halted = Render(1000);
  EXPECT_LT(halted.left, playing.left / 100);
  EXPECT_EQ(Position(*buffer), 2000u);

  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(500);
  EXPECT_EQ(Position(*buffer), 3000u);
}

// Play on a buffer that is already playing keeps its position but takes the new looping flag.
TEST_F(LoopbackTest, PlayOnAPlayingBufferDoesNotRestartIt) {
  auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(1000);
  ASSERT_EQ(buffer->Play(0, kSoundPlayLooping), kAudioOk);
  EXPECT_EQ(Position(*buffer), 2000u);
  uint32_t status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), kAudioOk);
  EXPECT_EQ(status, kSoundStatusPlaying | kSoundStatusLooping);
}

// Play starts at a position set beforehand: 1000 + 100 frames * 2 bytes = 1200.
TEST_F(LoopbackTest, PositionSetBeforePlayIsWherePlayStarts) {
  auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  ASSERT_EQ(buffer->SetCurrentPosition(1000), kAudioOk);
  EXPECT_EQ(Position(*buffer), 1000u);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(100);
  EXPECT_EQ(Position(*buffer), 1200u);
  // Rewinding a stopped buffer: the next play starts from the beginning.
  ASSERT_EQ(buffer->Stop(), kAudioOk);
  ASSERT_EQ(buffer->SetCurrentPosition(0), kAudioOk);
  EXPECT_EQ(Position(*buffer), 0u);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(100);
  EXPECT_EQ(Position(*buffer), 200u);
  // The buffer holds kRate frames of 2 bytes, so 2 * kRate is one byte past the end and is
  // refused.
  EXPECT_EQ(buffer->SetCurrentPosition(2 * kRate), kAudioErrInvalidParam);
}

// Both buffers hold 300 frames, and 1000 frames are rendered. The one-shot stops and its position
// goes back to 0. The loop wraps to 1000 mod 300 = 100 frames, which is 200 bytes.
TEST_F(LoopbackTest, AOneShotEndsAtItsLastSampleAndALoopDoesNot) {
  auto once = MakeBuffer(Sine(300, 1), 1, kAllControls);
  auto looped = MakeBuffer(Sine(300, 1), 1, kAllControls);
  ASSERT_EQ(once->Play(0, 0), kAudioOk);
  ASSERT_EQ(looped->Play(0, kSoundPlayLooping), kAudioOk);
  Render(1000);
  EXPECT_FALSE(Playing(*once));
  EXPECT_EQ(Position(*once), 0u);
  EXPECT_TRUE(Playing(*looped));
  EXPECT_EQ(Position(*looped), (1000u % 300u) * 2);
}

// At half the rate, 1000 output frames use 500 source frames, or 1000 bytes. kFrequencyOriginal
// restores the rate of the buffer's format, and values outside kFrequencyMin..kFrequencyMax are
// refused.
TEST_F(LoopbackTest, FrequencySetsThePlaybackRate) {
  auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  uint32_t hz = 0;
  ASSERT_EQ(buffer->GetFrequency(&hz), kAudioOk);
  EXPECT_EQ(hz, kRate);
  ASSERT_EQ(buffer->SetFrequency(kRate / 2), kAudioOk);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(1000);
  EXPECT_EQ(Position(*buffer), 1000u);  // 500 frames of 2 bytes

  ASSERT_EQ(buffer->SetFrequency(kFrequencyOriginal), kAudioOk);
  ASSERT_EQ(buffer->GetFrequency(&hz), kAudioOk);
  EXPECT_EQ(hz, kRate);
  EXPECT_EQ(buffer->SetFrequency(kFrequencyMin - 1), kAudioErrInvalidParam);
  EXPECT_EQ(buffer->SetFrequency(kFrequencyMax + 1), kAudioErrInvalidParam);
}

TEST_F(LoopbackTest, ControlsNotAskedForAreUnavailable) {
  auto buffer = MakeBuffer(Sine(100, 1), 1, 0);
  EXPECT_EQ(buffer->SetVolume(-100), kAudioErrControlUnavailable);
  EXPECT_EQ(buffer->SetFrequency(11025), kAudioErrControlUnavailable);
  EXPECT_EQ(buffer->Get3DBuffer(), nullptr);
}

// Each first Render is discarded so the start ramp is not measured. -2000 hundredths of a decibel
// is -20 dB, a gain of 0.1, and the level ratio should match. Volume may not be positive or below
// kVolumeMin.
TEST_F(LoopbackTest, VolumeAttenuatesInHundredthsOfADecibel) {
  auto full = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  ASSERT_EQ(full->Play(0, 0), kAudioOk);
  Render(2000);  // past the gain ramp of a starting source
  const Levels fullLevels = Render(2000);
  ASSERT_EQ(full->Stop(), kAudioOk);

  auto quiet = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  ASSERT_EQ(quiet->SetVolume(-2000), kAudioOk);
  int32_t volume = 0;
  ASSERT_EQ(quiet->GetVolume(&volume), kAudioOk);
  EXPECT_EQ(volume, -2000);
  ASSERT_EQ(quiet->Play(0, 0), kAudioOk);
  Render(2000);
  const Levels quietLevels = Render(2000);
  EXPECT_NEAR(quietLevels.left / fullLevels.left, 0.1, 0.01);

  EXPECT_EQ(quiet->SetVolume(1), kAudioErrInvalidParam);
  EXPECT_EQ(quiet->SetVolume(kVolumeMin - 1), kAudioErrInvalidParam);
}

// Left-handed coordinates: with the listener's front and top, +right is
// top x front. A missing mirror into OpenAL's right-handed space swaps sides.
TEST_F(LoopbackTest, ThreeDimensionalSoundsPanToTheLeftHandedSide) {
  // With the default listener, top x front = (0,1,0) x (0,0,1) = (1,0,0), so +x is right. The game
  // listener also gives (1,0,0). Facing +x with top +y gives (0,0,-1), so -z is right.
  const struct {
    const char* name;
    PVector3 front, top, source;
    bool right;
  } cases[] = {
      {"default listener, +x", {0, 0, 1}, {0, 1, 0}, {5, 0, 0}, true},
      {"default listener, -x", {0, 0, 1}, {0, 1, 0}, {-5, 0, 0}, false},
      {"game listener, +x", {0, -1, 0}, {0, 0, 1}, {5, 0, 0}, true},
      {"game listener, -x", {0, -1, 0}, {0, 0, 1}, {-5, 0, 0}, false},
      {"facing +x, -z", {1, 0, 0}, {0, 1, 0}, {0, 0, -5}, true},
      {"facing +x, +z", {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, false},
  };
  for (const auto& c : cases) {
    P3DListenerParams listener;
    listener.front = c.front;
    listener.top = c.top;
    // Each case sets the listener, then makes its own buffer. The unique_ptr frees that buffer
    // when the iteration ends, so one source sounds at a time.
    ASSERT_EQ(m_device->GetListener()->SetAllParameters(listener), kAudioOk);
    auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls | kSoundCtrl3D);
    ISound3DBuffer* buffer3D = buffer->Get3DBuffer();
    ASSERT_NE(buffer3D, nullptr);
    P3DBufferParams params;
    ASSERT_EQ(buffer3D->GetAllParameters(&params), kAudioOk);
    params.position = c.source;
    ASSERT_EQ(buffer3D->SetAllParameters(params), kAudioOk);
    ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
    const Levels levels = Render(2000);
    if (c.right) {
      EXPECT_GT(levels.right, 2 * levels.left) << c.name;
    } else {
      EXPECT_GT(levels.left, 2 * levels.right) << c.name;
    }
  }
}

// The source has sound only in its left channel, yet placed at +x it comes out mostly on the
// right. Its channels are therefore combined before positioning rather than kept on their sides.
TEST_F(LoopbackTest, StereoThreeDimensionalSoundsAreMixedDownAndPositioned) {
  // Sound in the left channel only, placed to the right of the listener.
  std::vector<int16_t> samples = Sine(kRate, 2);
  for (size_t i = 1; i < samples.size(); i += 2) {
    samples[i] = 0;
  }
  auto buffer = MakeBuffer(samples, 2, kAllControls | kSoundCtrl3D);
  P3DBufferParams params;
  params.position = {5, 0, 0};
  ASSERT_EQ(buffer->Get3DBuffer()->SetAllParameters(params), kAudioOk);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  const Levels levels = Render(2000);
  EXPECT_GT(levels.right, 2 * levels.left);
}

// Within the minimum distance a sound is at full level; beyond it the level
// falls as minimum / distance, down to the maximum distance and no further.
TEST_F(LoopbackTest, DistanceAttenuatesBetweenMinimumAndMaximum) {
  // The source sits straight ahead on +z, so both channels are summed.
  auto levelAt = [&](float distance, float maxDistance) {
    auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls | kSoundCtrl3D);
    P3DBufferParams params;
    params.position = {0, 0, distance};
    params.minDistance = 1.0f;
    params.maxDistance = maxDistance;
    EXPECT_EQ(buffer->Get3DBuffer()->SetAllParameters(params), kAudioOk);
    EXPECT_EQ(buffer->Play(0, 0), kAudioOk);
    Render(2000);
    const Levels levels = Render(2000);
    return levels.left + levels.right;
  };
  const double atOne = levelAt(1.0f, 1000.0f);
  // At 0.5, inside the minimum distance of 1, the level is full. At 4 it is 1 / 4. With a maximum
  // of 2, a source at 8 is as loud as one at 2.
  EXPECT_NEAR(levelAt(0.5f, 1000.0f) / atOne, 1.0, 0.02);
  EXPECT_NEAR(levelAt(4.0f, 1000.0f) / atOne, 0.25, 0.02);
  EXPECT_NEAR(levelAt(8.0f, 2.0f) / levelAt(2.0f, 2.0f), 1.0, 0.02);
}

// A buffer without kSoundCtrl3D still sounds, equally in both channels, although the listener is
// 1000 units away on x.
TEST_F(LoopbackTest, PlainSoundsIgnoreTheListener) {
  auto buffer = MakeBuffer(Sine(kRate, 1), 1, kAllControls);
  P3DListenerParams listener;
  listener.position = {1000, 0, 0};
  ASSERT_EQ(m_device->GetListener()->SetAllParameters(listener), kAudioOk);
  ASSERT_EQ(buffer->Play(0, 0), kAudioOk);
  Render(2000);
  const Levels levels = Render(2000);
  EXPECT_GT(levels.left, 0);
  EXPECT_NEAR(levels.left / levels.right, 1.0, 0.01);
}

// The defaults are a minimum distance of 1 and the normal mode. A NaN coordinate, a zero minimum
// distance or an unknown mode (3) is refused. Valid values read back unchanged.
TEST_F(LoopbackTest, ThreeDimensionalParametersAreChecked) {
  auto buffer = MakeBuffer(Sine(100, 1), 1, kAllControls | kSoundCtrl3D);
  ISound3DBuffer* buffer3D = buffer->Get3DBuffer();
  P3DBufferParams params;
  ASSERT_EQ(buffer3D->GetAllParameters(&params), kAudioOk);
  EXPECT_EQ(params.minDistance, 1.0f);
  EXPECT_EQ(params.mode, kSound3DModeNormal);

  P3DBufferParams bad = params;
  bad.position.x = NAN;
  EXPECT_EQ(buffer3D->SetAllParameters(bad), kAudioErrInvalidParam);
  bad = params;
  bad.minDistance = 0;
  EXPECT_EQ(buffer3D->SetAllParameters(bad), kAudioErrInvalidParam);
  bad = params;
  bad.mode = 3;
  EXPECT_EQ(buffer3D->SetAllParameters(bad), kAudioErrInvalidParam);

  params.position = {1, 2, 3};
  params.minDistance = 2;
  params.maxDistance = 50;
  ASSERT_EQ(buffer3D->SetAllParameters(params), kAudioOk);
  P3DBufferParams read;
  ASSERT_EQ(buffer3D->GetAllParameters(&read), kAudioOk);
  EXPECT_EQ(read.position, PVector3(1, 2, 3));
  EXPECT_EQ(read.maxDistance, 50.0f);
}

TEST_F(LoopbackTest, ListenerParametersRoundTrip) {
  IAudioListener* listener = m_device->GetListener();
  P3DListenerParams params;
  ASSERT_EQ(listener->GetAllParameters(&params), kAudioOk);
  // By default the listener faces +z with +y up, the first case of
  // ThreeDimensionalSoundsPanToTheLeftHandedSide. An infinite velocity is refused like a NaN
  // position.
  EXPECT_EQ(params.front, PVector3(0, 0, 1));
  EXPECT_EQ(params.top, PVector3(0, 1, 0));
  params.position = {1, 2, 3};
  params.front = {0, -1, 0};
  params.top = {0, 0, 1};
  ASSERT_EQ(listener->SetAllParameters(params), kAudioOk);
  P3DListenerParams read;
  ASSERT_EQ(listener->GetAllParameters(&read), kAudioOk);
  EXPECT_EQ(read.position, PVector3(1, 2, 3));
  EXPECT_EQ(read.front, PVector3(0, -1, 0));
  params.velocity.y = INFINITY;
  EXPECT_EQ(listener->SetAllParameters(params), kAudioErrInvalidParam);
}

// The output format defaults to stereo, 22050 Hz, 8-bit, and a set format reads back as given. A
// 12-bit format is refused.
TEST_F(LoopbackTest, OutputFormatIsKept) {
  PWaveFormat format;
  ASSERT_EQ(m_device->GetOutputFormat(&format), kAudioOk);
  EXPECT_EQ(format, MakePcmFormat(2, 22050, 8));
  ASSERT_EQ(m_device->SetOutputFormat(MakePcmFormat(1, 44100, 16)), kAudioOk);
  ASSERT_EQ(m_device->GetOutputFormat(&format), kAudioOk);
  EXPECT_EQ(format, MakePcmFormat(1, 44100, 16));
  EXPECT_EQ(m_device->SetOutputFormat(MakePcmFormat(2, 44100, 12)), kAudioErrBadFormat);
}

// RenderSamples works only on a loopback device. An ordinary one answers kAudioErrUnsupported.
TEST(AudioDeviceTest, AnOrdinaryDeviceDoesNotRenderOnRequest) {
  std::unique_ptr<IAudioDevice> device;
  ASSERT_EQ(CreateAudioDevice({}, &device), kAudioOk);
  int16_t out[4];
  EXPECT_EQ(device->RenderSamples(out, 2), kAudioErrUnsupported);
}

}  // namespace
