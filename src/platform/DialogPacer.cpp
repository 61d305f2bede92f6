/*
 * Turns the time of the last drawn frame and the number of settle frames left into how long the
 * loop waits before drawing again.
 */
#include "platform/DialogPacer.h"

#include <algorithm>

DialogPacer::DialogPacer(int refreshHz) : m_frameMs(1000 / (refreshHz > 0 ? refreshHz : 60)) {}

int DialogPacer::WaitMs(uint32_t now) const {
  if (!m_drawn) {
    return 0;
  }
  // Unsigned difference: right across the clock's wrap.
  const auto since = static_cast<int64_t>(static_cast<uint32_t>(now - m_lastFrame));
  // At 60 Hz this is 16 ms while settling, else 250 ms, less the time since the last frame.
  const int64_t interval = m_settleLeft > 0 ? m_frameMs : std::max(m_frameMs, kIdleFrameMs);
  return static_cast<int>(std::max<int64_t>(0, interval - since));
}

void DialogPacer::FrameDrawn(uint32_t now) {
  m_drawn = true;
  m_lastFrame = now;
  if (m_settleLeft > 0) {
    --m_settleLeft;
  }
}
