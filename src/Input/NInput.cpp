#include "Input/NInput.h"

#include <algorithm>
#include <cstring>

#include "Input/KeyNames.h"
#include "Input/PInputScreen.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "engine/script/PScriptManager.h"

CNInput* CNInput::s_instance = nullptr;

namespace {

const char* const kSource = "Input\\NInput";

// Keys that talk to the menus whatever they are bound to.
struct SpecialKey {
  uint8_t code;
  const char* word;  // "standart_action" word, null for none
  void (*press)();   // broadcast after the press command, may be null
  void (*release)();
};

constexpr SpecialKey kSpecialKeys[] = {
    {DIK_ESCAPE, "escape", nullptr, nullptr},
    {DIK_BACK, "backspace", nullptr, nullptr},
    {DIK_RETURN, "enter", &CPInputScreen::PressFocusedAll, &CPInputScreen::ReleaseFocusedAll},
    {DIK_NUMPADENTER, "enter", &CPInputScreen::PressFocusedAll, &CPInputScreen::ReleaseFocusedAll},
    {DIK_LEFT, "left", &CPInputScreen::MenuLeftAll, nullptr},
    {DIK_NUMPAD4, "left", &CPInputScreen::MenuLeftAll, nullptr},
    {DIK_RIGHT, "right", &CPInputScreen::MenuRightAll, nullptr},
    {DIK_NUMPAD6, "right", &CPInputScreen::MenuRightAll, nullptr},
    // The screens' scripts expect Up as "menu_down" and Down as "menu_up".
    {DIK_UP, nullptr, &CPInputScreen::MenuDownAll, nullptr},
    {DIK_NUMPAD8, nullptr, &CPInputScreen::MenuDownAll, nullptr},
    {DIK_DOWN, nullptr, &CPInputScreen::MenuUpAll, nullptr},
    {DIK_NUMPAD2, nullptr, &CPInputScreen::MenuUpAll, nullptr},
};

const SpecialKey* FindSpecialKey(int code) {
  for (const SpecialKey& key : kSpecialKeys) {
    if (key.code == code) {
      return &key;
    }
  }
  return nullptr;
}

void SendToGroup(const char* group, const char* command, const std::string& params) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup(group, command, params);
  }
}

void SendAction(const std::string& params) {
  SendToGroup("action_listener", "key_action", params);
}

bool IsDown(uint8_t state) {
  return (state & kKeyDownBit) != 0;
}

// One cursor axis: moves by delta, stays within 0..size-1.
float MoveCursor(float position, float delta, int32_t size) {
  if (delta > 0.0f) {
    return std::min(position + delta, static_cast<float>(size - 1));
  }
  return position + delta > 0.0f ? position + delta : 0.0f;
}

}  // namespace

CNInput::CNInput() : CNInput(CreateSdlInputDevice()) {}

CNInput::CNInput(std::unique_ptr<IInputDevice> device) : m_device(std::move(device)) {
  s_instance = this;
  m_actionMap.reserve(100);
}

CNInput::~CNInput() {
  ReleaseDevices();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool CNInput::Start() {
  if (Failed(LoadActions(kActionsFile)) && !m_lastLoadRefused) {
    CPLog::Instance().Write(0, "%s cannot be read: the input does not start\n", kActionsFile);
    return false;
  }
  if (!HasKeyBinding()) {
    UseDemoBindings();
  }
  InputDeviceError error;
  if (!m_device->Open(error)) {
    ReportPlatformError(kSource, __LINE__, error.name.c_str(), error.description.c_str());
    return false;
  }
  return CPTask::Start();
}

HRESULT CNInput::Reacquire() {
  m_device->SetActive(g_AppActive);
  return S_OK;
}

void CNInput::ReleaseDevices() {
  m_device->Close();
}

void CNInput::GetCursorPos(int* x, int* y) const {
  *x = static_cast<int>(m_cursorX);
  *y = static_cast<int>(m_cursorY);
}

void CNInput::Update() {
  Reacquire();
  m_device->Poll(m_snapshot);
  UpdateMouse(m_snapshot);
  UpdateKeyboard(m_snapshot);
}

void CNInput::UpdateMouse(const InputSnapshot& snapshot) {
  // An unreadable mouse neither moves nor clicks: the buttons keep their last
  // reading, so no edge appears.
  int32_t moveX = 0;
  int32_t moveY = 0;
  int32_t wheel = 0;
  if (snapshot.mouseRead) {
    moveX = snapshot.mouseX;
    moveY = snapshot.mouseY;
    wheel = snapshot.mouseWheel;
    std::memcpy(m_mouseButtons, snapshot.mouseButtons, sizeof(m_mouseButtons));
  }
  m_mouseDelta[0] = moveX;
  m_mouseDelta[1] = moveY;
  m_mouseDelta[2] = wheel;
  const float scale = 1.0f + g_Settings.mouse;
  const float dx = scale * static_cast<float>(moveX);
  const float dy = scale * static_cast<float>(moveY);

  if (wheel > 0) {
    SendAction("prev_weapon,0");
  } else if (wheel < 0) {
    SendAction("next_weapon,0");
  }

  const float oldX = m_cursorX;
  const float oldY = m_cursorY;
  m_cursorX = MoveCursor(m_cursorX, dx, g_Settings.screenWidth);
  m_cursorY = MoveCursor(m_cursorY, dy, g_Settings.screenHeight);

  // The edges in their order, then whatever the state says they missed.
  for (const InputEdge& edge : snapshot.edges) {
    if (edge.device == InputEdge::Device::kMouseButton && edge.code < 3) {
      OnMouseButton(edge.code, edge.down);
    }
  }
  for (int button = 0; button < 3; ++button) {
    OnMouseButton(button, IsDown(m_mouseButtons[button]));
  }

  if (m_cursorX != oldX || m_cursorY != oldY) {
    CPInputScreen::MouseMoveAll(m_cursorX, m_cursorY);
  }
}

// A button goes down or up only when it changes: an edge the state had seen
// already, or one that repeats, does nothing.
void CNInput::OnMouseButton(int button, bool down) {
  if (down && !m_buttonHeld[button]) {
    CPInputScreen::MousePressAll(button, m_cursorX, m_cursorY);
    m_buttonHeld[button] = 1;
    if (button > 0) {
      SendAction("mouse" + std::to_string(button) + ",0");
    }
  } else if (!down && m_buttonHeld[button]) {
    CPInputScreen::MouseReleaseAll(button, m_cursorX, m_cursorY);
    m_buttonHeld[button] = 0;
    if (button > 0) {
      SendAction("mouse" + std::to_string(button) + ",1");
    }
  }
}

void CNInput::UpdateKeyboard(const InputSnapshot& snapshot) {
  bool released = false;
  // A key pressed and let go between two frames is one press and one release,
  // in the order they came.
  for (const InputEdge& edge : snapshot.edges) {
    if (edge.device == InputEdge::Device::kKey) {
      released |= SetKey(edge.code, edge.down);
    }
  }
  // An unreadable keyboard keeps the last state: no key changes this frame.
  if (snapshot.keyboardRead) {
    for (int code = 0; code < kKeyCodeCount; ++code) {
      released |= SetKey(code, IsDown(snapshot.keys[code]));
    }
  }
  if (released) {
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToScript("main", "any_key", "");
    }
  }
}

bool CNInput::SetKey(int code, bool down) {
  if (IsDown(m_keyState[code]) == down) {
    return false;
  }
  m_keyState[code] = down ? kKeyDownBit : 0;
  if (down) {
    OnKeyChanged(code, true);
    return false;
  }
  OnKeyReleased(code);
  return true;
}

void CNInput::OnKeyReleased(int code) {
  if (assignMode) {
    assignMode = 0;
    SendToGroup("interface", "key_assign", GetKeyName(code) + ",false");
  }
  OnKeyChanged(code, false);
}

void CNInput::OnKeyChanged(int code, bool down) {
  const char* suffix = down ? ",1" : ",0";
  const CNInputBinding& binding = m_scanBindings[code];
  if (actionsEnabled && binding.bound) {
    SendAction(binding.target + suffix);
  }
  if (const SpecialKey* key = FindSpecialKey(code)) {
    if (key->word) {
      SendToGroup("action_listener", "standart_action", key->word + std::string(suffix));
    }
    if (void (*broadcast)() = down ? key->press : key->release) {
      broadcast();
    }
  }
}
