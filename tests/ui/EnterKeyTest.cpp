// The Enter keys through the input task to a screen: the focused button
// takes its pressed look when the key goes down and is clicked when it comes
// up, as a mouse button is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Input/NInput.h"
#include "UiStage.h"
#include "support/FakeInputDevice.h"

namespace {

const std::string kScreen =
    "screen_a\n"
    "menu.tga, 256, 256\n"
    "off\n"
    "button\n"
    "play 100,100,100,20,0,64,100,20\n"
    "play_over 0,0,100,20,0,96,100,20\n"
    "play_down 0,0,100,20,0,128,100,20\n";

}  // namespace

TEST(EnterKey, TheFocusedButtonIsPressedOnTheWayDownAndClickedOnTheWayUp) {
  UiStage stage;
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
  auto device = std::make_unique<FakeInputDevice>();
  FakeInputDevice* keys = device.get();
  CNInput input(std::move(device));
  ASSERT_TRUE(input.Start());
  CPInterface& screen = stage.MakeScreen("menu", kScreen);
  screen.SilentActivate(450);
  CPInputScreen::FocusNextAll();
  CPButton* play = screen.FindButton("play");
  ASSERT_EQ(screen.GetHovered(), play);

  for (const uint8_t enter : {DIK_RETURN, DIK_NUMPADENTER}) {
    SCOPED_TRACE(int(enter));
    stage.Clear();
    keys->Press(enter);
    input.Update();
    EXPECT_EQ(play->GetState(), CPButton::kPressed);
    EXPECT_EQ(stage.Take("screen_a"), std::vector<std::string>{});
    // Held: nothing more.
    input.Update();
    EXPECT_EQ(play->GetState(), CPButton::kPressed);
    keys->Release(enter);
    input.Update();
    EXPECT_EQ(play->GetState(), CPButton::kMouseOver);
    EXPECT_EQ(stage.Take("screen_a"), std::vector<std::string>{"button play"});
  }
}
