// Windows, buttons and edit boxes on their own: hit tests, looks, the
// commands they send, and typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiStage.h"

namespace {

using Commands = std::vector<std::string>;

// Screen "screen_a" on a 256 by 256 texture. Window "ok" sits at 10,20 with a size of 100 by 50.
// Button "play" sits at 200,100 with a 60 by 20 normal look; its over and pressed looks are 80 by
// 40 and 30 by 10. Edit box "name" uses font "small", holds at most 3 characters and starts as
// "abc".
const std::string kWindowLayout =
    "screen_a\n"
    "menu.tga, 256, 256\n"
    "off\n"
    "window\n"
    "ok 10,20,100,50,0,0,100,50\n"
    "button\n"
    "play 200,100,60,20,0,64,60,20\n"
    "play_over 0,0,80,40,0,96,80,40\n"
    "play_down 0,0,30,10,0,160,30,10\n"
    "textedit\n"
    "name 10,200,small,3,abc\n";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clear comes after the lookups, so the commands each test takes are only those its own calls
    // send.
    m_screen = &m_stage.MakeScreen("menu", kWindowLayout);
    m_window = m_screen->FindElement("ok");
    m_button = m_screen->FindButton("play");
    ASSERT_TRUE(m_window && m_button);
    m_stage.Clear();
  }

  UiStage m_stage;
  CPInterface* m_screen = nullptr;
  CPWindow* m_window = nullptr;
  CPButton* m_button = nullptr;
};

}  // namespace

// The window covers 10 to 110 on x and 20 to 70 on y, shifted by half a pixel: the closed range is
// [9.5, 109.5] by [19.5, 69.5]. So 9.5 and 109.5 hit, while 9.4 and 109.6 miss.
TEST_F(WindowTest, HitTestIsTheClosedRectangleOnThePixelGrid) {
  const struct {
    float x, y;
    bool hit;
  } cases[] = {
      {9.5f, 19.5f, true}, {109.5f, 69.5f, true}, {109.6f, 40, false},
      {9.4f, 40, false},   {50, 19.4f, false},    {50, 69.6f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_window->HitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
  }
}

TEST_F(WindowTest, WindowCommands) {
  // Over and out only report to "watcher" and return false; a window has no look to change.
  EXPECT_FALSE(m_window->OnMouseOver(12, 30));
  EXPECT_FALSE(m_window->OnMouseOut(12, 30));
  EXPECT_EQ(m_stage.Take("watcher"), (Commands{"mouse_window_over ok", "mouse_window_out ok"}));

  // Any mouse button released over it is a click, with the point.
  EXPECT_FALSE(m_window->OnPress(0, 12, 30));
  EXPECT_FALSE(m_window->OnRelease(0, 12, 30));
  EXPECT_FALSE(m_window->OnRelease(1, 12, 30));
  // 200 lies past the right edge at 109.5, so this release sends nothing. Only two "window"
  // commands arrive, and the press sent none.
  EXPECT_FALSE(m_window->OnRelease(0, 200, 30));
  EXPECT_EQ(m_stage.Take("screen_a"),
            (Commands{"window ok,12.000000,30.000000", "window ok,12.000000,30.000000"}));
  EXPECT_EQ(m_stage.Take("watcher"), Commands{});
}

TEST_F(WindowTest, ButtonLooksAndCommands) {
  EXPECT_EQ(m_button->GetState(), CPButton::kNormal);
  // Right and middle buttons change nothing and report no change.
  for (int mouseButton : {1, 2}) {
    EXPECT_FALSE(m_button->OnPress(mouseButton, 210, 110));
    EXPECT_FALSE(m_button->OnRelease(mouseButton, 210, 110));
    EXPECT_EQ(m_button->GetState(), CPButton::kNormal);
  }
  EXPECT_TRUE(m_button->OnMouseOver(210, 110));
  // Each mouse-over sends a command, even when the button is already over.
  EXPECT_TRUE(m_button->OnMouseOver(211, 110));
  EXPECT_EQ(m_button->GetState(), CPButton::kMouseOver);
  EXPECT_TRUE(m_button->OnPress(0, 210, 110));
  EXPECT_EQ(m_button->GetState(), CPButton::kPressed);
  EXPECT_TRUE(m_button->OnRelease(0, 210, 110));
  EXPECT_EQ(m_button->GetState(), CPButton::kMouseOver);
  EXPECT_TRUE(m_button->OnPress(0, 210, 110));
  // A release away from the button goes back to normal and sends no click, so "screen_a" gets
  // exactly one "button play".
  EXPECT_TRUE(m_button->OnRelease(0, 10, 10));
  EXPECT_EQ(m_button->GetState(), CPButton::kNormal);
  EXPECT_TRUE(m_button->OnMouseOut(0, 0));
  EXPECT_EQ(m_stage.Take("watcher"), (Commands{"mouse_button_over play", "mouse_button_over play",
                                               "mouse_button_out play"}));
  EXPECT_EQ(m_stage.Take("screen_a"), Commands{"button play"});

  // Each look draws its own quad.
  const float widths[] = {60, 80, 30};
  for (int state = 0; state < 3; ++state) {
    if (state == 1) {
      m_button->OnMouseOver(210, 110);
    } else if (state == 2) {
      m_button->OnPress(0, 210, 110);
    }
    // Vertex 1's x is the width of the current look: 60, 80 and 30.
    EXPECT_EQ(m_button->GetVertices()[1].x, widths[state]) << state;
  }
  // Hiding and disabling bring back the normal look.
  m_button->SetVisible(false);
  EXPECT_EQ(m_button->GetState(), CPButton::kNormal);
  m_button->SetVisible(true);
  m_button->OnMouseOver(210, 110);
  m_button->SetEnabled(false);
  EXPECT_EQ(m_button->GetState(), CPButton::kNormal);
  EXPECT_FALSE(m_button->IsEnabled());
}

// Whatever the look, a button is hit within its normal look's quad, at the
// place it is drawn, also after it was moved.
TEST_F(WindowTest, ButtonsAreHitWhereTheyAreDrawn) {
  for (int state = 0; state < 3; ++state) {
    if (state == 1) {
      m_button->OnMouseOver(210, 110);
    } else if (state == 2) {
      m_button->OnPress(0, 210, 110);
    }
    // Each case uses the normal quad, 200 to 260 by 100 to 120, even while the 80 by 40 or 30 by
    // 10 look is drawn.
    EXPECT_TRUE(m_button->HitTest(259.5f, 119.5f)) << state;
    EXPECT_FALSE(m_button->HitTest(270, 110)) << state;
    EXPECT_FALSE(m_button->HitTest(210, 125)) << state;
  }
  m_button->SetPosition(400, 300);
  // The screen mesh is rebuilt only on request. Vertex 4 is the first after the window's quad, and
  // it shows the new place.
  m_screen->RebuildVertices();
  const CPVertex& drawn = m_screen->GetMesh()->GetLocalVertices()[4];
  EXPECT_EQ(drawn.x, 400);
  EXPECT_EQ(drawn.y, 300);
  EXPECT_TRUE(m_button->HitTest(410, 310));
  EXPECT_FALSE(m_button->HitTest(210, 110));
  // The button is still pressed from the loop, so releasing at its new place clicks it.
  EXPECT_TRUE(m_button->OnRelease(0, 410, 310));
  EXPECT_EQ(m_stage.Take("screen_a"), Commands{"button play"});
}

TEST_F(WindowTest, SetupAndQuadSize) {
  CPWindow window(m_screen);
  window.SetVisible(false);
  // The arguments are a 64 by 32 texture, position 3,4, a 10 by 20 quad and a texture rectangle at
  // 16,8 of 32 by 16. The far corner's tu0 is (16+32)/64 = 0.75 and its tv0 is (8+16)/32 = 0.75.
  window.Setup("w", 64, 32, 3, 4, 10, 20, 16, 8, 32, 16);
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(window.GetX(), 3);
  EXPECT_EQ(window.GetVertices()[2].x, 10);
  EXPECT_EQ(window.GetVertices()[2].y, 20);
  EXPECT_FLOAT_EQ(window.GetVertices()[2].tu0, 0.75f);
  EXPECT_FLOAT_EQ(window.GetVertices()[2].tv0, 0.75f);
  // Only the quad's size changes; the texture coordinates stay.
  window.SetQuadSize(5, 6);
  EXPECT_EQ(window.GetVertices()[2].x, 5);
  EXPECT_EQ(window.GetVertices()[3].y, 6);
  EXPECT_FLOAT_EQ(window.GetVertices()[2].tu0, 0.75f);
  EXPECT_STREQ(window.GetClassName(), "CPWindow");
  EXPECT_STREQ(m_button->GetClassName(), "CPButton");
}

// Typed keys: letters and digits of code page 1251 and blanks up to the
// maximum length, backspace; everything else is ignored and not redrawn.
TEST_F(WindowTest, EditBoxKeys) {
  CPEditBox* box = m_screen->FindEditBox("name");
  ASSERT_TRUE(box);
  // The text's mesh holds 4 vertices per drawn quad: one per character plus one for the caret.
  auto& mesh = *dynamic_cast<CPRenderObject*>(box->GetTextObject()->GetRenderObject());
  const struct {
    const char* before;
    uint8_t key;
    const char* after;
    size_t drawnCharacters;  // 0: not redrawn
  } cases[] = {
      {"abc", 'd', "abc", 0},  {"abc", ' ', "abc", 0},  {"abc", 8, "ab", 3},
      {"ab", ' ', "ab ", 4},   {"a", 'Z', "aZ", 3},     {"a", '7', "a7", 3},
      {"a", 0xC0, "a\xC0", 3}, {"a", 0xB8, "a\xB8", 3}, {"a", 0x98, "a", 0},
      {"a", 0x88, "a", 0},     {"a", 0xB9, "a", 0},     {"a", '_', "a", 0},
      {"a", 13, "a", 0},       {"a", 27, "a", 0},       {"", 8, "", 1},
      {"a", 0xA0, "a", 0},
  };
  for (const auto& c : cases) {
    box->SetText(c.before);
    // Drawing an empty text first leaves the mesh without quads, so a count of 0 afterwards means
    // ProcessKey did not redraw.
    m_stage.Fonts().DrawText(box->GetTextObject(), 0, 0, "small", "");
    box->ProcessKey(c.key);
    EXPECT_EQ(box->GetText(), c.after) << c.before << " + " << int(c.key);
    EXPECT_EQ(mesh.GetLocalVertices().size(), c.drawnCharacters * 4)
        << c.before << " + " << int(c.key);
  }
  // The caret follows the text: "ab_".
  box->SetText("ab");
  // Quads for "a", "b" and the caret: 3 quads of 4 vertices.
  ASSERT_EQ(mesh.GetLocalVertices().size(), 12u);
  EXPECT_FLOAT_EQ(mesh.GetLocalVertices()[8].x, 10.5f + 16);

  // Set texts are cut to the maximum; an initial text keeps its length.
  box->SetText("abcdef");
  EXPECT_EQ(box->GetText(), "abc");
  CPGameObject object("text");
  object.SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(&object));
  // A maximum of 2 with the 4-character initial text "long". Typing is refused while the text is
  // over the maximum, but backspace still works.
  CPEditBox longer(&object, "small", 0, 0, 2, "long");
  EXPECT_EQ(longer.GetText(), "long");
  longer.ProcessKey('x');
  EXPECT_EQ(longer.GetText(), "long");
  longer.ProcessKey(8);
  EXPECT_EQ(longer.GetText(), "lon");
}
