/*
 * Count forces a write only until the first line exists; after that both calls share Flush's
 * one-second gate on m_lastWritten.
 */
#include "engine/PCountedLogLine.h"

#include "engine/PLog.h"
#include "platform/Clock.h"

void CPCountedLogLine::Count() {
  ++m_unwritten;
  Flush(!m_written);
}

void CPCountedLogLine::Flush(bool now) {
  if (m_unwritten == 0) {
    return;
  }
  const double time = ClockSeconds();
  if (!now && time - m_lastWritten < 1.0) {
    return;
  }
  CPLog::Instance().Write(0, "%s%zu\n", m_text.c_str(), m_unwritten);
  m_unwritten = 0;
  m_lastWritten = time;
  m_written = true;
}
