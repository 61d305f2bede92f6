/*
 * Checks CShellWatch, which works only when its Update is called once a pass: it writes config.cfg
 * after g_Settings changed and Actions.cfg after an input binding changed, names a file it cannot
 * write just once, and takes a stop reason from a failed main script or a recorded game stop,
 * after which it is killed. The fixture resets the global settings around each test, clears any
 * recorded stop and starts the input on a fake device bound from Actions.cfg.
 */
#include "game/ShellWatch.h"

#include <gtest/gtest.h>

#include <memory>

#include "Input/NInput.h"
#include "engine/GameStop.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "support/FakeInputDevice.h"
#include "support/ScriptTestSupport.h"

namespace {

class ShellWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    // Takes any stop still recorded, so that no test starts with one.
    TakeGameStop();
    // Written before input.Start reads it; the first test expects this line rewritten with the new
    // key.
    TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
    ASSERT_TRUE(input.Start());
  }
  void TearDown() override { g_Settings = CPSettings(); }

  // The script "main" of `text`, started in the kernel.
  std::unique_ptr<CPLuaScript> Script(const std::string& text) {
    auto script = std::make_unique<CPLuaScript>();
    script->LoadText("main", text.data(), text.size());
    // The kernel keeps only the raw pointer, so each task must be removed before the returned
    // script is destroyed.
    kernel.AddTask(script.get());
    return script;
  }

  // Declared first, so it is built before and destroyed after every other member.
  TempDir dir;
  LogCapture log;
  CPConfig config;
  CNInput input{std::make_unique<FakeInputDevice>()};
  CPKernel kernel;
};

}  // namespace

TEST_F(ShellWatchTest, WritesEachSettingsFileInThePassAfterItChanged) {
  CShellWatch watch(config, &input, nullptr);
  watch.Update();
  EXPECT_FALSE(std::filesystem::exists("config.cfg")) << "nothing changed";

  g_Settings.soundVolume = 0.25f;
  watch.Update();
  EXPECT_NE(TempDir::ReadFile("config.cfg").find("soundVolume = 0.25\r\n"), std::string::npos);

  input.SetAction("Fire", "Space", false);
  watch.Update();
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;Space;false\r\n");

  // A file that cannot be written is named once, not in every pass.
  std::filesystem::remove("config.cfg");
  // A directory in its place makes the write fail; the bloom change gives the watch something to
  // write in each of the five passes, yet the log must hold one line and the game must go on.
  std::filesystem::create_directory("config.cfg");
  g_Settings.bloom = 0;
  log.Clear();
  for (int i = 0; i < 5; ++i) {
    watch.Update();
  }
  EXPECT_EQ(log.Text(), "Cannot write config.cfg: it is a directory\n");
  EXPECT_TRUE(watch.GetStopReason().empty());
}

TEST_F(ShellWatchTest, StopsTheGameWhenMainFailsOrAStopIsRecorded) {
  const struct {
    const char* name;
    const char* main;
    const char* recorded;
    const char* reason;  // "" when the game goes on
  } cases[] = {
      {"main runs", "while true do Update() end", "", ""},
      {"main fails", "Update() error('boom', 0)", "", "Script Error! main: boom"},
      {"main cannot compile", "while do", "", "Script Error! main: [string \"main\"]:1: "},
      {"a level is missing", "while true do Update() end", "Level \"x\": gone",
       "Level \"x\": gone"},
  };
  for (const auto& c : cases) {
    auto main = Script(c.main);
    CShellWatch watch(config, &input, main.get());
    kernel.AddTask(&watch);
    // An empty string records no stop.
    if (*c.recorded) {
      RecordGameStop(c.recorded);
    }
    // Three passes: the script's slice, then the watch.
    for (int pass = 0; pass < 3; ++pass) {
      main->Update();
      watch.Update();
    }
    // A prefix match, since a compile error goes on past the text given; an empty reason matches
    // any prefix, so the next line checks emptiness too.
    EXPECT_EQ(watch.GetStopReason().rfind(c.reason, 0), 0u)
        << c.name << ": " << watch.GetStopReason();
    EXPECT_EQ(watch.GetStopReason().empty(), std::string(c.reason).empty()) << c.name;
    // Every task is told to end.
    EXPECT_EQ(watch.IsKilled(), !std::string(c.reason).empty()) << c.name;
    kernel.RemoveTask(&watch);
    kernel.RemoveTask(main.get());
  }
}
