#include "ui/PInterface.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/PConfig.h"
#include "engine/PScriptManager.h"

namespace {

std::vector<CPInterface*>& Screens() {
  static std::vector<CPInterface*> screens;
  return screens;
}

// Newest first, over the screens that existed when the broadcast began. An
// operation may destroy screens: those not yet visited are skipped.
template <class Operation>
void ForEachScreen(Operation operation) {
  const std::vector<CPInterface*> visit = Screens();
  for (auto it = visit.rbegin(); it != visit.rend(); ++it) {
    const std::vector<CPInterface*>& live = Screens();
    if (std::find(live.begin(), live.end(), *it) != live.end()) {
      operation(**it);
    }
  }
}

}  // namespace

CPInterface::CPInterface() {
  Screens().push_back(this);
}

CPInterface::~CPInterface() {
  std::vector<CPInterface*>& screens = Screens();
  screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
}

const std::vector<CPInterface*>& CPInterface::GetInterfaceList() {
  return Screens();
}

void CPInterface::MouseMoveAll(float x, float y) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    char params[96];
    std::snprintf(params, sizeof(params), "%f,%f", x / static_cast<float>(g_Settings.screenWidth),
                  y / static_cast<float>(g_Settings.screenHeight));
    scripts->SendCommandToGroup("interface", "mouse_move", params);
  }
  ForEachScreen([&](CPInterface& screen) { screen.OnMouseMove(x, y); });
}

void CPInterface::MousePressAll(int32_t button, float x, float y) {
  ForEachScreen([&](CPInterface& screen) { screen.OnMousePress(button, x, y); });
}

void CPInterface::MouseReleaseAll(int32_t button, float x, float y) {
  ForEachScreen([&](CPInterface& screen) { screen.OnMouseRelease(button, x, y); });
}

void CPInterface::MenuUpAll() {
  ForEachScreen([](CPInterface& screen) { screen.OnMenuUp(); });
}

void CPInterface::MenuDownAll() {
  ForEachScreen([](CPInterface& screen) { screen.OnMenuDown(); });
}

void CPInterface::MenuLeftAll() {
  ForEachScreen([](CPInterface& screen) { screen.OnMenuLeft(); });
}

void CPInterface::MenuRightAll() {
  ForEachScreen([](CPInterface& screen) { screen.OnMenuRight(); });
}

void CPInterface::PressFocusedAll() {
  ForEachScreen([](CPInterface& screen) { screen.PressFocused(); });
}

void CPInterface::ReleaseFocusedAll() {
  ForEachScreen([](CPInterface& screen) { screen.ReleaseFocused(); });
}

void CPInterface::FocusNextAll() {
  ForEachScreen([](CPInterface& screen) { screen.FocusNext(); });
}

void CPInterface::FocusPrevAll() {
  ForEachScreen([](CPInterface& screen) { screen.FocusPrev(); });
}
