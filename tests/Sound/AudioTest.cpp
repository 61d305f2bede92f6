/*
 * Checks CNAudio, the sound manager. It reads data/sounds/sounds.dat into a table of named sounds,
 * takes the output format and volumes from g_Settings, plays sounds by name and places the 3D
 * listener. Each test writes two tone files, and the loopback output lets a test mix on demand and
 * read play positions. The global volume and g_Settings are shared by all tests, so TearDown
 * resets both.
 */
#include "Sound/NAudio.h"

#include <gtest/gtest.h>

#include "Sound/PMusic.h"
#include "SoundFixtures.h"
#include "engine/PConfig.h"
#include "support/LogCapture.h"

namespace {

// The audio manager on a loopback output: CNAudio::Init joins the output the
// fixture opened, and the test mixes when it wants to listen.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    m_loopback = MakeLoopbackDevice();
    ASSERT_NE(m_loopback, nullptr);
    WriteTone("data/sounds/engine.wav", 22050);
    WriteTone("data/sounds/click.wav", 4000, 1, 11025, 8);
  }
  void TearDown() override {
    // The global volume is a static shared by every sound, so it is put back after each test.
    CNSound::SetGlobalVolume(0.0f);
    g_Settings = CPSettings();
  }

  static int32_t Volume(const CPSmartPtr<CNSound>& sound) {
    int32_t volume = 1;
    EXPECT_EQ(sound->GetBuffer()->GetVolume(&volume), kAudioOk);
    return volume;
  }
  static uint32_t Position(const CPSmartPtr<CNSound>& sound) {
    uint32_t position = 0;
    EXPECT_EQ(sound->GetBuffer()->GetCurrentPosition(&position), kAudioOk);
    return position;
  }
  static bool Is3D(const CPSmartPtr<CNSound>& sound) {
    // A sound counts as 3D when its buffer exposes a 3D interface. A null sound counts as not 3D.
    return sound && sound->GetBuffer()->Get3DBuffer() != nullptr;
  }

  TempDir m_dir;
  std::unique_ptr<IAudioDevice> m_loopback;
};

TEST_F(AudioTest, TheSoundTableNamesEverySound) {
  TempDir::WriteFile("data/sounds/sounds.dat",
                     "// the demo's sounds\n"
                     "engine;engine.wav;3d\n"
                     "horn;engine.wav;3D\n"
                     "click;click.wav\n"
                     "  boom ; engine.wav ;  3d  \n"
                     "plain;engine.wav;stereo\n"
                     "\"semi;colon\";click.wav\n"
                     "missing;nothere.wav;3d\n"
                     "dup;click.wav\n"
                     "dup;engine.wav;3d\n"
                     "/* a block of lines that are not read\n"
                     "hidden;click.wav\n"
                     "*/\n"
                     "onlyname\n"
                     "escape;..\\..\\engine.wav\n");
  // A real file sits where the "escape" path would lead, so the test shows the path is refused,
  // not just missing.
  WriteTone("engine.wav", 100);  // what "escape" would reach outside "Data"
  CNAudio audio;
  // A new CNAudio becomes the one GetAudio returns.
  EXPECT_EQ(GetAudio(), &audio);
  ASSERT_TRUE(audio.Init(nullptr));
  // Ten entries: "dup" is counted once and "hidden" is not counted.
  EXPECT_EQ(audio.GetSoundTableSize(), 10u);

  const struct {
    const char* name;
    bool exists;
    bool is3D;
  } cases[] = {
      {"engine", true, true},    {"horn", true, true},   {"click", true, false},
      {"boom", true, true},      {"plain", true, false}, {"semi;colon", true, false},
      {"missing", false, false}, {"dup", true, true},    {"onlyname", false, false},
      {"escape", false, false},
  };
  for (const auto& c : cases) {
    const CPSmartPtr<CNSound> sound = audio.GetSound(c.name);
    EXPECT_EQ(static_cast<bool>(sound), c.exists) << c.name;
    // "dup" is 3D, so the second of the two duplicate lines is the one that holds.
    EXPECT_EQ(Is3D(sound), c.is3D) << c.name;
  }
  // The stored path has the "Data\Sounds\" prefix and backslashes.
  EXPECT_EQ(audio.GetSound("click")->GetPath(), "Data\\Sounds\\click.wav");
  EXPECT_EQ(audio.GetSoundTableSize(), 10u);

  // Names compare exactly; an unknown one is added once, empty.
  EXPECT_FALSE(audio.GetSound("Engine"));
  EXPECT_FALSE(audio.GetSound("Engine"));
  EXPECT_FALSE(audio.GetSound("hidden"));
  EXPECT_EQ(audio.GetSoundTableSize(), 12u);
}

TEST_F(AudioTest, WithoutASoundTableTheGameRunsWithoutNamedSounds) {
  LogCapture log;
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  EXPECT_EQ(audio.GetSoundTableSize(), 0u);
  EXPECT_EQ(log.Text(), "");
  EXPECT_FALSE(audio.GetSound("engine"));
  // With nothing under the name, playing it returns without a sound to start.
  audio.PlaySoundByName("engine", true);
  // Sounds can still be loaded by file.
  CPSmartPtr<CNSound> loaded = audio.LoadSound("engine.wav", true, true);
  ASSERT_TRUE(Is3D(loaded));
  CNSound* owned = loaded.Get();
  loaded = nullptr;
  delete owned;
}

TEST_F(AudioTest, BeforeInitNothingIsMade) {
  CNAudio audio;
  // Before Init there is no device, so loading, lookup and playback give nothing.
  EXPECT_FALSE(audio.LoadSound("engine.wav", false, true));
  EXPECT_FALSE(audio.GetSound("engine"));
  audio.PlaySoundByName("engine", false);
  audio.SetListenerPosition({1, 2, 3}, {});
  EXPECT_EQ(audio.GetDevice(), nullptr);
}

TEST_F(AudioTest, TheOutputFormatComesFromTheConfiguration) {
  // The block alignment is channels times bits over 8, and the bytes per second are frequency
  // times alignment. For example, 2 channels of 8 bits give 2, and 22050 * 2 = 44100.
  const struct {
    int32_t channels, frequency, bitrate;
    uint16_t blockAlign;
    uint32_t bytesPerSecond;
  } cases[] = {
      {2, 22050, 8, 2, 44100},
      {1, 44100, 16, 2, 88200},
      {2, 11025, 16, 4, 44100},
  };
  for (const auto& c : cases) {
    g_Settings.channels = c.channels;
    g_Settings.frequency = c.frequency;
    g_Settings.bitrate = c.bitrate;
    CNAudio audio;
    ASSERT_TRUE(audio.Init(nullptr));
    PWaveFormat format;
    ASSERT_EQ(audio.GetDevice()->GetOutputFormat(&format), kAudioOk);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.samplesPerSec, static_cast<uint32_t>(c.frequency));
    EXPECT_EQ(format.bitsPerSample, c.bitrate);
    EXPECT_EQ(format.blockAlign, c.blockAlign);
    EXPECT_EQ(format.avgBytesPerSec, c.bytesPerSecond);
  }
}

// Garbage in "config.cfg" must not silence the game: the output takes a
// usable value, the setting keeps it (so "config.cfg" gets it back) and the
// log says what changed.
TEST_F(AudioTest, SettingsTheOutputCannotUseAreReplacedAndLogged) {
  // Replacements seen here: channels 99 or 0 become 2, frequency 50 or -5 becomes 22050, and
  // bitrate 7 or -8 becomes 8 while 12 or 32 becomes 16. Only one expected log line is checked per
  // case. The last case is valid and must log nothing.
  const struct {
    int32_t channels, frequency, bitrate;
    int32_t usedChannels, usedFrequency, usedBitrate;
    const char* logged;
  } cases[] = {
      {99, 22050, 7, 2, 22050, 8, "\"channels\" = 99 cannot be used; 2 is used instead"},
      {0, 44100, 12, 2, 44100, 16, "\"bitrate\" = 12 cannot be used; 16 is used instead"},
      {1, 50, 32, 1, 22050, 16, "\"frequency\" = 50 cannot be used; 22050 is used instead"},
      {2, -5, -8, 2, 22050, 8, "\"bitrate\" = -8 cannot be used; 8 is used instead"},
      {1, 11025, 16, 1, 11025, 16, nullptr},
  };
  for (const auto& c : cases) {
    g_Settings.channels = c.channels;
    g_Settings.frequency = c.frequency;
    g_Settings.bitrate = c.bitrate;
    LogCapture log;
    CNAudio audio;
    ASSERT_TRUE(audio.Init(nullptr)) << log.Text();
    PWaveFormat format;
    ASSERT_EQ(audio.GetDevice()->GetOutputFormat(&format), kAudioOk);
    EXPECT_EQ(format.channels, c.usedChannels);
    EXPECT_EQ(format.samplesPerSec, uint32_t(c.usedFrequency));
    EXPECT_EQ(format.bitsPerSample, c.usedBitrate);
    // The replacement is written back into g_Settings as well as used for the output.
    EXPECT_EQ(g_Settings.channels, c.usedChannels);
    EXPECT_EQ(g_Settings.frequency, c.usedFrequency);
    EXPECT_EQ(g_Settings.bitrate, c.usedBitrate);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    } else {
      EXPECT_FALSE(log.Contains("cannot be used")) << log.Text();
    }
  }
}

TEST_F(AudioTest, VolumesComeFromTheConfigurationAndApplyAtOnce) {
  TempDir::WriteFile("data/sounds/sounds.dat", "engine;engine.wav;3d\nclick;click.wav\n");
  g_Settings.soundVolume = 0.5f;
  g_Settings.musicVolume = 0.25f;
  CPMusic music;
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  EXPECT_EQ(music.GetVolume(), 0.25f);
  // A sound volume of 0.5 gives a buffer volume of -437, and 0 gives -7000 for every sound in the
  // table.
  EXPECT_EQ(Volume(audio.GetSound("engine")), -437);

  // The new volume reaches sounds that are already loaded at once and is stored in g_Settings.
  audio.SetSoundVolume(0.0f);
  EXPECT_EQ(g_Settings.soundVolume, 0.0f);
  EXPECT_EQ(Volume(audio.GetSound("engine")), -7000);
  EXPECT_EQ(Volume(audio.GetSound("click")), -7000);

  audio.SetMusicVolume(0.75f);
  EXPECT_EQ(g_Settings.musicVolume, 0.75f);
  EXPECT_EQ(music.GetVolume(), 0.75f);
}

TEST_F(AudioTest, PlayingByNameRestartsOnceSoundsAndLetsLoopsRun) {
  TempDir::WriteFile("data/sounds/sounds.dat", "engine;engine.wav\n");
  g_Settings.soundVolume = 1.0f;
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  const CPSmartPtr<CNSound> engine = audio.GetSound("engine");

  audio.PlaySoundByName("engine", true);
  // In this test each mix of 1000 moves the position by 2000.
  RenderLevels(*m_loopback, 1000);
  // Asking a playing loop to play again does not restart it, so the position keeps counting.
  audio.PlaySoundByName("engine", true);
  EXPECT_EQ(Position(engine), 2000u);  // a playing loop goes on where it is
  RenderLevels(*m_loopback, 1000);
  EXPECT_EQ(Position(engine), 4000u);

  // A one-shot play restarts from 0 even while the sound is playing. After the long mix it has
  // ended instead of looping.
  audio.PlaySoundByName("engine", false);
  EXPECT_EQ(Position(engine), 0u);  // once: from the beginning
  EXPECT_TRUE(engine->IsPlaying());
  RenderLevels(*m_loopback, 25000);
  EXPECT_FALSE(engine->IsPlaying());  // and it does not loop
}

TEST_F(AudioTest, TheListenerTakesPositionAndOrientation) {
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  // The first argument is the position and the second the velocity. In orientation the first
  // vector becomes "top" and the second "front".
  audio.SetListenerPosition({1, 2, 3}, {0, 0, 1});
  audio.SetListenerOrientation({0, 0, 1}, {0, -1, 0});
  P3DListenerParams params;
  ASSERT_EQ(audio.GetDevice()->GetListener()->GetAllParameters(&params), kAudioOk);
  EXPECT_EQ(params.position, PVector3(1, 2, 3));
  EXPECT_EQ(params.velocity, PVector3(0, 0, 1));
  EXPECT_EQ(params.top, PVector3(0, 0, 1));
  EXPECT_EQ(params.front, PVector3(0, -1, 0));
}

// Init and shut-down many times leave no sound behind.
TEST_F(AudioTest, StartingAndStoppingLeavesNothingBehind) {
  TempDir::WriteFile("data/sounds/sounds.dat", "engine;engine.wav;3d\nclick;click.wav\n");
  const size_t before = GetLiveObjectCount();
  for (int i = 0; i < 20; ++i) {
    CNAudio audio;
    ASSERT_TRUE(audio.Init(nullptr));
    // Init with a two-entry table adds two live objects. ClearSoundTable frees them right away,
    // and destroying the manager frees them on the other iterations.
    EXPECT_EQ(GetLiveObjectCount(), before + 2);
    if (i % 2) {
      audio.ClearSoundTable();
      EXPECT_EQ(audio.GetSoundTableSize(), 0u);
      EXPECT_EQ(GetLiveObjectCount(), before);
    }
  }
  EXPECT_EQ(GetLiveObjectCount(), before);
}

}  // namespace
