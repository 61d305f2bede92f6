/*
 * Checks how the SDL-backed window turns SDL's queue into window messages, hands input to raw
 * listeners, reports a posted quit, sets up its drawing surface, position and icon, and refuses to
 * open when no display answers. The fixture opens a 320 by 200 window, records every dispatched
 * message in order and drains whatever creation queued, so each test sees only its own events.
 * PumpOne reports kDispatched for each message delivered, kNone when a pass delivered none, and
 * kQuit after PostQuit.
 */
#include "platform/AppWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ModalDialog.h"
#include "support/UnreachableDisplay.h"

namespace {

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.Create("Test", 320, 200, true));
    window.SetHandler([this](const WindowMessage& m) { messages.push_back(m); });
    // Drop whatever the window's creation queued.
    while (window.PumpOne() != PumpResult::kNone) {
    }
    // Draining may have sent messages to the handler, so the list is emptied after it.
    messages.clear();
  }

  void PushWindowEvent(Uint8 kind) {
    // Zeroed, then stamped with this window's ID so the window takes the event as its own.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.windowID = SDL_GetWindowID(window.GetSdlWindow());
    SDL_PushEvent(&e);
  }

  AppWindow window;
  std::vector<WindowMessage> messages;
};

}  // namespace

TEST_F(AppWindowTest, TranslatesWindowEventsOnePerPass) {
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  // Focus loss and focus gain map to kDeactivated and kActivated.
  const WindowMessageType expected[] = {WindowMessageType::kMinimised, WindowMessageType::kRestored,
                                        WindowMessageType::kDeactivated,
                                        WindowMessageType::kActivated, WindowMessageType::kClose};
  // The size check after each pump proves one message per pass: five events need five calls, and
  // the sixth call finds the queue empty.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(window.PumpOne(), PumpResult::kDispatched);
    ASSERT_EQ(messages.size(), i + 1);
    EXPECT_EQ(messages[i].type, expected[i]);
  }
  EXPECT_EQ(window.PumpOne(), PumpResult::kNone);
}

// The device draws into a back buffer of its own and copies only its colour
// into the window: a depth buffer of the window's would be memory unused.
TEST_F(AppWindowTest, ItsDrawingSurfaceHoldsColourAlone) {
  SDL_GLContext context = SDL_GL_CreateContext(window.GetSdlWindow());
  ASSERT_NE(context, nullptr) << SDL_GetError();
  // Start values differ from the expected ones, so a query that writes nothing fails the checks.
  GLint colour = GL_NONE;
  GLint depth = -1;
  // On the default framebuffer, a back colour buffer reports GL_FRAMEBUFFER_DEFAULT and an absent
  // depth buffer reports GL_NONE.
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colour);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth);
  // The answers are already held in locals, so the context can go before the checks.
  SDL_GL_DeleteContext(context);
  EXPECT_EQ(colour, GL_FRAMEBUFFER_DEFAULT);
  EXPECT_EQ(depth, GL_NONE);
}

TEST_F(AppWindowTest, OpensAtTheTopLeftCorner) {
  int x = -1, y = -1;
  SDL_GetWindowPosition(window.GetSdlWindow(), &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(WindowIcon, ATyreOnATransparentGround) {
  const std::vector<uint32_t> icon = DrawWindowIcon(kWindowIconSize);
  ASSERT_EQ(icon.size(), size_t(kWindowIconSize * kWindowIconSize));
  // Pixels are row-major with alpha in the top byte, which is read by shifting right 24.
  const auto at = [&icon](int x, int y) { return icon[size_t(y) * kWindowIconSize + x]; };
  for (int corner : {0, kWindowIconSize - 1}) {
    EXPECT_EQ(at(corner, corner) >> 24, 0u) << "transparent corner";
  }
  const int mid = kWindowIconSize / 2;
  EXPECT_EQ(at(mid, mid) >> 24, 0xFFu);
  EXPECT_EQ(at(mid, 1) >> 24, 0xFFu) << "the tyre reaches the edge";
  EXPECT_NE(at(mid, 1), at(mid, mid)) << "tread and hub differ";
}

TEST_F(AppWindowTest, TypedTextBecomesOneMessagePerCharacter) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, "A\xD0\xAF", sizeof(e.text.text));  // "AЯ"
  SDL_PushEvent(&e);
  // One text event becomes one message per code point, each needing its own pass: 'A' gives 65,
  // and the two bytes D0 AF give 0x042F.
  EXPECT_EQ(window.PumpOne(), PumpResult::kDispatched);
  EXPECT_EQ(window.PumpOne(), PumpResult::kDispatched);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, WindowMessageType::kCharacter);
  EXPECT_EQ(messages[0].codePoint, 65u);
  EXPECT_EQ(messages[1].codePoint, 0x042Fu);
}

TEST_F(AppWindowTest, InputEventsGoToRawListenersAndPostedQuitEndsPumping) {
  int rawEvents = 0;
  // The listener counts only key-downs, so any other event it is shown leaves rawEvents alone.
  window.AddRawEventListener([&](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
      ++rawEvents;
    }
  });
  for (int i = 0; i < 3; ++i) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    SDL_PushEvent(&e);
  }
  // All input events are taken in one pass; none counts as a window message.
  EXPECT_EQ(window.PumpOne(), PumpResult::kNone);
  EXPECT_EQ(rawEvents, 3);
  window.PostQuit();
  EXPECT_EQ(window.PumpOne(), PumpResult::kQuit);
  EXPECT_EQ(AppWindow::Instance(), &window);
}

// SDL falls back to its "offscreen" driver when the display does not answer:
// the game's window and its start dialog would then run unseen, waiting for
// a player who cannot see them. Both refuse instead, with the reason logged.
TEST(AppWindowWithoutDisplay, AWindowNobodyCanSeeIsRefused) {
  UnreachableDisplay hidden;
  std::string problem;
  // With the display unreachable, the reason given names SDL's offscreen fallback.
  EXPECT_FALSE(AppWindow::CanShowWindows(&problem));
  EXPECT_NE(problem.find("offscreen"), std::string::npos) << problem;
  AppWindow window;
  EXPECT_FALSE(window.Create("Unseen", 320, 200, true));
  EXPECT_FALSE(window.IsCreated());
  EXPECT_EQ(RunModalDialog("Unseen", 200, 120, [](ModalDialogFrame&) { return true; }),
            ModalDialogEnd::kFailed);
}

TEST(AppWindowWithoutDisplay, TheOffscreenDriverServesWhenAskedFor) {
  UnreachableDisplay hidden;
  // Asking for the offscreen driver by name turns the refusal into acceptance.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string problem;
  EXPECT_TRUE(AppWindow::CanShowWindows(&problem)) << problem;
  AppWindow window;
  EXPECT_TRUE(window.Create("Headless", 320, 200, true));
}
