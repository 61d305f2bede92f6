// A small modal window of its own for the start-up dialogs, shown before the
// main window exists. Its content is drawn with Dear ImGui by the caller, one
// ImGui frame per loop, until the caller ends it or the user closes it.
#pragma once

#include <functional>
#include <string>

class ModalDialogFrame {
 public:
  virtual ~ModalDialogFrame() = default;
  // Retitles and resizes the dialog window (a second page such as "Options").
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetSize(int width, int height) = 0;
  // True in the frame after the user asked to close the window.
  virtual bool CloseRequested() const = 0;
};

enum class ModalDialogEnd {
  kEnded,   // the draw function returned false
  kFailed,  // no window or GL context could be made (logged)
};

// An ImGui button for the dialogs: a click presses it, and so does Return
// while it has the keyboard focus. width 0 fits the label.
bool DialogButton(const char* label, float width);

// Runs the dialog centred on the screen. The keyboard works as in a system
// dialog: Tab, Shift+Tab and the arrow keys move the focus between the
// controls, Space and Return press the focused button, and Escape asks to
// close the dialog as its window's close button does. drawFrame is called inside one ImGui
// frame (between NewFrame and Render) with a full-window ImGui window already
// begun; it returns false to end the dialog. Blocks until the end.
ModalDialogEnd RunModalDialog(const std::string& title, int width, int height,
                              const std::function<bool(ModalDialogFrame&)>& drawFrame);
