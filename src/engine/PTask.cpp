/*
 * Keeps a task's started and kill flags and unlists it from its kernel on deletion.
 */
#include "engine/PTask.h"

#include "engine/PKernel.h"

CPTask::~CPTask() {
  if (m_listing.kernel) {
    m_listing.kernel->ForgetDeleted(*this);
  }
}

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
