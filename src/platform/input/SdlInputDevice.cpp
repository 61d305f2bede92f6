// Keyboard, mouse and controller over SDL2.
//
// "Acquired" means the game window has the keyboard focus: without it nothing is
// read, as a foreground-only device behaves. The mouse is held in SDL's relative
// mode while active, so movement is reported in device counts and the system
// cursor is hidden. Wheel movement exists only as SDL events, and a key or a
// button that goes down and up between two polls leaves the state arrays as
// they were: an event watch adds up the wheel and keeps the edges in order
// between polls (SDL may call watches from another thread, hence the atomic and
// the lock). While an input script plays, its record of the keys, buttons,
// pointer and focus stands in for SDL's (InputScriptPlayer.h).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/input/InputDevice.h"
#include "platform/input/InputScriptPlayer.h"
#include "platform/input/SdlInputConvert.h"

namespace {

constexpr uint32_t kSubsystems = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;

class SdlInputDevice final : public IInputDevice {
 public:
  ~SdlInputDevice() override { Close(); }

  bool Open(InputDeviceError& error) override {
    if (m_open) {
      return true;
    }
    if (SDL_InitSubSystem(kSubsystems) != 0) {
      error.name = "SDL_InitSubSystem";
      error.description = SDL_GetError();
      return false;
    }
    SDL_AddEventWatch(&SdlInputDevice::WatchEvent, this);
    m_open = true;
    OpenFirstJoystick();
    // Movement made before the first poll belongs to nobody.
    SDL_GetRelativeMouseState(nullptr, nullptr);
    m_wheel = 0;
    TakeEdges();
    return true;
  }

  void Close() override {
    if (!m_open) {
      return;
    }
    SetRelativeMode(false);
    if (m_joystick) {
      SDL_JoystickClose(m_joystick);
      m_joystick = nullptr;
    }
    SDL_DelEventWatch(&SdlInputDevice::WatchEvent, this);
    SDL_QuitSubSystem(kSubsystems);
    m_open = false;
  }

  bool IsOpen() const override { return m_open; }
  bool HasJoystick() const override { return m_joystick != nullptr; }

  void SetActive(bool active) override {
    m_active = active;
    if (m_open) {
      SetRelativeMode(active && HasFocus());
    }
  }

  void Poll(InputSnapshot& snapshot) override {
    snapshot = InputSnapshot();
    if (!m_open) {
      return;
    }
    // A playing input script stands for the keyboard, the mouse and the focus.
    InputScriptPlayer* script = InputScriptPlayer::Playing();
    // Read and forget movement every poll, so nothing piles up while unfocused.
    int dx = 0;
    int dy = 0;
    SDL_GetRelativeMouseState(&dx, &dy);
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (script) {
      script->TakeMotion(&dx, &dy);
      buttons = script->Buttons();
    }
    const int32_t wheel = m_wheel.exchange(0);
    std::vector<InputEdge> edges = TakeEdges();
    const bool focused = script ? script->HasFocus() : HasFocus();
    if (!m_active || !focused) {
      if (script) {
        script->Polled(m_active ? "the window had no input focus" : "the game was inactive");
      }
      return;
    }
    // Focus may have come back since SetActive.
    SetRelativeMode(true);
    if (script) {
      std::memcpy(snapshot.keys, script->Keys(), sizeof(snapshot.keys));
      snapshot.keyboardRead = true;
      script->Polled(nullptr);
    } else {
      ReadKeyboard(snapshot);
    }
    snapshot.mouseRead = true;
    snapshot.mouseX = dx;
    snapshot.mouseY = dy;
    snapshot.mouseWheel = wheel;
    ButtonsFromSdlMask(buttons, snapshot.mouseButtons);
    snapshot.edges = std::move(edges);
    ReadJoystick(snapshot);
  }

 private:
  static int WatchEvent(void* userdata, SDL_Event* event) {
    auto* device = static_cast<SdlInputDevice*>(userdata);
    InputEdge edge;
    if (event->type == SDL_MOUSEWHEEL) {
      device->m_wheel += WheelFromSdlEvent(event->wheel);
    } else if (EdgeFromSdlEvent(*event, &edge)) {
      std::lock_guard<std::mutex> lock(device->m_edgesMutex);
      if (device->m_edges.size() == kMaxInputEdges) {
        device->m_edges.erase(device->m_edges.begin());
      }
      device->m_edges.push_back(edge);
    }
    return 1;
  }

  std::vector<InputEdge> TakeEdges() {
    std::lock_guard<std::mutex> lock(m_edgesMutex);
    return std::exchange(m_edges, {});
  }

  static bool HasFocus() { return SDL_GetKeyboardFocus() != nullptr; }

  void SetRelativeMode(bool on) {
    if (on != m_relative) {
      // Fails without a focused window; the next poll tries again.
      m_relative = SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 && on;
    }
  }

  void OpenFirstJoystick() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !m_joystick; ++i) {
      m_joystick = SDL_JoystickOpen(i);
    }
  }

  static void ReadKeyboard(InputSnapshot& snapshot) {
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    KeysFromSdlState(state, count, snapshot.keys);
    snapshot.keyboardRead = true;
  }

  void ReadJoystick(InputSnapshot& snapshot) {
    if (!m_joystick) {
      return;
    }
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(m_joystick)) {
      return;
    }
    const int axes = std::min(SDL_JoystickNumAxes(m_joystick), kJoystickAxisCount);
    for (int i = 0; i < axes; ++i) {
      snapshot.joystickAxes[i] = JoystickAxisFromSdl(SDL_JoystickGetAxis(m_joystick, i));
    }
    const int buttons = std::min(SDL_JoystickNumButtons(m_joystick), kJoystickButtonCount);
    for (int i = 0; i < buttons; ++i) {
      snapshot.joystickButtons[i] = SDL_JoystickGetButton(m_joystick, i) ? kKeyDownBit : 0;
    }
    snapshot.joystickRead = true;
  }

  bool m_open = false;
  bool m_active = true;
  bool m_relative = false;
  SDL_Joystick* m_joystick = nullptr;
  std::atomic<int32_t> m_wheel{0};
  std::mutex m_edgesMutex;
  std::vector<InputEdge> m_edges;
};

}  // namespace

std::unique_ptr<IInputDevice> CreateSdlInputDevice() {
  return std::make_unique<SdlInputDevice>();
}
