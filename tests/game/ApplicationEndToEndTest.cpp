// Runs the real game program headless in a game directory of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(ApplicationEndToEnd, RunsMainUntilItEndsTheLoopAndWritesTheConfigurationBack) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua",
                     "local passes = 0\n"
                     "while true do\n"
                     "  while SetNextCommand(globalObject) do end\n"
                     "  passes = passes + 1\n"
                     "  if passes == 5 then KillAllTasks() end\n"
                     "  Update()\n"
                     "end\n");
  TempDir::WriteFile("config.cfg",
                     "startmenu = 0\r\n"
                     "screenWidth = 320\r\n"
                     "screenHeight=240\r\n"
                     "unknownKey = 5\r\n"
                     "+bloom\r\n"
                     "-weather\r\n"
                     "soundVolume = 0.25\r\n"
                     "frequency = 44100abc\r\n");
  const std::string actions = "fire;Fire;LCtrl;false\r\nnitro;Nitro;7;true\r\n";
  TempDir::WriteFile("Actions.cfg", actions);

  const std::string command = std::string("timeout 60 ") + MUDCRUSHER_PATH + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");

  const std::string config = TempDir::ReadFile("config.cfg");
  EXPECT_EQ(CountLines(config), 32) << config;
  for (const char* line : {"startmenu = 0\r\n", "screenWidth = 320\r\n", "screenHeight = 240\r\n",
                           "bloom = 1\r\n", "weather = 0\r\n", "soundVolume = 0.25\r\n",
                           "frequency = 44100\r\n", "fullScreen = 0\r\n"}) {
    EXPECT_NE(config.find(line), std::string::npos) << line << " missing from\n" << config;
  }
  EXPECT_EQ(config.find("unknownKey"), std::string::npos);
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), actions);
}

TEST(ApplicationEndToEnd, WithoutBindingsThereIsNoMainLoopButBothFilesAreWritten) {
  TempDir dir;
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  // Would never end: the loop must not run at all.
  TempDir::WriteFile("Data/Scripts/main.lua", "while true do Update() end\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");

  const std::string command = std::string("timeout 60 ") + MUDCRUSHER_PATH + " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");
  EXPECT_NE(TempDir::ReadFile("config.cfg").find("screenWidth = 320\r\n"), std::string::npos);
  // The bindings file is written empty when the input task never started.
  EXPECT_TRUE(std::filesystem::exists("Actions.cfg"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "");
}
