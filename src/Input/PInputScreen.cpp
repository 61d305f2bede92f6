/*
 * Keeps one process-wide list of screens in creation order and hands each broadcast to them newest
 * first through ForEachScreen. Construction appends a screen with a fresh sequence number and
 * destruction removes it, so a pass can skip screens destroyed while it runs.
 */
#include "Input/PInputScreen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/PConfig.h"
#include "engine/script/PScriptManager.h"

namespace {

std::vector<CPInputScreen*>& Screens() {
  // A function-local static, built at first use, so screens constructed during static
  // initialisation still find the list.
  static std::vector<CPInputScreen*> screens;
  return screens;
}

// Counts up from 0 and is never reset, so the first screen gets 1.
uint64_t g_lastScreenSequence = 0;

}  // namespace

// Newest first, over the screens that existed when the broadcast began. An
// operation may destroy screens (and make new ones, perhaps at a freed
// address): a visited entry must still be listed with its own sequence.
template <class Operation>
void CPInputScreen::ForEachScreen(Operation operation) {
  // A copy of the list, with each screen's sequence. The live list may change while operations
  // run, so walking it directly could skip or repeat entries.
  std::vector<std::pair<CPInputScreen*, uint64_t>> visit;
  for (CPInputScreen* screen : Screens()) {
    visit.emplace_back(screen, screen->m_sequence);
  }
  for (auto it = visit.rbegin(); it != visit.rend(); ++it) {
    const std::vector<CPInputScreen*>& live = Screens();
    // Skips an entry that is no longer listed, or that is listed again with another sequence
    // because a new screen took a freed address.
    if (std::find(live.begin(), live.end(), it->first) != live.end() &&
        it->first->m_sequence == it->second && operation(*it->first)) {
      return;
    }
  }
}

CPInputScreen::CPInputScreen() : m_sequence(++g_lastScreenSequence) {
  Screens().push_back(this);
}

CPInputScreen::~CPInputScreen() {
  std::vector<CPInputScreen*>& screens = Screens();
  // Erase-remove drops every entry for this screen, so no later broadcast can reach it.
  screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
}

const std::vector<CPInputScreen*>& CPInputScreen::GetInterfaceList() {
  return Screens();
}

void CPInputScreen::MouseMoveAll(float x, float y) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    char params[96];
    // Divides by the window size: x 400 on a width of 800 becomes "0.500000".
    std::snprintf(params, sizeof(params), "%f,%f", x / static_cast<float>(g_Settings.screenWidth),
                  y / static_cast<float>(g_Settings.screenHeight));
    scripts->SendCommandToGroup("interface", "mouse_move", params);
  }
  // Answers false, so the move reaches every screen.
  ForEachScreen([&](CPInputScreen& screen) {
    screen.OnMouseMove(x, y);
    return false;
  });
}

void CPInputScreen::MousePressAll(int32_t button, float x, float y) {
  ForEachScreen([&](CPInputScreen& screen) { return screen.OnMousePress(button, x, y); });
}

void CPInputScreen::MouseReleaseAll(int32_t button, float x, float y) {
  ForEachScreen([&](CPInputScreen& screen) { return screen.OnMouseRelease(button, x, y); });
}

void CPInputScreen::MenuUpAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.OnMenuUp(); });
}

void CPInputScreen::MenuDownAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.OnMenuDown(); });
}

void CPInputScreen::MenuLeftAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.OnMenuLeft(); });
}

void CPInputScreen::MenuRightAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.OnMenuRight(); });
}

void CPInputScreen::PressFocusedAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.PressFocused(); });
}

void CPInputScreen::ReleaseFocusedAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.ReleaseFocused(); });
}

void CPInputScreen::FocusNextAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.FocusNext(); });
}

void CPInputScreen::FocusPrevAll() {
  ForEachScreen([](CPInputScreen& screen) { return screen.FocusPrev(); });
}
