#include "platform/ModalDialog.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/input/InputScriptPlayer.h"

TEST(ModalDialog, RunsImGuiFramesHeadlessUntilTheContentEndsIt) {
  int frames = 0;
  bool clicked = false;
  const ModalDialogEnd end = RunModalDialog("Demo", 200, 120, [&](ModalDialogFrame& frame) {
    clicked |= ImGui::Button("Start Game");
    if (frames == 1) {
      frame.SetTitle("Options");
      frame.SetSize(300, 200);
    }
    EXPECT_FALSE(frame.CloseRequested());
    return ++frames < 3;
  });
  EXPECT_EQ(end, ModalDialogEnd::kEnded);
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(clicked);
}

namespace {

// Queues one key event for the dialog's next frame.
void PushKey(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

struct KeyStroke {
  SDL_Scancode scancode;
  Uint16 mod;
};

// Runs a dialog of three buttons, one key down or up per frame (both in one
// frame, as a quick tap between two frames comes, when `tap` is set), and answers
// which button was pressed first ("" for none) and whether a close was asked.
std::string PressWithKeys(const std::vector<KeyStroke>& keys, bool* closeRequested,
                          bool tap = false) {
  std::string pressed;
  int frame = 0;
  *closeRequested = false;
  RunModalDialog("Demo", 200, 120, [&](ModalDialogFrame& dialog) {
    for (const char* label : {"Start Game", "Options", "Exit"}) {
      if (DialogButton(label, 100) && pressed.empty()) {
        pressed = label;
      }
    }
    *closeRequested |= dialog.CloseRequested();
    const size_t key = size_t(frame / 2);
    if (key < keys.size() && tap && frame % 2 == 0) {
      PushKey(SDL_KEYDOWN, keys[key].scancode, keys[key].mod);
      PushKey(SDL_KEYUP, keys[key].scancode, keys[key].mod);
    } else if (key < keys.size() && !tap) {
      PushKey(frame % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, keys[key].scancode, keys[key].mod);
    }
    return ++frame < int(2 * keys.size()) + 4;
  });
  return pressed;
}

}  // namespace

TEST(ModalDialog, TheKeyboardMovesBetweenButtonsAndPressesThem) {
  const struct {
    const char* name;
    std::vector<KeyStroke> keys;
    const char* pressed;
    bool close;
  } cases[] = {
      // The first button has the focus when the dialog opens, as a default
      // button would.
      {"Return at once", {{SDL_SCANCODE_RETURN, 0}}, "Start Game", false},
      {"Tab, Return", {{SDL_SCANCODE_TAB, 0}, {SDL_SCANCODE_RETURN, 0}}, "Options", false},
      {"Tab twice, Return",
       {{SDL_SCANCODE_TAB, 0}, {SDL_SCANCODE_TAB, 0}, {SDL_SCANCODE_RETURN, 0}},
       "Exit",
       false},
      {"Tab three times, Shift+Tab, keypad Enter",
       {{SDL_SCANCODE_TAB, 0},
        {SDL_SCANCODE_TAB, 0},
        {SDL_SCANCODE_TAB, 0},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT},
        {SDL_SCANCODE_KP_ENTER, 0}},
       "Options",
       false},
      {"arrow down three times, Space",
       {{SDL_SCANCODE_DOWN, 0},
        {SDL_SCANCODE_DOWN, 0},
        {SDL_SCANCODE_DOWN, 0},
        {SDL_SCANCODE_SPACE, 0}},
       "Exit",
       false},
      {"Escape", {{SDL_SCANCODE_ESCAPE, 0}}, "", true},
  };
  for (const auto& c : cases) {
    for (const bool tap : {false, true}) {
      bool close = false;
      EXPECT_EQ(PressWithKeys(c.keys, &close, tap), c.pressed) << c.name << (tap ? ", taps" : "");
      EXPECT_EQ(close, c.close) << c.name << (tap ? ", taps" : "");
    }
  }
}

// A start page of three buttons whose "Options" opens a second page (retitled
// and resized) that Escape closes again, as the game's start dialog does.
// Each key goes down in one frame and up in the next. Answers every button
// pressed, in order, and whether the focused button showed its highlight in
// the last frame.
static std::vector<std::string> RunTwoPages(const std::vector<SDL_Scancode>& keys,
                                            bool* highlighted) {
  std::vector<std::string> pressed;
  bool options = false;
  int frame = 0;
  *highlighted = false;
  RunModalDialog("Demo", 200, 120, [&](ModalDialogFrame& dialog) {
    if (options) {
      if (dialog.CloseRequested() || DialogButton("OK", 100) || DialogButton("Cancel", 100)) {
        pressed.push_back("closed options");
        options = false;
        dialog.SetTitle("Demo");
        dialog.SetSize(200, 120);
      }
    } else {
      for (const char* label : {"Start Game", "Options", "Exit"}) {
        if (DialogButton(label, 100)) {
          pressed.push_back(label);
          if (std::string(label) == "Options") {
            options = true;
            dialog.SetTitle("Options");
            dialog.SetSize(300, 200);
          }
        }
        if (ImGui::IsItemFocused()) {
          *highlighted = !GImGui->NavDisableHighlight;
        }
      }
    }
    const size_t key = size_t(frame / 2);
    if (key < keys.size()) {
      PushKey(frame % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, keys[key]);
    }
    return ++frame < int(2 * keys.size()) + 4;
  });
  return pressed;
}

TEST(ModalDialog, ReturningFromASecondPageFocusesTheFirstButtonWithItsHighlight) {
  bool highlighted = false;
  EXPECT_EQ(RunTwoPages({}, &highlighted), std::vector<std::string>{});
  EXPECT_TRUE(highlighted) << "the focused button shows it when the dialog opens";

  const std::vector<std::string> pressed =
      RunTwoPages({SDL_SCANCODE_TAB, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN},
                  &highlighted);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Options", "closed options", "Start Game"}));
  EXPECT_TRUE(highlighted);
}

// An input script's clicks press a dialog's buttons where its pointer is,
// though SDL's own record of the mouse (and a window of the offscreen
// driver has none) never saw the pointer move.
TEST(ModalDialog, AnInputScriptsClickPressesTheButtonUnderItsPointer) {
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseInputScript(
      "dialog 3 move 150 70\ndialog 1 click left\n", [](const std::string&) { return -1; }, &lines,
      &errors));
  InputScriptPlayer player(std::move(lines), [](const std::string&) {});
  std::string pressed;
  int frames = 0;
  RunModalDialog("Demo", 200, 120, [&](ModalDialogFrame&) {
    for (const auto& [label, y] : {std::pair{"Start Game", 20.0f}, std::pair{"Options", 60.0f}}) {
      ImGui::SetCursorPos(ImVec2(100, y));
      if (ImGui::Button(label, ImVec2(80, 30))) {
        pressed = label;
      }
    }
    return pressed.empty() && ++frames < 20;
  });
  EXPECT_EQ(pressed, "Options");
}
