// Hears a sound through OpenAL Soft's wave-file back end: a child process
// (this binary, with the driver chosen before OpenAL starts) plays a tone to
// the right of the listener, and the file it mixed to is read back here.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "Sound/NSound.h"
#include "Sound/NWaveFile.h"
#include "SoundFixtures.h"
#include "support/WaitUntil.h"

// The parent copies its environment for the child from this list.
extern char** environ;

namespace {

// Set only in the child's environment, so the child test can tell that it was spawned.
constexpr char kChildVariable[] = "MUD_WAVE_OUTPUT_CHILD";

TEST(WaveOutputChild, PlaysAToneToTheRight) {
  // In a normal run this test is skipped and runs only inside the process that WaveOutputTest
  // spawns.
  if (!std::getenv(kChildVariable)) {
    GTEST_SKIP() << "run by WaveOutputTest in a process of its own";
  }
  std::unique_ptr<IAudioDevice> device;
  // Default options, not loopback: the device mixes on its own through the driver picked by the
  // child's environment.
  ASSERT_EQ(CreateAudioDevice({}, &device), kAudioOk);
  CNSound::SetGlobalVolume(1.0f);
  // The child inherits the parent's working directory, where tone.wav was written.
  CNSound sound(device.get(), "tone.wav", 1);
  ASSERT_TRUE(sound.IsCreated());
  ASSERT_EQ(CNSound::SetPosition(&sound, {4, 0, 0}, {}), S_OK);
  ASSERT_EQ(sound.Play(0, kSoundPlayLooping), S_OK);
  // The mixer has written the tone for 0.4 s once the play cursor got there
  // (or went round the one-second loop).
  constexpr uint32_t kBytes = 22050 * 2 * 4 / 10;
  uint32_t cursor = 0, last = 0;
  AudioResult result = kAudioOk;
  EXPECT_TRUE(WaitUntil([&] {
    last = cursor;
    result = sound.GetBuffer()->GetCurrentPosition(&cursor);
    // The wait ends on a query error, on reaching 0.4 s, or on the cursor going backwards after
    // wrapping the loop.
    return result != kAudioOk || cursor >= kBytes || cursor < last;
  }));
  EXPECT_EQ(result, kAudioOk);
  ASSERT_EQ(sound.Stop(), S_OK);
}

TEST(WaveOutputTest, APlayedSoundReachesTheOutputFile) {
  TempDir dir;
  WriteTone("tone.wav", 22050);
  const std::string output = (dir.Path() / "mix.wav").string();
  TempDir::WriteFile("alsoft.conf",
                     "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\n"
                     "frequency=22050\nhrtf=false\n[wave]\nfile=" +
                         output + "\n");

  std::vector<std::string> environment = {std::string(kChildVariable) + "=1", "ALSOFT_DRIVERS=wave",
                                          "ALSOFT_CONF=" + (dir.Path() / "alsoft.conf").string()};
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    // rfind with position 0 tests for a prefix. The parent's own ALSOFT_ settings and child marker
    // are dropped so they cannot override the ones set above.
    if (variable.rfind("ALSOFT_", 0) != 0 && variable.rfind(kChildVariable, 0) != 0) {
      environment.push_back(variable);
    }
  }
  // envp points into the strings of environment, which must stay alive until posix_spawn has run.
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  // On Linux, /proc/self/exe runs this same test binary again.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=WaveOutputChild.PlaysAToneToTheRight";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A nonzero exit status means the child test failed or crashed.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string bytes = TempDir::ReadFile("mix.wav");
  MemoryWaveSource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  WaveLayout layout;
  std::string error;
  ASSERT_TRUE(ReadWaveLayout(source, layout, error)) << error;
  ASSERT_EQ(layout.format.channels, 2);
  ASSERT_EQ(layout.format.bitsPerSample, 16);
  // The data holds interleaved 16-bit samples, left then right.
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + layout.dataOffset);
  double left = 0, right = 0;
  for (size_t i = 0; i + 1 < layout.dataSize / 2; i += 2) {
    left += std::abs(samples[i]);
    right += std::abs(samples[i + 1]);
  }
  // dataSize / 4 is the number of stereo frames, so the right channel must average more than 1000
  // per frame.
  EXPECT_GT(right, 1000.0 * layout.dataSize / 4);  // clearly audible
  EXPECT_GT(right, 2 * left);
}

}  // namespace
