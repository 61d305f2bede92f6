// The input task: once per frame it reads the keyboard, the mouse and the first
// game controller and turns what changed into script commands and into the
// broadcasts that drive the interface screens. It also owns the key bindings and
// their file "Actions.cfg".
//
// A key or a mouse button that goes down and up between two frames is still
// one press and one release, in order: the devices deliver every edge since the
// last frame, and the state they read afterwards catches what no edge told.
//
// Commands (all through the script manager):
//   "key_action" to the group "action_listener": a bound key's action name with
//     ",1" when it goes down and ",0" when it goes up (while actionsEnabled);
//     "prev_weapon,0" / "next_weapon,0" for the wheel turned away / towards the
//     user; "mouse1,0" / "mouse1,1" for the right button down / up and "mouse2,0"
//     / "mouse2,1" for the middle one (mouse buttons are inverted against keys);
//   "standart_action" to "action_listener": "escape", "backspace", "enter",
//     "left" or "right" with ",1" / ",0" for those keys and their keypad twins;
//   "key_assign" to the group "interface": the first released key's name with
//     ",false" while assignMode is set (which it clears);
//   "any_key" to the script "main": once in a frame in which a key was released.
// The controller is opened and read every frame, but its state becomes no command.
//
// Runs at priority 12 (set by its creator), after the frame timer and before the
// scripts, so its commands reach the scripts in the same pass. Lives until the
// process ends. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Input/NInputBinding.h"
#include "engine/PTask.h"
#include "engine/Result.h"
#include "platform/input/InputDevice.h"

class CNInput : public CPTask {
 public:
  using ActionMap = std::unordered_map<std::string, CNInputBinding>;

  // Reads the devices through SDL.
  CNInput();
  // Reads them through the given device (tests pass a fake).
  explicit CNInput(std::unique_ptr<IInputDevice> device);
  // Releases the devices and clears the singleton.
  ~CNInput() override;
  CNInput(const CNInput&) = delete;
  CNInput& operator=(const CNInput&) = delete;

  static CNInput* Instance() { return s_instance; }

  // The bindings file in the current directory.
  static constexpr const char* kActionsFile = "Actions.cfg";
  // The demo's bindings, used when "Actions.cfg" holds no key binding.
  static constexpr const char* kDemoActionsFile = "Data\\Actions.cfg";

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CNInput"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // Loads "Actions.cfg", then opens the devices. When the file binds no key
  // (junk, empty, or refused as UTF-16) the demo's bindings are used, with a
  // log line. False when the file is missing or cannot be read (logged), when
  // a device cannot be opened (platform error report), or when the task is
  // already started.
  bool Start() override;
  void Update() override;

  // The mouse's x, y and wheel movement read this frame (0 when it could not be read).
  const int32_t* GetMouseDelta() const { return m_mouseDelta; }
  // The cursor in whole pixels of the window, truncated toward zero.
  void GetCursorPos(int* x, int* y) const;
  // Lets the devices deliver input while the application is active (g_AppActive)
  // and holds none of them while it is not. Always S_OK.
  HRESULT Reacquire();
  // Closes the devices; harmless when they are not open.
  void ReleaseDevices();

  // Replaces every binding with those of the file (read from the disk, else from
  // the pack archives). An error when it cannot be read or is UTF-16 text
  // (logged); the bindings are then unchanged. A line that is no binding
  // (control bytes, fewer than three fields, no action name) is skipped with a
  // log line giving its number; a missing flag reads as "false". Each key in
  // play whose action a later load changes counts "binding" among the play's
  // events (CPEventCounts).
  HRESULT LoadActions(const std::string& fileName);
  // Writes "Actions.cfg" from the bindings, one "%s;%s;%s;%s\r\n" line per entry
  // of the action list (empty when no action was ever loaded). The application
  // calls it when the bindings changed and at every normal exit. An existing
  // "Actions.cfg" is left alone while no bindings were ever loaded, or while the
  // demo's stand in for a UTF-16 one, so a file that could not be read is not
  // lost until the player rebinds a key.
  void SaveActions();
  // Whether the bindings changed since "Actions.cfg" was last written or read
  // (a rebinding, bindings loaded from another file, the demo's stand-ins).
  bool HasUnsavedBindings() const { return m_unsavedBindings; }
  // SaveActions, then LoadActions of "Actions.cfg": rebuilds the key table.
  void UpdateActions();
  // Whether some key fires an action (numeric bindings reach no key).
  bool HasKeyBinding() const;

  // Moves keyName to the action labelled label: the first action (in file order)
  // holding that key is left on "undefined key", then the first action with that
  // label takes the key when it is a name of the key-name table. The running key
  // table changes only at the next load (UpdateActions). flag is not used.
  void SetAction(const std::string& label, const std::string& keyName, bool flag);

  // Action names in file order (a name listed twice is here twice).
  const std::vector<std::string>& GetActionNames() const { return m_actionNames; }
  // Every action by name: key name, label (target), flags.
  const ActionMap& GetActionMap() const { return m_actionMap; }
  // The binding of a scan code, which the per-frame step reads.
  const CNInputBinding& GetScanBinding(uint8_t code) const { return m_scanBindings[code]; }

  // Set by the script function "SetActions": while 0 bound keys send no "key_action".
  uint8_t actionsEnabled = 1;
  // Set by the script function "SetAssignKey": the next released key is reported
  // with "key_assign" and the mode ends.
  uint8_t assignMode = 0;

 private:
  void UpdateMouse(const InputSnapshot& snapshot);
  void UpdateKeyboard(const InputSnapshot& snapshot);
  // Broadcasts and sends a button's press or release when it changes.
  void OnMouseButton(int button, bool down);
  // Sends a key's press or release when it changes; true for a release.
  bool SetKey(int code, bool down);
  void OnKeyReleased(int code);
  // The bound action and the special-key word and broadcast of a key edge.
  void OnKeyChanged(int code, bool down);
  // Loads the demo's bindings in place of an "Actions.cfg" that binds no key,
  // and says so; false (logged) when they bind no key either.
  bool UseDemoBindings();

  static CNInput* s_instance;

  std::unique_ptr<IInputDevice> m_device;
  // This frame's reading of every device, the controller's included.
  InputSnapshot m_snapshot;
  uint8_t m_mouseButtons[kMouseButtonCount] = {};
  uint8_t m_buttonHeld[3] = {};
  int32_t m_mouseDelta[3] = {};
  float m_cursorX = 0.0f;
  float m_cursorY = 0.0f;
  uint8_t m_keyState[kKeyCodeCount] = {};
  CNInputBinding m_scanBindings[kKeyCodeCount];
  ActionMap m_actionMap;
  std::vector<std::string> m_actionNames;
  // Set by the first successful LoadActions.
  bool m_actionsLoaded = false;
  // The last LoadActions refused its file as UTF-16.
  bool m_lastLoadRefused = false;
  // The demo's bindings stand in for a refused "Actions.cfg", which is kept.
  bool m_keepActionsFile = false;
  bool m_unsavedBindings = false;
};

inline CNInput* GetInput() {
  return CNInput::Instance();
}
