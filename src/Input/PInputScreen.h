// Interface screens as the input task reaches them: one global list of every
// screen in creation order, and the broadcasts that hand mouse, menu-key and
// Enter events to each screen. The interface's screens (ui's CPInterface)
// derive from it, so input routing needs nothing from the interface above it.
//
// Every broadcast visits the list from the newest screen to the oldest, active
// or not; each screen tests its own active state where that matters. A mouse
// move reaches every screen. A click, a menu key, Enter and a focus step stop
// at the first screen that takes them, so that a menu opened over another
// takes them alone. A screen joins the list when constructed and leaves it
// when destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CPInputScreen {
 public:
  CPInputScreen();
  virtual ~CPInputScreen();
  CPInputScreen(const CPInputScreen&) = delete;
  CPInputScreen& operator=(const CPInputScreen&) = delete;

  // Every existing screen, oldest first.
  static const std::vector<CPInputScreen*>& GetInterfaceList();

  // Mouse coordinates are pixels of the game window, origin at the top-left.
  // MouseMoveAll first sends "mouse_move" to the script group "interface" with
  // the position as fractions of "screenWidth" and "screenHeight" ("%f,%f").
  static void MouseMoveAll(float x, float y);
  // button: 0 left, 1 right, 2 middle.
  static void MousePressAll(int32_t button, float x, float y);
  static void MouseReleaseAll(int32_t button, float x, float y);
  static void MenuUpAll();
  static void MenuDownAll();
  static void MenuLeftAll();
  static void MenuRightAll();
  static void PressFocusedAll();
  static void ReleaseFocusedAll();
  static void FocusNextAll();
  static void FocusPrevAll();

  // Per-screen operations, one for each broadcast. Those that answer say
  // whether the screen took the event: the broadcast then ends there.
  virtual void OnMouseMove(float x, float y) = 0;
  virtual bool OnMousePress(int32_t button, float x, float y) = 0;
  virtual bool OnMouseRelease(int32_t button, float x, float y) = 0;
  virtual bool OnMenuUp() = 0;
  virtual bool OnMenuDown() = 0;
  virtual bool OnMenuLeft() = 0;
  virtual bool OnMenuRight() = 0;
  virtual bool PressFocused() = 0;
  virtual bool ReleaseFocused() = 0;
  virtual bool FocusNext() = 0;
  virtual bool FocusPrev() = 0;

 private:
  // Visits the screens newest first until the operation answers true.
  template <class Operation>
  static void ForEachScreen(Operation operation);

  // Never reused, so a screen made where a destroyed one lived is told apart.
  uint64_t m_sequence;
};
