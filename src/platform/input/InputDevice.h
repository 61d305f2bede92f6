// The input devices as the input task sees them: the keyboard, the mouse and the
// first game controller, read once per frame into a snapshot that portable code
// compares with the previous frame, together with every key and button that
// went down or up since the previous poll, in order, so that a press and its
// release between two frames still count.
//
// The seam exists so the input rules are testable without a device (tests
// script snapshots with a fake) and so that no SDL type reaches the game. The
// real back end reads SDL's keyboard and mouse state; the wheel and the edges
// arrive as SDL events, which the back end collects itself through an SDL
// event watch, so whoever pumps the SDL event queue needs to do nothing for
// them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/KeyCodes.h"

constexpr int kMouseButtonCount = 4;
constexpr int kJoystickAxisCount = 8;
constexpr int kJoystickButtonCount = 128;
// Every controller axis is scaled to this range, centre 0.
constexpr int32_t kJoystickAxisRange = 1000;
// Wheel units per notch, as the game's mouse reports them.
constexpr int32_t kWheelDelta = 120;

// The most edges one poll delivers; older ones beyond it are dropped (the
// state arrays still end where the devices are).
constexpr size_t kMaxInputEdges = 256;

// A key or a mouse button going down or up.
struct InputEdge {
  enum class Device : uint8_t { kKey, kMouseButton };
  Device device = Device::kKey;
  // A scan code (KeyCodes.h) or a mouse button (0 left, 1 right, 2 middle, 3 side).
  uint8_t code = 0;
  bool down = false;

  bool operator==(const InputEdge&) const = default;
};

struct InputSnapshot {
  // False when the keyboard could not be read this frame (the window has no input
  // focus); keys then holds nothing useful.
  bool keyboardRead = false;
  // Indexed by scan code (KeyCodes.h); kKeyDownBit set while the key is down.
  uint8_t keys[kKeyCodeCount] = {};

  // False when the mouse could not be read this frame; movement is then 0 and the
  // buttons hold nothing useful.
  bool mouseRead = false;
  // Movement since the previous poll in device counts; y grows downwards, the
  // wheel is positive when turned away from the user.
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t mouseWheel = 0;
  // 0 left, 1 right, 2 middle, 3 first side button; kKeyDownBit while down.
  uint8_t mouseButtons[kMouseButtonCount] = {};

  // False when there is no controller or it could not be read.
  bool joystickRead = false;
  // X, Y, Z, rotation X, Y, Z and two sliders, each -kJoystickAxisRange..kJoystickAxisRange.
  int32_t joystickAxes[kJoystickAxisCount] = {};
  uint8_t joystickButtons[kJoystickButtonCount] = {};

  // The keys and mouse buttons that went down or up since the previous poll,
  // oldest first; keys and mouseButtons are the state after the last of them.
  // Empty when the devices could not be read.
  std::vector<InputEdge> edges;
};

// Why a device could not be opened, in the words of the platform layer.
struct InputDeviceError {
  std::string name;
  std::string description;
};

class IInputDevice {
 public:
  virtual ~IInputDevice() = default;

  // Opens the keyboard, the mouse and the first attached controller (a missing
  // controller is no failure). Opening an open device changes nothing. False with
  // the error filled when the keyboard or the mouse cannot be had.
  virtual bool Open(InputDeviceError& error) = 0;
  // Releases everything Open took; harmless when nothing is open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool HasJoystick() const = 0;

  // Follows the application's active state: while active the devices deliver
  // input and the mouse is held by the window (hidden, relative movement); while
  // inactive they deliver nothing and the mouse is let go.
  virtual void SetActive(bool active) = 0;

  // Reads every device into the snapshot. Movement, wheel and edges are those
  // since the previous poll; what happens while the devices cannot be read is
  // dropped, not delivered later.
  virtual void Poll(InputSnapshot& snapshot) = 0;
};

// The SDL back end. It initialises SDL's video and joystick subsystems itself
// (reference-counted by SDL) and expects the game window to exist while it runs.
std::unique_ptr<IInputDevice> CreateSdlInputDevice();

// Scan code of an SDL scancode, or -1 for a key the game has no code for.
// Never answers 0.
int ScanCodeFromSdlScancode(int sdlScancode);
// The first SDL scancode that gives the scan code, or -1 for a code no key
// this layer reads gives.
int SdlScancodeFromScanCode(int code);
