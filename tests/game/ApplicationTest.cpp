/*
 * Checks how CPApplication turns window messages into kernel and global state. Each test gets a
 * kernel holding a global timer, then checks which kernel list holds the timer, the value of
 * g_AppActive, the frame time after a pause, and the characters that reach interface scripts.
 * Tests change g_Settings and g_AppActive, which are globals, so the fixture saves and restores
 * them.
 */
#include "game/PApplication.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "platform/AppWindow.h"
#include "support/FakeClock.h"
#include "support/ScriptTestSupport.h"

namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  // SetUp stores g_Settings and forces the game active, so each case starts from the same state.
  // TearDown puts both back so later tests do not inherit full-screen or paused state.
  void SetUp() override {
    g_AppActive = true;
    saved = g_Settings;
    timer.SetPriority(10);
    kernel.AddTask(&timer);
  }
  void TearDown() override {
    g_Settings = saved;
    g_AppActive = true;
  }

  // Compares by pointer. Running and suspended lists are checked separately, so a case fails if
  // the timer is in neither list or in both.
  bool Holds(const CPKernel::TaskList& list) const {
    return std::ranges::find(list, &timer) != list.end();
  }
  bool TimerRunning() const { return Holds(kernel.GetRunningTasks()); }
  bool TimerSuspended() const { return Holds(kernel.GetSuspendedTasks()); }

  CPSettings saved;
  FakeClock clock;
  // The timer outlives the kernel that lists it.
  CPGlobalTimer timer;
  CPKernel kernel;
  CPApplication application;
};

// One message and the state expected right after it.
struct MessageCase {
  int fullScreen;
  WindowMessageType type;
  bool timerRunning;
  bool active;
};

}  // namespace

TEST_F(ApplicationTest, WindowMessagesSuspendAndResumeTheGame) {
  // Cases run in order on one application, so each starts from the previous result. For example,
  // the windowed kActivated after kMinimised leaves the timer suspended.
  const MessageCase cases[] = {
      // Windowed: minimising pauses, restoring resumes; focus changes do nothing.
      {0, WindowMessageType::kMinimised, false, false},
      {0, WindowMessageType::kActivated, false, false},
      {0, WindowMessageType::kRestored, true, true},
      {0, WindowMessageType::kDeactivated, true, true},
      // Full screen: losing the focus pauses, any activation resumes.
      {1, WindowMessageType::kDeactivated, false, false},
      {1, WindowMessageType::kActivated, true, true},
      {1, WindowMessageType::kMinimised, false, false},
      {1, WindowMessageType::kRestored, true, true},
  };
  for (const auto& c : cases) {
    g_Settings.fullScreen = c.fullScreen;
    application.OnWindowMessage({c.type});
    EXPECT_EQ(TimerRunning(), c.timerRunning) << static_cast<int>(c.type);
    EXPECT_EQ(TimerSuspended(), !c.timerRunning) << static_cast<int>(c.type);
    EXPECT_EQ(g_AppActive, c.active) << static_cast<int>(c.type);
  }
}

// Worked trace: the 30 seconds pass while minimised, so the update after restoring measures only
// 0.02, not 30.02.
TEST_F(ApplicationTest, RestoringDoesNotCountTheMinimisedTime) {
  clock.AdvanceSeconds(1);
  timer.Update();
  application.OnWindowMessage({WindowMessageType::kMinimised});
  clock.AdvanceSeconds(30);
  application.OnWindowMessage({WindowMessageType::kRestored});
  clock.AdvanceSeconds(0.02);
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.02f);
}

TEST_F(ApplicationTest, CloseKillsEveryTask) {
  application.OnWindowMessage({WindowMessageType::kClose});
  EXPECT_TRUE(timer.IsKilled());
}

// 'A' arrives as key=65, and U+042F arrives as 223, its byte in code page 1251. Only the
// t_interface script receives keys.
TEST_F(ApplicationTest, TypedCharactersGoToTheInterfaceScriptsInCodePage1251) {
  TempDir dir;
  WriteList("ui t_interface interface\nother t_system\n");
  const char* recorder =
      "keys = ''\n"
      "while true do\n"
      "  while SetNextCommand(globalObject) do\n"
      "    keys = keys .. GetCurrentCommand(globalObject) .. '=' .. GetCurrentParams(globalObject) "
      ".. ' '\n"
      "  end\n"
      "  Update()\n"
      "end\n";
  WriteScript("ui", recorder);
  WriteScript("other", recorder);
  CPScriptManager scripts;
  ASSERT_TRUE(scripts.LoadList());
  kernel.AddTask(scripts.GetScript("ui"));
  kernel.AddTask(scripts.GetScript("other"));
  application.OnWindowMessage({WindowMessageType::kCharacter, 'A'});
  application.OnWindowMessage({WindowMessageType::kCharacter, 0x042F});  // Я
  application.OnWindowMessage({WindowMessageType::kCharacter, 0x00E9});  // é: no byte, not sent
  RunPasses(kernel, 1);
  EXPECT_EQ(Global(*scripts.GetScript("ui"), "keys"), "key=65 key=223 ");
  EXPECT_EQ(Global(*scripts.GetScript("other"), "keys"), "");
}
