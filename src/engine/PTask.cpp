#include "engine/PTask.h"

bool CPTask::Start() {
  if (m_started) {
    return false;
  }
  m_kill = false;
  m_started = true;
  return true;
}

void CPTask::Stop() {
  m_kill = true;
  m_started = false;
}
