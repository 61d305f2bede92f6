// When the start-up dialogs draw. A dialog changes only when an event comes
// (a key, the mouse, a page of its own), so after each change a few frames let
// ImGui settle (focus, hover and layout take a frame or two), and then the
// loop sleeps until the next event, drawing a frame now and then all the same.
// Never faster than the display refreshes: without a synchronised swap (a
// software renderer, a virtual display) a dialog would otherwise draw
// thousands of frames a second. Times are milliseconds of a steady clock.
#pragma once

#include <cstdint>

class DialogPacer {
 public:
  // Frames drawn after a change before the loop sleeps.
  static constexpr int kSettleFrames = 4;
  // The longest sleep between two frames while nothing happens.
  static constexpr int kIdleFrameMs = 250;

  // refreshHz: the display's rate; 0 or less when unknown (60 is assumed).
  explicit DialogPacer(int refreshHz);

  // Something changed (an event, a new page): the next frames are drawn.
  void Wake() { m_settleLeft = kSettleFrames; }
  // How long to wait at `now` before drawing the next frame: until the
  // display's next frame while settling, else until the idle frame is due;
  // the caller ends an idle wait early when an event comes (and calls Wake).
  int WaitMs(uint32_t now) const;
  bool IsSettling() const { return m_settleLeft > 0; }
  void FrameDrawn(uint32_t now);

 private:
  int m_frameMs;
  int m_settleLeft = kSettleFrames;
  bool m_drawn = false;
  uint32_t m_lastFrame = 0;
};
