/*
 * Checks the static broadcasts of CPInterface over RecordingScreen instances, which join the
 * interface list when built and leave it when destroyed. Each broadcast visits the screens newest
 * first. A screen whose handler reports the event taken ends the broadcast, except for mouse
 * moves, which reach every screen after one script notice. Handlers and the script stage write
 * into one shared record, so their order can be checked as a single list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/PConfig.h"
#include "support/RecordingScreen.h"
#include "ui/PInterface.h"

namespace {

using Events = std::vector<std::string>;

class InterfaceBroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With 800 by 600, a mouse move at (200, 450) is sent to the scripts as 0.25, 0.75.
    g_Settings.screenWidth = 800;
    g_Settings.screenHeight = 600;
    // Take drains the record, so each test starts from an empty one.
    m_record.Take();
  }

  EventRecord m_record;
  // Declared after m_record so that the record it refers to is built first.
  ScriptStage m_stage{m_record};
};

TEST_F(InterfaceBroadcastTest, EveryBroadcastVisitsEveryScreenNewestFirst) {
  RecordingScreen a("a", m_record);
  RecordingScreen b("b", m_record);
  RecordingScreen c("c", m_record);
  struct Case {
    std::function<void()> broadcast;
    const char* operation;
  };
  // Each broadcast paired with the text every screen records for it.
  const Case cases[] = {
      {[] { CPInterface::MousePressAll(2, 10, 20); }, "OnMousePress 2 10 20"},
      {[] { CPInterface::MouseReleaseAll(1, 30, 40); }, "OnMouseRelease 1 30 40"},
      {[] { CPInterface::MenuUpAll(); }, "OnMenuUp"},
      {[] { CPInterface::MenuDownAll(); }, "OnMenuDown"},
      {[] { CPInterface::MenuLeftAll(); }, "OnMenuLeft"},
      {[] { CPInterface::MenuRightAll(); }, "OnMenuRight"},
      {[] { CPInterface::PressFocusedAll(); }, "PressFocused"},
      {[] { CPInterface::ReleaseFocusedAll(); }, "ReleaseFocused"},
      {[] { CPInterface::FocusNextAll(); }, "FocusNext"},
      {[] { CPInterface::FocusPrevAll(); }, "FocusPrev"},
  };
  for (const Case& c : cases) {
    c.broadcast();
    const std::string op = c.operation;
    // A fresh Take per case keeps one case's events out of the next case's expected list.
    EXPECT_EQ(m_record.Take(), (Events{"c:" + op, "b:" + op, "a:" + op}));
  }
}

// The screen that takes an event ends the broadcast: older screens under it
// hear nothing of it, but every screen hears every mouse move.
TEST_F(InterfaceBroadcastTest, TheScreenThatTakesAnEventEndsTheBroadcast) {
  RecordingScreen a("a", m_record);
  RecordingScreen b("b", m_record);
  RecordingScreen c("c", m_record);
  // Only c, being newer, hears the event before b takes it; a hears nothing.
  b.takes = true;
  CPInterface::MenuUpAll();
  EXPECT_EQ(m_record.Take(), (Events{"c:OnMenuUp", "b:OnMenuUp"}));
  CPInterface::MouseReleaseAll(0, 1, 2);
  EXPECT_EQ(m_record.Take(), (Events{"c:OnMouseRelease 0 1 2", "b:OnMouseRelease 0 1 2"}));
  c.takes = true;
  CPInterface::PressFocusedAll();
  EXPECT_EQ(m_record.Take(), Events{"c:PressFocused"});
  CPInterface::MouseMoveAll(8, 6);
  // The script notice comes first: 8/800 and 6/600 are both 0.01.
  EXPECT_EQ(m_record.Take(), (Events{"mouse_move 0.010000,0.010000", "c:OnMouseMove 8 6",
                                     "b:OnMouseMove 8 6", "a:OnMouseMove 8 6"}));
}

TEST_F(InterfaceBroadcastTest, MouseMoveTellsTheScriptsOnceInScreenFractions) {
  RecordingScreen a("a", m_record);
  RecordingScreen b("b", m_record);
  CPInterface::MouseMoveAll(200, 450);
  EXPECT_EQ(m_record.Take(), (Events{"mouse_move 0.250000,0.750000", "b:OnMouseMove 200 450",
                                     "a:OnMouseMove 200 450"}));
}

TEST_F(InterfaceBroadcastTest, MouseMoveWithoutScreensStillTellsTheScripts) {
  // The script notice needs no screen: 0/800 is 0 and 600/600 is 1.
  CPInterface::MouseMoveAll(0, 600);
  EXPECT_EQ(m_record.Take(), Events{"mouse_move 0.000000,1.000000"});
}

TEST_F(InterfaceBroadcastTest, ScreensLeaveTheListWhenDestroyed) {
  RecordingScreen a("a", m_record);
  {
    RecordingScreen b("b", m_record);
    EXPECT_EQ(CPInterface::GetInterfaceList().size(), 2u);
  }
  RecordingScreen c("c", m_record);
  // The list keeps creation order, while broadcasts walk it in reverse.
  EXPECT_EQ(CPInterface::GetInterfaceList(), (std::vector<CPInputScreen*>{&a, &c}));
  CPInterface::MenuUpAll();
  EXPECT_EQ(m_record.Take(), (Events{"c:OnMenuUp", "a:OnMenuUp"}));
}

// A screen destroyed by another screen's operation is not visited afterwards,
// and no screen is visited twice.
TEST_F(InterfaceBroadcastTest, ScreenDestroyedDuringABroadcastIsSkipped) {
  class Destroyer : public RecordingScreen {
   public:
    using RecordingScreen::RecordingScreen;
    bool OnMenuUp() override {
      // Destroys b while the broadcast is still inside c's handler.
      victim.reset();
      return RecordingScreen::OnMenuUp();
    }
    std::unique_ptr<RecordingScreen> victim;
  };
  RecordingScreen a("a", m_record);
  auto b = std::make_unique<RecordingScreen>("b", m_record);
  Destroyer c("c", m_record);
  // c now owns b, so b dies inside c's OnMenuUp, before the broadcast reaches it.
  c.victim = std::move(b);
  CPInterface::MenuUpAll();
  EXPECT_EQ(m_record.Take(), (Events{"c:OnMenuUp", "a:OnMenuUp"}));
}

}  // namespace
