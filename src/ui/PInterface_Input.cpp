// A screen's half of input routing: hover, presses and releases, menu keys
// and the keyboard focus.
#include <algorithm>

#include "engine/script/PScriptManager.h"
#include "ui/PInterface.h"

namespace {

void SendToOwnScript(const CPInterface& screen, const char* command) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToObject(screen.GetScript(), command, "");
  }
}

bool Usable(const CPWindow& element) {
  return element.IsEnabled() && element.IsVisible();
}

}  // namespace

// A hovered element still under the point keeps the hover for now; the
// topmost usable element under it takes it (without a mouse-out for the one
// it replaces) and gets its mouse-over at every step, not only on entry.
void CPInterface::Hover(float x, float y, bool keepWindows) {
  bool changed = false;
  if (m_hovered && !m_hovered->HitTest(x, y)) {
    changed = m_hovered->OnMouseOut(x, y);
    m_hovered = nullptr;
  }
  for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
    CPWindow& element = **it;
    if (!Usable(element) || !element.HitTest(x, y)) {
      continue;
    }
    m_hovered = &element;
    if (element.OnMouseOver(x, y)) {
      RebuildVertices();
      return;
    }
    if (!keepWindows) {
      m_hovered = nullptr;
    }
    break;
  }
  if (changed) {
    RebuildVertices();
  }
}

void CPInterface::OnMouseMove(float x, float y) {
  m_mouseX = x;
  m_mouseY = y;
  CPGameObject* cursor = m_cursor.Get();
  if (!m_screenActive || !cursor) {
    return;
  }
  cursor->SetPosition(PVector3(x, y, 0));
  cursor->UpdateTransform();
  Hover(x, y, true);
}

void CPInterface::FocusAt(float x, float y) {
  Hover(x, y, false);
}

// Presses reach only active screens: a screen nobody sees takes no clicks.
bool CPInterface::OnMousePress(int32_t button, float x, float y) {
  if (m_screenActive && m_hovered && m_hovered->OnPress(button, x, y)) {
    RebuildVertices();
  }
  return TakesInput();
}

bool CPInterface::OnMouseRelease(int32_t button, float x, float y) {
  if (m_screenActive && m_hovered && m_hovered->OnRelease(button, x, y)) {
    RebuildVertices();
  }
  return TakesInput();
}

bool CPInterface::SendMenuKey(const char* command) {
  if (m_screenActive) {
    SendToOwnScript(*this, command);
  }
  return TakesInput();
}

bool CPInterface::OnMenuUp() {
  return SendMenuKey("menu_up");
}

bool CPInterface::OnMenuDown() {
  return SendMenuKey("menu_down");
}

bool CPInterface::OnMenuLeft() {
  return SendMenuKey("menu_left");
}

bool CPInterface::OnMenuRight() {
  return SendMenuKey("menu_right");
}

bool CPInterface::PressFocused() {
  if (m_screenActive && IsOwnButton(m_hovered) &&
      m_hovered->OnPress(0, m_hovered->GetX() + 1, m_hovered->GetY() + 1)) {
    RebuildVertices();
  }
  return TakesInput();
}

bool CPInterface::ReleaseFocused() {
  if (m_screenActive && IsOwnButton(m_hovered) &&
      m_hovered->OnRelease(0, m_hovered->GetX() + 1, m_hovered->GetY() + 1)) {
    RebuildVertices();
  }
  return TakesInput();
}

bool CPInterface::FocusNext() {
  StepFocus(true);
  return TakesInput();
}

bool CPInterface::FocusPrev() {
  StepFocus(false);
  return TakesInput();
}

// From the hovered button the search wraps round and visits every button
// once; without one it runs from the first (last) button to the other end.
void CPInterface::StepFocus(bool forward) {
  const size_t count = m_buttons.size();
  if (!m_screenActive || count == 0) {
    return;
  }
  const auto hovered = std::find(m_buttons.begin(), m_buttons.end(), m_hovered);
  const bool fromHovered = m_hovered && hovered != m_buttons.end();
  const size_t start = fromHovered ? size_t(hovered - m_buttons.begin()) : 0;
  for (size_t step = 0; step < count; ++step) {
    size_t index;
    if (fromHovered) {
      index = forward ? (start + step + 1) % count : (start + count - step - 1) % count;
    } else {
      index = forward ? step : count - 1 - step;
    }
    const CPButton& button = *m_buttons[index];
    if (Usable(button)) {
      FocusAt(button.GetX() + 1, button.GetY() + 1);
      return;
    }
  }
}
