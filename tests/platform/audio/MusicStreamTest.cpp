#include "platform/audio/MusicStream.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "sounds/WaveWriter.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Streams play in real time on the null output: the tests wait for what a
// stream reports, and measure stillness against another stream that plays.
class MusicStreamTest : public ::testing::Test {
 protected:
  // A stereo 16-bit tone of the given length.
  std::string WriteTrack(const std::string& name, double seconds) {
    const uint32_t rate = 22050;
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> values(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      values[2 * i] = values[2 * i + 1] = 0.3f * std::sin(2.0f * 3.14159f * 330.0f * i / rate);
    }
    const std::string path = (m_dir.Path() / name).string();
    EXPECT_TRUE(WriteFileBytes(path, BuildPcmWave(2, rate, 16, EncodePcm(values, 16))));
    return path;
  }

  static bool WaitForCompletion(IMusicStream& stream) {
    EMusicEvent event{};
    return WaitUntil([&] { return stream.GetEvent(&event); }) && event == EMusicEvent::kComplete;
  }

  // Seconds from the start; -1 when the stream cannot say.
  static double Position(IMusicStream& stream) {
    double seconds = 0;
    return stream.GetPosition(&seconds) == kAudioOk ? seconds : -1;
  }

  static bool WaitUntilPlaying(IMusicStream& stream) {
    return WaitUntil([&] { return Position(stream) > 0; });
  }

  // Another stream playing a long track on the same output: its position is
  // the output's clock.
  std::unique_ptr<IMusicStream> StartOutputClock() {
    std::unique_ptr<IMusicStream> clock;
    EXPECT_EQ(CreateMusicStream(&clock), kAudioOk);
    EXPECT_EQ(clock->Open(WriteTrack("clock.wav", 2.0)), kAudioOk);
    EXPECT_EQ(clock->Run(), kAudioOk);
    return clock;
  }

  // Lets the output play `seconds`: the time in which a stream's own thread
  // services it several times over.
  void LetTheOutputPlay(double seconds) {
    const std::unique_ptr<IMusicStream> clock = StartOutputClock();
    ASSERT_TRUE(WaitUntil([&] { return Position(*clock) >= seconds; }));
  }

  TempDir m_dir;
};

TEST_F(MusicStreamTest, ATrackPlaysToItsEndAndCompletesOnce) {
  std::unique_ptr<IMusicStream> stream;
  ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
  ASSERT_EQ(stream->Open(WriteTrack("short.wav", 0.25)), kAudioOk);
  EMusicState state;
  ASSERT_EQ(stream->GetState(&state), kAudioOk);
  EXPECT_EQ(state, EMusicState::kStopped);

  ASSERT_EQ(stream->Run(), kAudioOk);
  ASSERT_TRUE(WaitForCompletion(*stream));
  double position = 0;
  ASSERT_EQ(stream->GetPosition(&position), kAudioOk);
  EXPECT_NEAR(position, 0.25, 0.01);
  // The stream stays running after its end, and completes only once.
  ASSERT_EQ(stream->GetState(&state), kAudioOk);
  EXPECT_EQ(state, EMusicState::kRunning);
  ASSERT_NO_FATAL_FAILURE(LetTheOutputPlay(0.05));
  EMusicEvent event;
  EXPECT_FALSE(stream->GetEvent(&event));

  // Back to the start, it plays and completes again.
  ASSERT_EQ(stream->Stop(), kAudioOk);
  ASSERT_EQ(stream->SetPosition(0), kAudioOk);
  ASSERT_EQ(stream->GetPosition(&position), kAudioOk);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(stream->Run(), kAudioOk);
  EXPECT_TRUE(WaitForCompletion(*stream));
}

TEST_F(MusicStreamTest, StopHaltsWhereTheTrackIs) {
  std::unique_ptr<IMusicStream> stream;
  ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
  ASSERT_EQ(stream->Open(WriteTrack("long.wav", 3.0)), kAudioOk);
  ASSERT_EQ(stream->Run(), kAudioOk);
  ASSERT_TRUE(WaitUntilPlaying(*stream));
  ASSERT_EQ(stream->Stop(), kAudioOk);
  const double halted = Position(*stream);
  EXPECT_GT(halted, 0.0);
  ASSERT_NO_FATAL_FAILURE(LetTheOutputPlay(0.1));
  EXPECT_EQ(Position(*stream), halted);
  EMusicEvent event;
  EXPECT_FALSE(stream->GetEvent(&event));
}

TEST_F(MusicStreamTest, APositionPastTheEndCompletesAtOnce) {
  std::unique_ptr<IMusicStream> stream;
  ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
  ASSERT_EQ(stream->Open(WriteTrack("track.wav", 1.0)), kAudioOk);
  ASSERT_EQ(stream->SetPosition(10.0), kAudioOk);
  const std::unique_ptr<IMusicStream> clock = StartOutputClock();
  ASSERT_EQ(stream->Run(), kAudioOk);
  EXPECT_TRUE(WaitForCompletion(*stream));
  // Played through from its start, the track would have taken its second.
  EXPECT_LT(Position(*clock), 0.5);
  EXPECT_EQ(stream->SetPosition(-1.0), kAudioErrInvalidParam);
}

TEST_F(MusicStreamTest, FilesThatCannotPlayFailToOpen) {
  const fs::path garbage = m_dir.Path() / "garbage.ogg";
  ASSERT_TRUE(WriteFileBytes(garbage.string(), std::vector<uint8_t>(300, 0x5A)));
  const struct {
    std::string path;
    AudioResult expected;
  } cases[] = {
      {(m_dir.Path() / "missing.ogg").string(), kAudioErrFileNotFound},
      {garbage.string(), kAudioErrCannotDecode},
  };
  for (const auto& c : cases) {
    std::unique_ptr<IMusicStream> stream;
    ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
    EXPECT_EQ(stream->Open(c.path), c.expected) << c.path;
    EXPECT_EQ(stream->Run(), kAudioErrInvalidCall) << c.path;
  }
}

TEST_F(MusicStreamTest, CallsNeedOneOpenTrack) {
  std::unique_ptr<IMusicStream> stream;
  ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
  EXPECT_EQ(stream->Run(), kAudioErrInvalidCall);
  EXPECT_EQ(stream->Stop(), kAudioErrInvalidCall);
  EXPECT_EQ(stream->SetPosition(0), kAudioErrInvalidCall);
  const std::string path = WriteTrack("track.wav", 0.1);
  ASSERT_EQ(stream->Open(path), kAudioOk);
  EXPECT_EQ(stream->Open(path), kAudioErrInvalidCall);
}

TEST_F(MusicStreamTest, VolumeIsInHundredthsOfADecibel) {
  std::unique_ptr<IMusicStream> stream;
  ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
  ASSERT_EQ(stream->Open(WriteTrack("track.wav", 0.1)), kAudioOk);
  ASSERT_EQ(stream->SetVolume(-437), kAudioOk);
  int32_t volume = 0;
  ASSERT_EQ(stream->GetVolume(&volume), kAudioOk);
  EXPECT_EQ(volume, -437);
  EXPECT_EQ(stream->SetVolume(1), kAudioErrInvalidParam);
  EXPECT_EQ(stream->SetVolume(kVolumeMin - 1), kAudioErrInvalidParam);
}

// The music task is never destroyed: its stream still plays when the process
// exits, and the exit must be clean.
TEST_F(MusicStreamTest, AStreamStillPlayingAtExitLetsTheProcessEndCleanly) {
  if (const char* track = std::getenv("MUD_MUSIC_EXIT_CHILD")) {
    std::unique_ptr<IMusicStream> stream;
    ASSERT_EQ(CreateMusicStream(&stream), kAudioOk);
    ASSERT_EQ(stream->Open(track), kAudioOk);
    ASSERT_EQ(stream->Run(), kAudioOk);
    ASSERT_TRUE(WaitUntilPlaying(*stream));
    stream.release();  // never destroyed, like the music task's
    fs::remove_all(m_dir.Path());
    std::exit(0);
  }
  const std::string variable = "MUD_MUSIC_EXIT_CHILD=" + WriteTrack("exit.wav", 5.0);
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry) {
    envp.push_back(*entry);
  }
  envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter =
      "--gtest_filter=MusicStreamTest.AStreamStillPlayingAtExitLetsTheProcessEndCleanly";
  char* argv[] = {self.data(), filter.data(), nullptr};
  for (int run = 0; run < 3; ++run) {
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

}  // namespace
