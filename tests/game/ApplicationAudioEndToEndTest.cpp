// Runs the real game program with a sound table and music: the audio manager
// reads the table at start-up, the script "main" starts a track with
// "PlayMusic", and the program still ends cleanly while the track plays.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "sounds/WaveWriter.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(ApplicationEndToEnd, LoadsTheSoundTableAndPlaysMusicFromMain) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "PlayMusic(\"missing.ogg\")\n"
                     "PlayMusic(\"track.wav\")\n"
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  passes = passes + 1\n"
                     "  if passes == 20 then KillAllTasks() end\n"
                     "  Update()\n"
                     "end\n");
  const std::vector<float> silence(22050 * 2, 0.0f);
  TempDir::WriteFile("Data/Music/track.wav", BuildPcmWave(2, 22050, 16, EncodePcm(silence, 16)));
  TempDir::WriteFile("Data/Sounds/engine.wav", BuildPcmWave(1, 22050, 16, EncodePcm(silence, 16)));
  TempDir::WriteFile("Data/Sounds/Sounds.dat", "engine;engine.wav;3d\ngone;gone.wav\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  TempDir::WriteFile("Actions.cfg", "");

  const std::string command = std::string("timeout 60 ") + BuiltProgram() + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");

  // Only what is missing is reported: the table's file (its one log line)
  // and the first track.
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_EQ(Count(log, "WAVE file not found: Data\\Sounds\\gone.wav"), 1u) << log;
  EXPECT_EQ(Count(log, "DXError if Sound\\NSound"), 0u) << log;
  EXPECT_EQ(Count(log, "DXError if Sound\\PMusic"), 1u) << log;
  EXPECT_EQ(Count(log, "AUDIOERR_FILENOTFOUND"), 1u) << log;
  EXPECT_EQ(Count(log, "DXError"), 1u) << log;
}
