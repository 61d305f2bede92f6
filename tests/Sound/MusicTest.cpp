/*
 * Checks CPMusic, the system task that streams one track from Data\Music. When a track played once
 * comes to its end, the task tells the script "main" with a "stop_music" command. SetUp writes a
 * 0.2 s and a 3 s track and starts "main", a script that loops on Update() so it has a command
 * queue. Tracks play in real time on their own, and ends are reported, loops restarted and
 * one-shot tracks dropped through the task's Update. UpdateUntil therefore calls Update between
 * its polls. TakeCommands empties the queue so each test sees only new commands.
 */
#include "Sound/PMusic.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "Sound/MusicScriptFunctions.h"
#include "Sound/NSound.h"
#include "SoundFixtures.h"
#include "engine/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace {

// The music task with a script "main" that takes commands, and short tracks
// under "Data\Music". Tracks play in real time on the null output.
class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTrack("data/music/short.wav", 0.2);
    WriteTrack("data/music/long.wav", 3.0);
    TempDir::WriteFile("data/scripts/list.dat", "main t_system\n");
    TempDir::WriteFile("data/scripts/main.lua", "while true do Update() end\n");
    // The music functions are registered before LoadList so that the scripts, and the Lua test at
    // the end, can call PlayMusic.
    m_scripts.AddFunctionTable(EScriptFunctionTable::kEngine, MusicScriptFunctions());
    ASSERT_TRUE(m_scripts.LoadList());
    m_main = m_scripts.GetScript("main");
    ASSERT_TRUE(m_main);
    ASSERT_TRUE(m_main->Start());
  }

  static void WriteTrack(const std::string& path, double seconds) {
    // Stereo 16-bit at 22050 frames per second: the 0.2 s track is 4410 frames.
    const auto frames = static_cast<uint32_t>(seconds * 22050);
    TempDir::WriteFile(path, BuildPcmWave(2, 22050, 16, ToneSamples(frames, 2, 22050, 16)));
  }

  // The commands queued to "main", oldest first.
  std::vector<CPScriptCommand> TakeCommands() {
    std::vector<CPScriptCommand> commands;
    // NextCommand moves on to the next queued command and returns false once the queue is empty.
    // Each command taken is gone for later calls.
    while (m_main->NextCommand()) {
      commands.push_back(*m_main->GetCurrentCommand());
    }
    return commands;
  }

  // Runs the task's update every few milliseconds until `done`.
  template <class Done>
  bool UpdateUntil(Done done) {
    return WaitUntil([&] {
      m_music.Update();
      return done();
    });
  }

  double StreamPosition() {
    // -1 is not a real position, so a failed read shows up in the result as well as in the EXPECT.
    double seconds = -1;
    EXPECT_EQ(m_music.GetStream()->GetPosition(&seconds), kAudioOk);
    return seconds;
  }

  TempDir m_dir;
  CPScriptManager m_scripts;
  CPSmartPtr<CPLuaScript> m_main;
  CPMusic m_music;
};

TEST_F(MusicTest, IsASystemTaskThatStartsWithNothingLoaded) {
  EXPECT_EQ(CPMusic::Instance(), &m_music);
  EXPECT_STREQ(m_music.GetClassName(), "CPMusic");
  EXPECT_EQ(m_music.GetTaskType(), TASK_SYSTEM);
  // The music task cannot be cloned; Clone returns null.
  EXPECT_FALSE(m_music.Clone());
  CPKernel kernel;
  m_music.SetPriority(12);
  // Adding the task to a kernel does not start it. Only Start does that.
  EXPECT_TRUE(kernel.AddTask(CPSmartPtr<CPTask>(&m_music)));
  EXPECT_FALSE(m_music.IsRunning());
  m_music.Update();
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(MusicTest, ATrackPlayedOnceReportsItsEndToMainOnce) {
  ASSERT_EQ(m_music.Play("short.wav", false), S_OK);
  ASSERT_TRUE(m_music.Start());
  EXPECT_TRUE(m_music.IsRunning());
  // Once the track ends it is unloaded, and exactly one "stop_music" carries its name. Ten more
  // updates must not send it again, and the name is still kept afterwards.
  ASSERT_TRUE(UpdateUntil([&] { return !m_music.IsLoaded(); }));
  const std::vector<CPScriptCommand> commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, "stop_music");
  EXPECT_EQ(commands[0].params, std::vector<std::string>{"short.wav"});
  EXPECT_EQ(m_music.GetTrackName(), "short.wav");
  for (int i = 0; i < 10; ++i) {
    m_music.Update();
  }
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(MusicTest, ALoopingTrackStartsAtTheNextUpdateAndStartsAgainAtItsEnd) {
  // Play leaves a looping track stopped, and the next Update starts it without any call to Start.
  ASSERT_EQ(m_music.Play("short.wav", true), S_OK);
  EMusicState state;
  ASSERT_EQ(m_music.GetStream()->GetState(&state), kAudioOk);
  EXPECT_EQ(state, EMusicState::kStopped);
  m_music.Update();
  ASSERT_EQ(m_music.GetStream()->GetState(&state), kAudioOk);
  EXPECT_EQ(state, EMusicState::kRunning);

  // Through three ends of the track: each time it goes back to its start.
  int restarts = 0;
  double last = 0;
  ASSERT_TRUE(UpdateUntil([&] {
    const double position = StreamPosition();
    // A position lower than the one before means the stream went back to its start.
    if (position < last) {
      ++restarts;
    }
    last = position;
    return restarts == 3;
  }));
  EXPECT_TRUE(m_music.IsLoaded());
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(MusicTest, ATrackPlayedOnceButNotStartedIsDroppedAtTheNextUpdate) {
  ASSERT_EQ(m_music.Play("long.wav", false), S_OK);
  // A one-shot track that was never started is dropped at the next Update and reported like a
  // track that ended.
  m_music.Update();
  EXPECT_FALSE(m_music.IsLoaded());
  const std::vector<CPScriptCommand> commands = TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].params, std::vector<std::string>{"long.wav"});
}

TEST_F(MusicTest, StopEndsTheTrackWithoutACommand) {
  ASSERT_EQ(m_music.Play("long.wav", false), S_OK);
  ASSERT_TRUE(m_music.Start());
  ASSERT_TRUE(WaitUntil([&] { return StreamPosition() > 0; }));
  // Stop unloads the track and rewinds the stream without killing the task. No "stop_music"
  // follows.
  m_music.Stop();
  EXPECT_FALSE(m_music.IsLoaded());
  EXPECT_FALSE(m_music.IsRunning());
  EXPECT_FALSE(m_music.IsKilled());
  EMusicState state;
  ASSERT_EQ(m_music.GetStream()->GetState(&state), kAudioOk);
  EXPECT_EQ(state, EMusicState::kStopped);
  EXPECT_EQ(StreamPosition(), 0.0);
  m_music.Update();
  EXPECT_TRUE(TakeCommands().empty());
}

// The kernel runs no task while the game is inactive; the track plays on.
TEST_F(MusicTest, TheTrackPlaysOnWithoutUpdates) {
  ASSERT_EQ(m_music.Play("long.wav", false), S_OK);
  ASSERT_TRUE(m_music.Start());
  EXPECT_TRUE(WaitUntil([&] { return StreamPosition() > 0.3; }));
}

TEST_F(MusicTest, TheVolumeFollowsTheCurveAndWaitsForTheTrack) {
  // With no track loaded there is no stream yet. The stored volume is applied when Play creates
  // one: 0.5 gives -437, and 0 gives -7000.
  m_music.SetVolume(0.5f);
  EXPECT_EQ(m_music.GetStream(), nullptr);
  ASSERT_EQ(m_music.Play("long.wav", true), S_OK);
  int32_t volume = 1;
  ASSERT_EQ(m_music.GetStream()->GetVolume(&volume), kAudioOk);
  EXPECT_EQ(volume, -437);
  m_music.SetVolume(0.0f);
  ASSERT_EQ(m_music.GetStream()->GetVolume(&volume), kAudioOk);
  EXPECT_EQ(volume, -7000);
}

TEST_F(MusicTest, ATrackThatCannotPlayIsReportedAndNeverEnds) {
  // 500 bytes of 'x' are not a playable file, and "..\..\outside.wav" leads out of Data\Music.
  // Each failing Play is logged and leaves nothing loaded. Start still succeeds, and Update sends
  // no command.
  TempDir::WriteFile("data/music/noise.ogg", std::string(500, 'x'));
  WriteTrack("outside.wav", 0.1);
  for (const char* name : {"missing.ogg", "noise.ogg", "..\\..\\outside.wav"}) {
    LogCapture log;
    EXPECT_TRUE(Failed(m_music.Play(name, false))) << name;
    EXPECT_TRUE(log.Contains("DXError if Sound\\PMusic on line")) << log.Text();
    EXPECT_FALSE(m_music.IsLoaded());
    EXPECT_TRUE(m_music.Start());
    m_music.Update();
    EXPECT_TRUE(TakeCommands().empty());
  }
}

TEST_F(MusicTest, PlayMusicFromAScriptLoopsTheTrack) {
  lua_State* L = m_main->GetState();
  ASSERT_NE(L, nullptr);
  lua_getglobal(L, "PlayMusic");
  lua_pushstring(L, "short.wav");
  // PlayMusic loads its argument as a looping track.
  ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
  EXPECT_TRUE(m_music.IsLoaded());
  EXPECT_TRUE(m_music.IsLooping());
  EXPECT_EQ(m_music.GetTrackName(), "short.wav");

  // Without a name it does nothing.
  lua_getglobal(L, "PlayMusic");
  // Called with no argument, PlayMusic leaves the current track as it is.
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_EQ(m_music.GetTrackName(), "short.wav");
}

}  // namespace
