// Input routing through two screens, as the input task's broadcasts drive
// them: hover, presses and releases, menu keys, the keyboard focus and Enter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiStage.h"

namespace {

using Commands = std::vector<std::string>;

// Screen A: a plate under the first of three buttons; screen B, made later,
// one button over A's first.
const std::string kScreenA =
    "screen_a\n"
    "menu.tga, 256, 256\n"
    "off\n"
    "window\n"
    "plate 90,90,120,40,0,0,10,10\n"
    "button\n"
    "a1 100,100,100,20,0,64,100,20\n"
    "a1_over 0,0,100,20,0,96,100,20\n"
    "a1_down 0,0,100,20,0,128,100,20\n"
    "button\n"
    "a2 100,140,100,20,0,64,100,20\n"
    "a2_over 0,0,100,20,0,96,100,20\n"
    "a2_down 0,0,100,20,0,128,100,20\n"
    "button\n"
    "a3 100,180,100,20,0,64,100,20\n"
    "a3_over 0,0,100,20,0,96,100,20\n"
    "a3_down 0,0,100,20,0,128,100,20\n"
    "window\n"
    "cursor 0,0,16,16,240,0,16,16\n";
const std::string kScreenB =
    "screen_b\n"
    "menu.tga, 256, 256\n"
    "off\n"
    "button\n"
    "b1 100,100,100,20,0,64,100,20\n"
    "b1_over 0,0,100,20,0,96,100,20\n"
    "b1_down 0,0,100,20,0,128,100,20\n"
    "window\n"
    "cursor 0,0,16,16,240,0,16,16\n";

class InterfaceRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings.screenWidth = 640;
    g_Settings.screenHeight = 480;
    m_a = &m_stage.MakeScreen("a", kScreenA);
    m_b = &m_stage.MakeScreen("b", kScreenB);
    m_a->SilentActivate(450);
    m_b->SilentActivate(450);
    m_stage.Clear();
  }

  // What the group "interface" heard, and what each screen's script got.
  Commands Group() { return m_stage.Take("watcher"); }
  Commands ScriptA() { return m_stage.Take("screen_a"); }
  Commands ScriptB() { return m_stage.Take("screen_b"); }
  CPButton* A(int n) { return m_a->FindButton("a" + std::to_string(n)); }

  UiStage m_stage;
  CPInterface* m_a = nullptr;
  CPInterface* m_b = nullptr;
};

}  // namespace

TEST_F(InterfaceRoutingTest, OneMouseMoveReachesBothScreensNewestFirst) {
  CPInputScreen::MouseMoveAll(160, 105);
  EXPECT_EQ(Group(), (Commands{"mouse_move 0.250000,0.218750", "mouse_button_over b1",
                               "mouse_button_over a1"}));
  EXPECT_EQ(m_a->GetHovered(), A(1));
  EXPECT_EQ(m_b->GetHovered(), m_b->FindButton("b1"));
  EXPECT_EQ(A(1)->GetState(), CPButton::kMouseOver);
  // The cursor follows the mouse.
  EXPECT_EQ(m_a->GetCursor()->GetPosition(), PVector3(160, 105, 0));
  // The mesh shows the mouse-over look (its texture rows from 96), and so
  // does what the frame draws.
  EXPECT_FLOAT_EQ(m_a->GetMesh()->GetLocalVertices()[4].tv0, 96.0f / 256);
  EXPECT_FLOAT_EQ(m_a->GetMesh()->GetWorldVertices()[4].tv0, 96.0f / 256);

  // Over at every move inside, out once on leaving.
  CPInputScreen::MouseMoveAll(170, 105);
  CPInputScreen::MouseMoveAll(400, 405);
  CPInputScreen::MouseMoveAll(410, 405);
  EXPECT_EQ(Group(),
            (Commands{"mouse_move 0.265625,0.218750", "mouse_button_over b1",
                      "mouse_button_over a1", "mouse_move 0.625000,0.843750", "mouse_button_out b1",
                      "mouse_button_out a1", "mouse_move 0.640625,0.843750"}));
  EXPECT_EQ(A(1)->GetState(), CPButton::kNormal);
  EXPECT_FLOAT_EQ(m_a->GetMesh()->GetWorldVertices()[4].tv0, 64.0f / 256);
  EXPECT_EQ(m_a->GetHovered(), nullptr);
}

TEST_F(InterfaceRoutingTest, DisabledAndHiddenElementsAreSkipped) {
  m_b->Deactivate();
  Group();
  A(1)->SetEnabled(false);
  CPInputScreen::MouseMoveAll(150, 105);
  // The plate below the disabled button takes the mouse; a plain window stays
  // hovered while the mouse moves over it.
  EXPECT_EQ(Group(), (Commands{"mouse_move 0.234375,0.218750", "mouse_window_over plate"}));
  EXPECT_EQ(m_a->GetHovered(), m_a->FindElement("plate"));
  A(1)->SetEnabled(true);
  A(1)->SetVisible(false);
  CPInputScreen::MouseMoveAll(160, 105);
  EXPECT_EQ(m_a->GetHovered(), m_a->FindElement("plate"));
  A(1)->SetVisible(true);
  // The button found over the plate takes the hover; the plate, still under
  // the mouse, gets no mouse-out.
  CPInputScreen::MouseMoveAll(170, 105);
  EXPECT_EQ(Group(), (Commands{"mouse_move 0.250000,0.218750", "mouse_window_over plate",
                               "mouse_move 0.265625,0.218750", "mouse_button_over a1"}));
  EXPECT_EQ(m_a->GetHovered(), A(1));
}

TEST_F(InterfaceRoutingTest, AWindowFoundFirstTakesTheHoverFromAButton) {
  // B's button lies under a window drawn after it.
  const std::string layout =
      "screen_b\nmenu.tga,256,256\noff\n"
      "button\nb 100,100,100,20,0,64,100,20\nb_over 0,0,100,20,0,96,100,20\n"
      "b_down 0,0,100,20,0,128,100,20\n"
      "window\nlid 150,100,50,20,0,0,10,10,false\n"
      "window\ncursor 0,0,16,16,240,0,16,16\n";
  m_a->Deactivate();
  m_b->Deactivate();
  CPInterface& screen = m_stage.MakeScreen("c", layout);
  screen.SilentActivate(450);
  CPInputScreen::MouseMoveAll(160, 105);
  EXPECT_EQ(screen.GetHovered(), screen.FindButton("b"));
  screen.ShowElement("lid", true);
  m_stage.Clear();
  CPInputScreen::MouseMoveAll(170, 105);
  EXPECT_EQ(screen.GetHovered(), screen.FindElement("lid"));
  EXPECT_EQ(Group(), (Commands{"mouse_move 0.265625,0.218750", "mouse_window_over lid"}));
  EXPECT_EQ(screen.FindButton("b")->GetState(), CPButton::kMouseOver);
}

// Clicks: the hovered element of an active screen takes them; a screen that
// was deactivated takes none, even with its element under the mouse.
TEST_F(InterfaceRoutingTest, PressesReachOnlyActiveScreens) {
  CPInputScreen::MouseMoveAll(150, 105);
  m_b->Deactivate();
  m_stage.Clear();
  CPInputScreen::MousePressAll(0, 150, 110);
  EXPECT_EQ(A(1)->GetState(), CPButton::kPressed);
  EXPECT_EQ(m_b->FindButton("b1")->GetState(), CPButton::kMouseOver);
  EXPECT_FLOAT_EQ(m_a->GetMesh()->GetLocalVertices()[4].tv0, 128.0f / 256);
  CPInputScreen::MouseReleaseAll(0, 150, 110);
  EXPECT_EQ(ScriptA(), Commands{"button a1"});
  EXPECT_EQ(ScriptB(), Commands{});
  EXPECT_EQ(m_b->FindButton("b1")->GetState(), CPButton::kMouseOver);

  // A right-button press reaches the button, which ignores it.
  CPInputScreen::MousePressAll(1, 150, 110);
  EXPECT_EQ(A(1)->GetState(), CPButton::kMouseOver);
  CPInputScreen::MouseReleaseAll(1, 150, 110);
  EXPECT_EQ(ScriptA(), Commands{});

  // A release outside the pressed button is no click.
  CPInputScreen::MousePressAll(0, 150, 110);
  CPInputScreen::MouseReleaseAll(0, 500, 400);
  EXPECT_EQ(ScriptA(), Commands{});
  EXPECT_EQ(A(1)->GetState(), CPButton::kNormal);
}

TEST_F(InterfaceRoutingTest, MenuKeysGoToActiveScreensScripts) {
  m_b->Deactivate();
  m_stage.Clear();
  CPInputScreen::MenuUpAll();
  CPInputScreen::MenuDownAll();
  CPInputScreen::MenuLeftAll();
  CPInputScreen::MenuRightAll();
  EXPECT_EQ(ScriptA(), (Commands{"menu_up", "menu_down", "menu_left", "menu_right"}));
  EXPECT_EQ(ScriptB(), Commands{});
  // The keys move no focus by themselves.
  EXPECT_EQ(m_a->GetHovered(), nullptr);
}

TEST_F(InterfaceRoutingTest, FocusStepsWrapFromTheHoveredButton) {
  m_b->Deactivate();
  const struct {
    bool next;
    int expected;
  } steps[] = {
      {true, 1},  {true, 2},  {true, 3}, {true, 1},  // wraps from the last to the first
      {false, 3}, {false, 2},
  };
  for (const auto& step : steps) {
    step.next ? CPInputScreen::FocusNextAll() : CPInputScreen::FocusPrevAll();
    EXPECT_EQ(m_a->GetHovered(), A(step.expected)) << step.expected;
    EXPECT_EQ(A(step.expected)->GetState(), CPButton::kMouseOver);
  }
  m_stage.Clear();
  // A disabled or hidden button is passed over; the one left gets a
  // mouse-out.
  A(3)->SetEnabled(false);
  A(1)->SetVisible(false);
  CPInputScreen::FocusNextAll();
  EXPECT_EQ(m_a->GetHovered(), A(2));
  A(1)->SetVisible(true);
  CPInputScreen::FocusPrevAll();
  EXPECT_EQ(m_a->GetHovered(), A(1));
  EXPECT_EQ(Group(),
            (Commands{"mouse_button_over a2", "mouse_button_out a2", "mouse_button_over a1"}));

  // With every button unusable nothing changes.
  A(1)->SetEnabled(false);
  A(2)->SetEnabled(false);
  CPInputScreen::FocusNextAll();
  CPInputScreen::FocusPrevAll();
  EXPECT_EQ(m_a->GetHovered(), A(1));
  EXPECT_EQ(Group(), Commands{});
}

TEST_F(InterfaceRoutingTest, FocusWithoutAHoveredButtonStartsAtAnEnd) {
  m_b->Deactivate();
  CPInputScreen::FocusPrevAll();
  EXPECT_EQ(m_a->GetHovered(), A(3));
  // From a hovered plain window: the first usable button, no wrapping.
  A(1)->SetEnabled(false);
  CPInputScreen::MouseMoveAll(95, 95);
  EXPECT_EQ(m_a->GetHovered(), m_a->FindElement("plate"));
  CPInputScreen::FocusNextAll();
  EXPECT_EQ(m_a->GetHovered(), A(2));
  // Inactive screens do not step.
  m_a->Deactivate();
  CPInputScreen::FocusNextAll();
  EXPECT_EQ(m_a->GetHovered(), A(2));
}

TEST_F(InterfaceRoutingTest, EnterClicksTheFocusedButton) {
  m_b->Deactivate();
  CPInputScreen::FocusNextAll();
  CPInputScreen::FocusNextAll();
  m_stage.Clear();
  CPInputScreen::PressFocusedAll();
  EXPECT_EQ(A(2)->GetState(), CPButton::kPressed);
  CPInputScreen::ReleaseFocusedAll();
  EXPECT_EQ(A(2)->GetState(), CPButton::kMouseOver);
  EXPECT_EQ(ScriptA(), Commands{"button a2"});

  // On a plain window Enter does nothing.
  CPInputScreen::MouseMoveAll(95, 95);
  CPInputScreen::PressFocusedAll();
  CPInputScreen::ReleaseFocusedAll();
  EXPECT_EQ(ScriptA(), Commands{});
}

// A screen without a cursor keeps the mouse position but hovers nothing by
// the mouse; its buttons are reached by the focus steps.
TEST_F(InterfaceRoutingTest, ScreenWithoutACursor) {
  m_b->SelectCursor("none");
  CPInputScreen::MouseMoveAll(150, 105);
  EXPECT_EQ(m_b->GetHovered(), nullptr);
  EXPECT_EQ(m_b->GetMouseX(), 150);
  m_a->Deactivate();
  CPInputScreen::FocusNextAll();
  EXPECT_EQ(m_b->GetHovered(), m_b->FindButton("b1"));
  // Inactive screens keep the mouse position too.
  CPInputScreen::MouseMoveAll(20, 30);
  EXPECT_EQ(m_a->GetMouseX(), 20);
}

TEST_F(InterfaceRoutingTest, LockingAndDeselectingTheFocusedButton) {
  m_b->Deactivate();
  CPInputScreen::FocusNextAll();
  m_stage.Clear();
  EXPECT_TRUE(m_a->LockButton("a1"));
  EXPECT_FALSE(A(1)->IsEnabled());
  EXPECT_EQ(m_a->GetHovered(), nullptr);
  EXPECT_EQ(Group(), Commands{"mouse_button_out a1"});
  EXPECT_FALSE(m_a->LockButton("plate"));
  EXPECT_FALSE(m_a->LockButton("nonesuch"));
  // A locked button takes no focus until it is unlocked.
  CPInputScreen::FocusNextAll();
  EXPECT_EQ(m_a->GetHovered(), A(2));
  EXPECT_TRUE(m_a->UnlockButton("a1"));
  EXPECT_TRUE(A(1)->IsEnabled());
  // Locking a button that is not hovered leaves the hover.
  m_stage.Clear();
  m_a->LockButton("a3");
  EXPECT_EQ(m_a->GetHovered(), A(2));
  EXPECT_EQ(Group(), Commands{});

  m_a->DeselectCurrent();
  EXPECT_EQ(m_a->GetHovered(), nullptr);
  EXPECT_EQ(A(2)->GetState(), CPButton::kNormal);
  EXPECT_EQ(Group(), Commands{"mouse_button_out a2"});
}

// Two menus up at once, the newer over the older: the newer takes every
// click, menu key, Enter and focus step, the older none, until the newer goes.
// A newer screen without buttons (a panel, a message) takes nothing.
TEST_F(InterfaceRoutingTest, OnlyTheMenuOnTopTakesClicksAndKeys) {
  CPInterface& panel = m_stage.MakeScreen(
      "panel", "screen_p\nmenu.tga,256,256\noff\nwindow\nclock 0,0,640,480,0,0,10,10\n");
  panel.SilentActivate(450);
  CPInputScreen::MouseMoveAll(150, 105);
  m_stage.Clear();
  CPInputScreen::MousePressAll(0, 150, 105);
  CPInputScreen::MouseReleaseAll(0, 150, 105);
  CPInputScreen::MenuUpAll();
  CPInputScreen::FocusNextAll();
  CPInputScreen::PressFocusedAll();
  CPInputScreen::ReleaseFocusedAll();
  EXPECT_EQ(ScriptB(), (Commands{"button b1", "menu_up", "button b1"}));
  EXPECT_EQ(ScriptA(), Commands{});
  EXPECT_EQ(A(1)->GetState(), CPButton::kMouseOver);

  m_b->Deactivate();
  m_stage.Clear();
  CPInputScreen::MousePressAll(0, 150, 105);
  CPInputScreen::MouseReleaseAll(0, 150, 105);
  CPInputScreen::MenuDownAll();
  EXPECT_EQ(ScriptA(), (Commands{"button a1", "menu_down"}));
  EXPECT_EQ(ScriptB(), Commands{});
}
