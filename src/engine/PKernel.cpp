#include "engine/PKernel.h"

#include <algorithm>

#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "platform/MessagePump.h"

bool g_AppActive = true;

CPKernel* CPKernel::s_instance = nullptr;

namespace {
// How long an inactive loop waits for a window message before the next pass.
constexpr int kInactiveWaitMs = 10;
}  // namespace

CPKernel::CPKernel() : m_visit(m_running.end()) {
  s_instance = this;
}

CPKernel::~CPKernel() {
  m_suspended.clear();
  m_running.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPKernel::InsertByPriority(const CPSmartPtr<CPTask>& task) {
  const int32_t priority = task->GetPriority();
  auto it = std::find_if(m_running.begin(), m_running.end(), [priority](const auto& entry) {
    return entry && entry->GetPriority() > priority;
  });
  m_running.insert(it, task);
}

void CPKernel::EraseRunning(TaskList::iterator it) {
  if (m_visiting && it == m_visit) {
    m_visit = m_running.erase(it);
    m_visitMoved = true;
  } else {
    m_running.erase(it);
  }
}

void CPKernel::EraseFromRunning(const CPTask* task) {
  for (auto it = m_running.begin(); it != m_running.end();) {
    auto next = std::next(it);
    if (it->Get() == task) {
      EraseRunning(it);
    }
    it = next;
  }
}

bool CPKernel::AddTask(const CPSmartPtr<CPTask>& task) {
  if (!task || !task->Start()) {
    return false;
  }
  // A task stopped and added again before the loop removed it still has its old
  // entry; it must not run twice per pass.
  EraseFromRunning(task.Get());
  m_suspended.remove(task);
  InsertByPriority(task);
  return true;
}

void CPKernel::RemoveTask(const CPTask* task) {
  EraseFromRunning(task);
  m_suspended.remove_if([task](const CPSmartPtr<CPTask>& held) { return held.Get() == task; });
}

void CPKernel::SuspendTask(const CPSmartPtr<CPTask>& task) {
  if (std::find(m_running.begin(), m_running.end(), task) == m_running.end()) {
    return;
  }
  task->OnSuspend();
  EraseFromRunning(task.Get());
  m_suspended.push_back(task);
}

void CPKernel::ResumeTask(const CPSmartPtr<CPTask>& task) {
  if (std::find(m_suspended.begin(), m_suspended.end(), task) == m_suspended.end()) {
    return;
  }
  task->OnResume();
  m_suspended.remove(task);
  InsertByPriority(task);
}

void CPKernel::KillAllTasks() {
  // An entry whose task its owner deleted waits for the pass to remove it.
  for (auto& task : m_running) {
    if (task) {
      task->SetKill(true);
    }
  }
}

void CPKernel::VisitRunning(bool update) {
  m_visiting = true;
  m_visit = m_running.begin();
  while (m_visit != m_running.end()) {
    m_visitMoved = false;
    CPTask* task = m_visit->Get();
    if (!task) {
      // Deleted by its owner while listed: only the entry is left to remove.
      EraseRunning(m_visit);
    } else if (task->IsKilled()) {
      task->Stop();
      // Stop may itself have removed the entry.
      if (!m_visitMoved) {
        EraseRunning(m_visit);
      }
    } else if (update) {
      task->Update();
    }
    if (!m_visitMoved) {
      ++m_visit;
    }
  }
  m_visiting = false;
}

int CPKernel::Run() {
  bool quit = false;
  for (;;) {
    if (quit && m_running.empty()) {
      break;
    }
    if (!quit && m_pump && m_pump->PumpOne() == PumpResult::kQuit) {
      quit = true;
    }
    if (g_AppActive) {
      if (m_running.empty()) {
        break;
      }
      VisitRunning(true);
    } else {
      g_FrameTime = 0.0f;
      if (quit) {
        // Nothing would ever remove the killed tasks while inactive: remove them
        // now and leave.
        VisitRunning(false);
        FlushDeferredDeletes();
        break;
      }
      if (m_pump) {
        m_pump->WaitForMessage(kInactiveWaitMs);
      }
    }
    FlushDeferredDeletes();
  }
  if (CPConfig* config = GetConfig()) {
    config->ReleaseKeys();
  }
  return 0;
}
