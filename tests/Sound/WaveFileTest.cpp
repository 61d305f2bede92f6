/*
 * These tests check how WAVE files are parsed and read. The fixture builders put chunks together
 * in any order, with padding, wrong sizes or cut-off ends. CNWaveFile is opened through game-style
 * paths in a temporary directory and must report the format, size and sample bytes or fail with
 * one log line. ReadWaveLayout is also run on in-memory sources to check that sizes declared in
 * headers are cut down to the bytes actually present.
 */
#include "Sound/NWaveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "Sound/NSound.h"
#include "SoundFixtures.h"
#include "support/LogCapture.h"

namespace {

// Bytes counts up from first, wrapping past 255, so a byte that is lost or moved changes the
// comparison.
std::vector<uint8_t> Bytes(size_t count, uint8_t first = 1) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(first + i);
  }
  return bytes;
}

std::vector<uint8_t> ReadAll(CNWaveFile& wave) {
  // Asking for 16 bytes more than GetSize makes any read past the data chunk show up as extra
  // bytes.
  std::vector<uint8_t> data(wave.GetSize() + 16);
  uint32_t read = 0;
  EXPECT_EQ(wave.Read(data.data(), static_cast<uint32_t>(data.size()), &read), S_OK);
  data.resize(read);
  return data;
}

TEST(WaveFileTest, ReadsTheFormatAndSamplesOfGoodFiles) {
  const std::vector<uint8_t> samples = Bytes(40);
  // A chunk of 7 bytes is followed by one pad byte; if the parser skipped only 7, it would land
  // off the fact chunk that follows.
  WaveChunk listChunk{"LIST", Bytes(7)};  // odd: padded to 8
  WaveChunk factChunk{"fact", Bytes(4)};
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t tag, channels, bits;
    uint32_t rate;
    std::vector<uint8_t> extra;
  } cases[] = {
      {"mono 8-bit", BuildPcmWave(1, 11025, 8, samples), 1, 1, 8, 11025, {}},
      {"stereo 16-bit", BuildPcmWave(2, 44100, 16, samples), 1, 2, 16, 44100, {}},
      {"chunks before data",
       BuildWave({MakePcmFormatChunk(1, 22050, 16), listChunk, factChunk, MakeDataChunk(samples)}),
       1,
       1,
       16,
       22050,
       {}},
      {"data before fmt",
       BuildWave({MakeDataChunk(samples), MakePcmFormatChunk(2, 22050, 8)}),
       1,
       2,
       8,
       22050,
       {}},
      {"not PCM, extra bytes kept",
       BuildWave({MakeFormatChunk(2, 1, 22050, 4, {9, 8, 7}), factChunk, MakeDataChunk(samples)}),
       2,
       1,
       4,
       22050,
       {9, 8, 7}},
      {"PCM with a count after 16 bytes",
       BuildWave({MakeFormatChunk(1, 1, 22050, 16, {}), MakeDataChunk(samples)}),
       1,
       1,
       16,
       22050,
       {}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    TempDir::WriteFile("data/sounds/good.wav", c.file);
    CNWaveFile wave;
    // The Data\Sounds name with backslashes and capitals must find the file written lower-case
    // with slashes.
    ASSERT_EQ(wave.Open("Data\\Sounds\\good.wav", nullptr, 1), S_OK) << c.name;
    const PWaveFormat* format = wave.GetFormat();
    ASSERT_NE(format, nullptr) << c.name;
    EXPECT_EQ(format->formatTag, c.tag) << c.name;
    EXPECT_EQ(format->channels, c.channels) << c.name;
    EXPECT_EQ(format->bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(format->samplesPerSec, c.rate) << c.name;
    EXPECT_EQ(format->extra, c.extra) << c.name;
    EXPECT_EQ(wave.GetSize(), samples.size()) << c.name;
    EXPECT_EQ(ReadAll(wave), samples) << c.name;
  }
}

TEST(WaveFileTest, MalformedFilesFailWithALogLine) {
  const std::vector<uint8_t> samples = Bytes(16);
  std::vector<uint8_t> notWave = BuildPcmWave(1, 22050, 16, samples);
  // Offset 8 holds the form type; replacing WAVE with AVI leaves a valid RIFF file of the wrong
  // kind.
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  std::vector<uint8_t> notRiff = BuildPcmWave(1, 22050, 16, samples);
  std::memcpy(notRiff.data(), "RIFX", 4);
  std::vector<uint8_t> tinyRiff = BuildPcmWave(1, 22050, 16, samples);
  // Bytes 4 to 7 are the little-endian RIFF size. A size of 2 is smaller than the 4 bytes of
  // "WAVE" it must hold.
  tinyRiff[4] = 2;
  tinyRiff[5] = tinyRiff[6] = tinyRiff[7] = 0;
  WaveChunk shortFormat{"fmt ", Bytes(14)};
  WaveChunk lyingExtra = MakeFormatChunk(2, 1, 22050, 4, {1, 2});
  // Byte 16 of a format chunk is the count of extra bytes that follows the 16 fixed bytes. 200 is
  // far more than the 2 present.
  lyingExtra.data[16] = 200;  // the count claims far more than the chunk holds
  std::vector<uint8_t> cutFormat = BuildWave({MakePcmFormatChunk(1, 22050, 16)});
  // The file keeps its 12-byte RIFF header, the 8-byte chunk header and only 10 of the 16 format
  // bytes.
  cutFormat.resize(12 + 8 + 10);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a RIFF WAVE file"},
      {"eleven bytes", Bytes(11), "not a RIFF WAVE file"},
      {"not WAVE", notWave, "not a RIFF WAVE file"},
      {"not RIFF", notRiff, "not a RIFF WAVE file"},
      {"RIFF too small", tinyRiff, "the RIFF chunk is too small"},
      {"no fmt", BuildWave({MakeDataChunk(samples)}), "there is no fmt chunk"},
      {"no data", BuildWave({MakePcmFormatChunk(1, 22050, 16)}), "there is no data chunk"},
      {"fmt under 16 bytes", BuildWave({shortFormat, MakeDataChunk(samples)}),
       "the fmt chunk is shorter than 16 bytes"},
      {"extra bytes past the chunk", BuildWave({lyingExtra, MakeDataChunk(samples)}),
       "the extra format bytes run past the fmt chunk"},
      {"fmt cut by the end of the file", cutFormat, "the fmt chunk is cut short"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    TempDir::WriteFile("Data/Sounds/bad.wav", c.file);
    LogCapture log;
    CNWaveFile wave;
    EXPECT_EQ(wave.Open("Data\\Sounds\\bad.wav", nullptr, 1), E_FAIL) << c.name;
    EXPECT_TRUE(log.Contains(std::string("Malformed WAVE file Data\\Sounds\\bad.wav: ") + c.reason))
        << c.name << ": " << log.Text();
    // A failed Open leaves no size and no format behind.
    EXPECT_EQ(wave.GetSize(), 0u) << c.name;
    EXPECT_EQ(wave.GetFormat(), nullptr) << c.name;
  }
}

// A header may claim any size; the sound never gets more than the file holds.
TEST(WaveFileTest, SizesAreCutToTheBytesPresent) {
  const std::vector<uint8_t> samples = Bytes(30);
  WaveChunk lyingData = MakeDataChunk(samples);
  // The data chunk claims 0xFFFFFFF0 bytes but holds 30, and all four RIFF size bytes of the other
  // file are 0xFF. In both cases dataSize must come out as 30.
  lyingData.declaredSize = 0xFFFFFFF0;
  std::vector<uint8_t> lyingRiff = BuildPcmWave(1, 22050, 8, samples);
  lyingRiff[4] = lyingRiff[5] = lyingRiff[6] = lyingRiff[7] = 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"data claims 4 GB", BuildWave({MakePcmFormatChunk(1, 22050, 8), lyingData})},
      {"RIFF claims 4 GB", lyingRiff},
  };
  for (const auto& c : cases) {
    MemoryWaveSource source(c.file.data(), c.file.size());
    WaveLayout layout;
    std::string error;
    ASSERT_TRUE(ReadWaveLayout(source, layout, error)) << c.name << ": " << error;
    EXPECT_EQ(layout.dataSize, samples.size()) << c.name;
  }
}

// A RIFF header that claims too little cuts nothing: the data chunk keeps every
// byte the file holds.
TEST(WaveFileTest, ARiffSizeTooSmallDoesNotCutTheData) {
  const std::vector<uint8_t> samples = Bytes(400);
  std::vector<uint8_t> file = BuildPcmWave(1, 22050, 8, samples);
  // "WAVE", the fmt chunk (8 + 16) and the data chunk's header with half its bytes.
  const uint32_t shortRiff = 4 + 24 + 8 + 200;
  for (int i = 0; i < 4; ++i) {
    file[4 + i] = static_cast<uint8_t>(shortRiff >> (8 * i));
  }
  MemoryWaveSource source(file.data(), file.size());
  WaveLayout layout;
  std::string error;
  ASSERT_TRUE(ReadWaveLayout(source, layout, error)) << error;
  // All 400 bytes remain, even though the RIFF size ends halfway through them.
  EXPECT_EQ(layout.dataSize, 400u);
}

TEST(WaveFileTest, NamesThatOpenNothing) {
  TempDir dir;
  WriteTone("outside.wav", 100);
  LogCapture log;
  CNWaveFile wave;
  // A null or empty name is rejected before any file is looked up. So is a name opened with 0 as
  // the last argument, even though the same name opens with 1.
  EXPECT_EQ(wave.Open(nullptr, nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(wave.Open("", nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(wave.Open("outside.wav", nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(wave.Open("Data\\Sounds\\missing.wav", nullptr, 1), E_FAIL);
  EXPECT_TRUE(log.Contains("WAVE file not found: Data\\Sounds\\missing.wav"));
  // Names from data may not leave the game's directory.
  ::mkdir("Data", 0755);
  EXPECT_EQ(wave.Open("Data\\..\\outside.wav", nullptr, 1), E_FAIL);
  EXPECT_EQ(wave.Open("outside.wav", nullptr, 1), S_OK);
}

TEST(WaveFileTest, FindsFilesWhateverTheCaseOfTheName) {
  TempDir dir;
  WriteTone("data/sounds/engine.wav", 100);
  CNWaveFile wave;
  EXPECT_EQ(wave.Open("DATA\\Sounds\\Engine.WAV", nullptr, 1), S_OK);
  // 100 frames of 16-bit mono are 200 bytes.
  EXPECT_EQ(wave.GetSize(), 200u);
}

TEST(WaveFileTest, ReadStopsAtTheEndOfTheDataAndResetGoesBack) {
  TempDir dir;
  TempDir::WriteFile("a.wav", BuildWave({MakePcmFormatChunk(1, 22050, 8), MakeDataChunk(Bytes(10)),
                                         WaveChunk{"LIST", Bytes(6)}}));
  CNWaveFile wave;
  ASSERT_EQ(wave.Open("a.wav", nullptr, 1), S_OK);
  uint8_t buffer[32];
  uint32_t read = 0;
  EXPECT_EQ(wave.Read(nullptr, 4, &read), E_INVALIDARG);
  EXPECT_EQ(wave.Read(buffer, 4, nullptr), E_INVALIDARG);
  ASSERT_EQ(wave.Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  ASSERT_EQ(wave.Read(buffer, 32, &read), S_OK);
  EXPECT_EQ(read, 6u);  // not into the chunk after the data
  // The second read holds bytes 5 to 10 of the data, so its last byte, buffer[5], is 10.
  EXPECT_EQ(buffer[5], 10);
  ASSERT_EQ(wave.Read(buffer, 32, &read), S_OK);
  // At the end of the data a read succeeds and returns nothing.
  EXPECT_EQ(read, 0u);
  ASSERT_EQ(wave.ResetFile(), S_OK);
  ASSERT_EQ(wave.Read(buffer, 32, &read), S_OK);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(buffer[0], 1);
}

// When the file yields fewer bytes than its data should hold (it shrank after
// it was opened), what came is kept and the rest is silence.
TEST(WaveFileTest, AShortReadIsFilledWithSilence) {
  const struct {
    uint16_t bits;
    uint8_t silence;
  } cases[] = {{8, 128}, {16, 0}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::vector<uint8_t> file = BuildPcmWave(1, 22050, c.bits, Bytes(20, 50));
    TempDir::WriteFile("short.wav", file);
    CNWaveFile wave;
    ASSERT_EQ(wave.Open("short.wav", nullptr, 1), S_OK);
    // The data chunk is last in the file, so cutting 12 bytes leaves 8 of its 20.
    ASSERT_EQ(::truncate("short.wav", static_cast<off_t>(file.size() - 12)), 0);

    uint32_t read = 0;
    std::vector<uint8_t> data(20, 0xEE);
    // Read reports the failure but still returns the 8 bytes it got.
    EXPECT_EQ(wave.Read(data.data(), 20, &read), E_FAIL);
    EXPECT_EQ(read, 8u);

    std::fill(data.begin(), data.end(), 0xEE);
    FillFromWave(wave, data.data(), 20);
    for (size_t i = 0; i < 20; ++i) {
      // The kept bytes are 50 to 57; every byte after them must be silence, not the 0xEE it was
      // filled with.
      EXPECT_EQ(data[i], i < 8 ? 50 + i : c.silence) << "bits " << c.bits << " byte " << i;
    }
  }
}

}  // namespace
