/*
 * These tests write tone WAVE files into a temporary directory, build sounds on a loopback device
 * that advances only when RenderLevels mixes, and read back what each sound's buffer reports:
 * volume in hundredths of a decibel, byte size, frequency, play cursor and 3-D parameters. The
 * global volume, the global rate factor and g_Settings are shared by every sound, so the fixture
 * sets them in SetUp and puts them back in TearDown. The static sound list must be empty when a
 * test starts, so each test destroys or deletes every sound it makes. The loader tests also rely
 * on the case-insensitive, backslash-separated names that CNWaveFile resolves.
 */
#include "Sound/NSound.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "Sound/NSoundLoader.h"
#include "SoundFixtures.h"
#include "engine/PConfig.h"
#include "support/LogCapture.h"

namespace {

// Each row fixes one point of the curve from a linear volume to hundredths of a decibel. It is
// neither linear nor a plain logarithm: 0.9 still gives 0 and 0.8 gives -11. 0 and anything below
// it, NaN included, map to the floor of -7000, and anything above 1 maps to 0.
TEST(VolumeCurveTest, HundredthsOfADecibelTruncatedTowardZero) {
  const struct {
    float volume;
    int32_t hundredths;
  } cases[] = {
      {1.0f, 0},
      {0.5f, -437},
      {0.0f, -7000},
      {0.25f, -2214},
      {0.75f, -27},
      {0.9f, 0},
      {0.8f, -11},
      {0.1f, -4592},
      {2.0f, 0},
      {-1.0f, -7000},  // outside 0..1: the nearer end
      {std::nanf(""), -7000},
  };
  for (const auto& c : cases) {
    // Streaming the volume names the failing row, since a loop over a table otherwise reports only
    // the line.
    EXPECT_EQ(VolumeToHundredthsDb(c.volume), c.hundredths) << c.volume;
  }
}

// The fixture gives each test a loopback device and three tone files whose byte sizes the tests
// depend on.
class SoundTest : public ::testing::Test {
 protected:
  // Sizes are frames × channels × bytes per sample. tone.wav is 22050 × 1 × 2 = 44100 bytes, one
  // second at 22050 Hz. stereo.wav is 22050 × 2 × 2 = 88200 bytes. click8.wav is 2000 × 1 × 1 =
  // 2000 bytes at 11025 Hz.
  void SetUp() override {
    m_device = MakeLoopbackDevice();
    ASSERT_NE(m_device, nullptr);
    WriteTone("data/sounds/tone.wav", 22050);
    WriteTone("data/sounds/stereo.wav", 22050, 2, 22050, 16);
    WriteTone("data/sounds/click8.wav", 2000, 1, 11025, 8);
    CNSound::SetGlobalVolume(1.0f);
  }
  // These statics outlive every CNSound, so without this reset a volume, rate factor or bitrate
  // set by one test would carry into the next.
  void TearDown() override {
    CNSound::SetGlobalVolume(0.0f);
    CNSound::SetGlobalRateFactor(1.0f);
    g_Settings = CPSettings();
  }

  // Helpers that return a value cannot use ASSERT, so a failed query is recorded with EXPECT and
  // the default is returned.
  static uint32_t Frequency(const CNSound& sound) {
    uint32_t hz = 0;
    EXPECT_EQ(sound.GetBuffer()->GetFrequency(&hz), kAudioOk);
    return hz;
  }
  static int32_t Volume(const CNSound& sound) {
    // Starting at 1, a value no test expects, keeps a failed query from passing as 0 dB.
    int32_t volume = 1;
    EXPECT_EQ(sound.GetBuffer()->GetVolume(&volume), kAudioOk);
    return volume;
  }
  static uint32_t Position(const CNSound& sound) {
    uint32_t position = 0;
    EXPECT_EQ(sound.GetBuffer()->GetCurrentPosition(&position), kAudioOk);
    return position;
  }

  // Members are destroyed in reverse order, so m_device goes before m_dir.
  TempDir m_dir;
  std::unique_ptr<IAudioDevice> m_device;
};

// The names use backslashes and mixed case while the files were written lower-case with slashes,
// so each case also checks how names are resolved. The class name is "CNSound_" followed by the
// path exactly as given.
TEST_F(SoundTest, MadeFromAWaveFileInTwoOrThreeDimensions) {
  const struct {
    const char* path;
    int32_t mode;
    uint32_t bytes, rate;
    bool has3D;
  } cases[] = {
      {"Data\\Sounds\\tone.wav", 0, 44100, 22050, false},
      {"Data\\Sounds\\tone.wav", 1, 44100, 22050, true},
      {"Data\\Sounds\\click8.wav", 0, 2000, 11025, false},
      // A stereo file makes a 3-D sound too: it is mixed down to mono.
      {"Data\\Sounds\\stereo.wav", 1, 88200, 22050, true},
  };
  for (const auto& c : cases) {
    CNSound sound(m_device.get(), c.path, c.mode);
    ASSERT_TRUE(sound.IsCreated()) << c.path;
    EXPECT_EQ(std::string(sound.GetClassName()), std::string("CNSound_") + c.path);
    // Buffer bytes follow the file: the stereo 3-D sound keeps all 88200 bytes of its data.
    EXPECT_EQ(sound.GetBufferBytes(), c.bytes) << c.path;
    EXPECT_EQ(sound.GetBaseFrequency(), c.rate) << c.path;
    EXPECT_EQ(sound.GetBuffer()->Get3DBuffer() != nullptr, c.has3D) << c.path;
    EXPECT_EQ(Position(sound), 0u);
    EXPECT_FALSE(sound.IsPlaying());
  }
}

// The bitrate setting picks the 3-D algorithm only for mode 1; a mode-0 sound asks for the default
// algorithm whatever the bitrate. TearDown restores g_Settings.
TEST_F(SoundTest, ThreeDimensionalSoundsAskForTheAlgorithmOfTheBitRate) {
  const struct {
    int32_t bitrate, mode;
    E3DAlgorithm algorithm;
  } cases[] = {
      {16, 1, E3DAlgorithm::kHrtfFull},
      {8, 1, E3DAlgorithm::kHrtfLight},
      {16, 0, E3DAlgorithm::kDefault},
  };
  for (const auto& c : cases) {
    g_Settings.bitrate = c.bitrate;
    CNSound sound(m_device.get(), "Data\\Sounds\\tone.wav", c.mode);
    EXPECT_EQ(sound.GetBuffer()->Get3DAlgorithm(), c.algorithm) << c.bitrate << " " << c.mode;
  }
}

// The file's own log line says what is wrong with it; no buffer is tried.
TEST_F(SoundTest, AFileThatIsNoSoundMakesNoSoundAndIsReported) {
  // The explicit length keeps the embedded NUL bytes that a plain C string would end at. The file
  // is only a 12-byte RIFF header with no chunks.
  TempDir::WriteFile("data/sounds/broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"Data\\Sounds\\missing.wav", "WAVE file not found: Data\\Sounds\\missing.wav\n"},
      {"Data\\Sounds\\broken.wav", "Malformed WAVE file Data\\Sounds\\broken.wav: "},
  };
  for (const auto& c : cases) {
    const char* path = c.path;
    LogCapture log;
    CNSound sound(m_device.get(), path, 1);
    EXPECT_FALSE(sound.IsCreated()) << path;
    EXPECT_EQ(sound.GetBuffer(), nullptr);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    // Exactly one newline means exactly one log line per failed sound, so no second report comes
    // from a buffer attempt.
    EXPECT_EQ(std::count(log.Text().begin(), log.Text().end(), '\n'), 1) << log.Text();
    // Everything answers quietly on a sound that was not made.
    EXPECT_EQ(sound.Play(0, 0), S_OK);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(sound.Stop(), S_OK);
    EXPECT_EQ(sound.Rewind(), S_OK);
    EXPECT_EQ(sound.SetPitch(2.0f), S_OK);
    EXPECT_EQ(CNSound::SetPosition(&sound, {1, 2, 3}, {}), S_OK);
    // Changing the global volume while an uncreated sound exists has to reach it without touching
    // its missing buffer.
    CNSound::SetGlobalVolume(0.3f);
  }
}

// The values match the volume-curve table: 0.5 gives -437, 0 gives -7000 and 0.25 gives -2214.
TEST_F(SoundTest, TheSoundVolumeAppliesToEverySoundAtOnce) {
  CNSound::SetGlobalVolume(1.0f);
  CNSound first(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  CNSound second(m_device.get(), "Data\\Sounds\\tone.wav", 1);
  EXPECT_EQ(Volume(first), 0);
  CNSound::SetGlobalVolume(0.5f);
  EXPECT_EQ(Volume(first), -437);
  EXPECT_EQ(Volume(second), -437);
  CNSound::SetGlobalVolume(0.0f);
  EXPECT_EQ(Volume(first), -7000);
  EXPECT_EQ(Volume(second), -7000);
  // A sound made later starts at the current setting.
  CNSound::SetGlobalVolume(0.25f);
  // Made after the change to 0.25, so its first volume has to come from the current global value.
  CNSound third(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  EXPECT_EQ(Volume(third), -2214);
}

// The list of every sound that scripts walk to stop all sounds: created sounds
// only, in creation order, and a deleted sound leaves it.
TEST_F(SoundTest, TheSoundListHoldsEveryCreatedSound) {
  using List = std::vector<CNSound*>;
  // This holds only if every earlier test destroyed all its sounds.
  ASSERT_TRUE(CNSound::GetSoundList().empty());
  auto first = std::make_unique<CNSound>(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  // It fails to load, so it must not appear in the list between the two created sounds.
  CNSound missing(m_device.get(), "Data\\Sounds\\missing.wav", 0);
  CNSound second(m_device.get(), "Data\\Sounds\\tone.wav", 1);
  EXPECT_EQ(CNSound::GetSoundList(), (List{first.get(), &second}));
  // Destroying the sound is what removes it from the list.
  first.reset();
  EXPECT_EQ(CNSound::GetSoundList(), (List{&second}));
}

// The loopback mix advances one source frame for each output frame at 22050 Hz. So 1000 frames
// move the cursor 1000 × 2 = 2000 bytes.
TEST_F(SoundTest, TheRateFactorTakesEffectAtTheNextPlay) {
  CNSound sound(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  ASSERT_EQ(sound.Play(0, kSoundPlayLooping), S_OK);
  CNSound::SetGlobalRateFactor(0.5f);
  // The new factor does not reach a sound that is already playing.
  EXPECT_EQ(Frequency(sound), 22050u);
  RenderLevels(*m_device, 1000);
  EXPECT_EQ(Position(sound), 2000u);

  ASSERT_EQ(sound.Stop(), S_OK);
  ASSERT_EQ(sound.Play(0, kSoundPlayLooping), S_OK);
  // After Stop and Play, 22050 × 0.5 = 11025 Hz.
  EXPECT_EQ(Frequency(sound), 11025u);
  RenderLevels(*m_device, 1000);
  // At half rate, 1000 output frames read 500 source frames, which is 1000 bytes, moving the
  // cursor from 2000 to 3000.
  EXPECT_EQ(Position(sound), 3000u);
}

TEST_F(SoundTest, RateFactorsAndPitchesBecomeFrequencies) {
  const struct {
    float rate;
    uint32_t hz;
  } rates[] = {{1.0f, 22050}, {0.3f, 6615}, {1.37f, 30208}, {0.0f, 22050}, {-2.0f, 22050}};
  CNSound sound(m_device.get(), "Data\\Sounds\\tone.wav", 1);
  for (const auto& c : rates) {
    CNSound::SetGlobalRateFactor(c.rate);
    ASSERT_EQ(sound.Stop(), S_OK);
    ASSERT_EQ(sound.Play(0, 0), S_OK) << c.rate;
    EXPECT_EQ(Frequency(sound), c.hz) << c.rate;
  }
  ASSERT_EQ(sound.SetPitch(1.5f), S_OK);
  // SetPitch multiplies the base rate, 22050 × 1.5 = 33075, and it is not scaled by the factor of
  // -2 left over from the loop.
  EXPECT_EQ(Frequency(sound), 33075u);
  // Frequencies the buffer refuses are reported; Play then does not play.
  LogCapture log;
  ASSERT_EQ(sound.Stop(), S_OK);
  // 22050 × 0.001 = 22.05, truncated to 22 Hz, which the buffer refuses. Play returns the buffer's
  // error and logs it.
  CNSound::SetGlobalRateFactor(0.001f);  // 22 Hz
  EXPECT_EQ(sound.Play(0, 0), kAudioErrInvalidParam);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_TRUE(log.Contains("DXError if Sound\\NSound"));
}

TEST_F(SoundTest, StopKeepsThePlaceRewindGoesBackAndPlayDoesNotRestart) {
  CNSound sound(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  ASSERT_EQ(sound.Play(0, 0), S_OK);
  RenderLevels(*m_device, 1000);
  // A second Play on a playing sound leaves its cursor where it was, 2000 bytes after 1000 frames.
  ASSERT_EQ(sound.Play(0, 0), S_OK);
  EXPECT_TRUE(sound.IsPlaying());
  EXPECT_EQ(Position(sound), 2000u);

  ASSERT_EQ(sound.Stop(), S_OK);
  EXPECT_FALSE(sound.IsPlaying());
  RenderLevels(*m_device, 1000);
  // A stopped sound does not advance while the device keeps rendering.
  EXPECT_EQ(Position(sound), 2000u);
  ASSERT_EQ(sound.Play(0, 0), S_OK);
  RenderLevels(*m_device, 500);
  // Play resumes from 2000, and 500 frames add 1000 bytes.
  EXPECT_EQ(Position(sound), 3000u);

  ASSERT_EQ(sound.Rewind(), S_OK);
  EXPECT_EQ(Position(sound), 0u);
  // Rewind moves the cursor back without stopping the sound.
  EXPECT_TRUE(sound.IsPlaying());
}

TEST_F(SoundTest, PlainAndPositionedSoundsAreHeard) {
  CNSound plain(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  ASSERT_EQ(plain.Play(0, 0), S_OK);
  RenderLevels(*m_device, 1000);
  const ChannelLevels centred = RenderLevels(*m_device, 2000);
  EXPECT_GT(centred.left, 0);
  // An unpositioned sound is mixed equally into both channels, to within 1 %.
  EXPECT_NEAR(centred.left / centred.right, 1.0, 0.01);
  ASSERT_EQ(plain.Stop(), S_OK);
  RenderLevels(*m_device, 1000);

  CNSound placed(m_device.get(), "Data\\Sounds\\tone.wav", 1);
  // At x = -10 the sound must come out more than twice as loud on the left.
  ASSERT_EQ(CNSound::SetPosition(&placed, {-10, 0, 0}, {}), S_OK);
  ASSERT_EQ(placed.Play(0, 0), S_OK);
  const ChannelLevels left = RenderLevels(*m_device, 2000);
  EXPECT_GT(left.left, 2 * left.right);
}

TEST_F(SoundTest, PositionAndDistancesReachOnlyThreeDimensionalSounds) {
  CNSound plain(m_device.get(), "Data\\Sounds\\tone.wav", 0);
  // On a sound without a 3-D buffer, and on a null sound, SetPosition and SetDistances succeed and
  // do nothing.
  EXPECT_EQ(CNSound::SetPosition(&plain, {1, 2, 3}, {4, 5, 6}), S_OK);
  EXPECT_EQ(CNSound::SetDistances(&plain, 5, 50), S_OK);
  EXPECT_EQ(plain.GetBuffer()->Get3DBuffer(), nullptr);
  EXPECT_EQ(CNSound::SetPosition(nullptr, {1, 2, 3}, {}), S_OK);

  CNSound placed(m_device.get(), "Data\\Sounds\\tone.wav", 1);
  ASSERT_EQ(CNSound::SetPosition(&placed, {1, 2, 3}, {4, 5, 6}), S_OK);
  ASSERT_EQ(CNSound::SetDistances(&placed, 5, 50), S_OK);
  P3DBufferParams params;
  // Every value set through the static helpers must read back from the 3-D buffer, in normal 3-D
  // mode.
  ASSERT_EQ(placed.GetBuffer()->Get3DBuffer()->GetAllParameters(&params), kAudioOk);
  EXPECT_EQ(params.position, PVector3(1, 2, 3));
  EXPECT_EQ(params.velocity, PVector3(4, 5, 6));
  EXPECT_EQ(params.minDistance, 5.0f);
  EXPECT_EQ(params.maxDistance, 50.0f);
  EXPECT_EQ(params.mode, kSound3DModeNormal);
}

// Without force too: sounds that shared a buffer would cut each other off.
TEST_F(SoundTest, TheLoaderMakesANewSoundEveryTime) {
  CNSoundLoader loader(m_device.get());
  // Constructing the loader makes it the instance that Instance returns.
  EXPECT_EQ(CNSoundLoader::Instance(), &loader);
  CPSmartPtr<CNSound> first = loader.Load("tone.wav", 1, false);
  // A differently cased name resolves to the same file but still gives a separate sound, with its
  // own cursor.
  CPSmartPtr<CNSound> second = loader.Load("Tone.WAV", 1, false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->GetPath(), "Data\\Sounds\\tone.wav");
  ASSERT_EQ(first->Play(0, 0), S_OK);
  ASSERT_EQ(second->Play(0, 0), S_OK);
  RenderLevels(*m_device, 500);
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_TRUE(second->IsPlaying());

  P3DBufferParams params;
  ASSERT_EQ(first->GetBuffer()->Get3DBuffer()->GetAllParameters(&params), kAudioOk);
  // A loaded 3-D sound starts with distances of 1 and 1000.
  EXPECT_EQ(params.minDistance, 1.0f);
  EXPECT_EQ(params.maxDistance, 1000.0f);

  CPSmartPtr<CNSound> plain = loader.Load("tone.wav", 0, true);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetBuffer()->Get3DBuffer(), nullptr);
  // A missing file is named once in the log, however often it is asked for.
  {
    LogCapture log;
    for (int car = 0; car < 3; ++car) {
      EXPECT_FALSE(loader.Load("missing.wav", 1, true));
    }
    // Three failed loads of the same name produce one log line between them.
    EXPECT_EQ(log.Text(), "WAVE file not found: Data\\Sounds\\missing.wav\n");
  }
  // tone.wav at the top of the temporary directory is what the ".." name would reach from
  // Data\Sounds, so the refusal comes from the name and not from a missing file.
  WriteTone("tone.wav", 100);  // what "..\\..\\tone.wav" would reach
  EXPECT_FALSE(loader.Load("..\\..\\tone.wav", 0, true));

  // The caller owns what it loaded.
  for (CPSmartPtr<CNSound>* held : {&first, &second, &plain}) {
    // Each holder is cleared before its sound is deleted, so none is left pointing at a freed
    // object.
    CNSound* sound = held->Get();
    *held = nullptr;
    delete sound;
  }
}

}  // namespace
