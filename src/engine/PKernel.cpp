#include "engine/PKernel.h"

#include <iterator>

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
  for (const Entry& entry : m_suspended) {
    Drop(entry);
  }
  for (const auto& [key, entry] : m_running) {
    Drop(entry);
  }
  m_suspendedBySerial.clear();
  m_suspended.clear();
  m_runningBySerial.clear();
  m_running.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

CPKernel::Entry CPKernel::Take(CPTask* task) {
  if (CPKernel* other = task->m_listing.kernel; other && other != this) {
    other->RemoveTask(task);
  }
  task->AddRef();
  task->m_listing.kernel = this;
  return Entry{task, task->GetSerial()};
}

void CPKernel::Drop(const Entry& entry) {
  if (entry.task) {
    entry.task->m_listing.kernel = nullptr;
    entry.task->Release();
  }
}

void CPKernel::ForgetDeleted(const CPTask& task) {
  if (const auto found = m_runningBySerial.find(task.GetSerial());
      found != m_runningBySerial.end()) {
    found->second->second.task = nullptr;
    // The visit's order holds the task's pointer: it is made again.
    ++m_runningChanges;
  }
  if (const auto found = m_suspendedBySerial.find(task.GetSerial());
      found != m_suspendedBySerial.end()) {
    found->second->task = nullptr;
  }
}

void CPKernel::InsertRunning(CPTask* task) {
  const RunningKey key{task->GetPriority(), ++m_insertions};
  const Entry entry = Take(task);
  m_runningBySerial[entry.serial] = m_running.emplace(key, entry).first;
  ++m_runningChanges;
}

void CPKernel::EraseRunning(RunningList::iterator it) {
  Drop(it->second);
  m_runningBySerial.erase(it->second.serial);
  if (m_visiting && it == m_visit) {
    m_visit = m_running.erase(it);
    m_visitMoved = true;
  } else {
    m_running.erase(it);
  }
  ++m_runningChanges;
}

void CPKernel::EraseFromRunning(uint64_t serial) {
  if (const auto found = m_runningBySerial.find(serial); found != m_runningBySerial.end()) {
    EraseRunning(found->second);
  }
}

void CPKernel::EraseFromSuspended(uint64_t serial) {
  if (const auto found = m_suspendedBySerial.find(serial); found != m_suspendedBySerial.end()) {
    Drop(*found->second);
    m_suspended.erase(found->second);
    m_suspendedBySerial.erase(found);
  }
}

// The task is held by raw pointer while its entries go: the caller's smart
// pointer may be one of them.
bool CPKernel::AddTask(const CPSmartPtr<CPTask>& task) {
  CPTask* added = task.Get();
  if (!added || !added->Start()) {
    return false;
  }
  // A task stopped and added again before the loop removed it still has its old
  // entry; it must not run twice per pass.
  EraseFromRunning(added->GetSerial());
  EraseFromSuspended(added->GetSerial());
  InsertRunning(added);
  return true;
}

void CPKernel::RemoveTask(const CPTask* task) {
  if (!task) {
    return;
  }
  EraseFromRunning(task->GetSerial());
  EraseFromSuspended(task->GetSerial());
}

void CPKernel::SuspendTask(const CPSmartPtr<CPTask>& task) {
  CPTask* suspended = task.Get();
  if (!suspended || !m_runningBySerial.contains(suspended->GetSerial())) {
    return;
  }
  const uint64_t serial = suspended->GetSerial();
  suspended->OnSuspend();
  EraseFromRunning(serial);
  EraseFromSuspended(serial);
  m_suspended.push_back(Take(suspended));
  m_suspendedBySerial[serial] = std::prev(m_suspended.end());
}

void CPKernel::ResumeTask(const CPSmartPtr<CPTask>& task) {
  CPTask* resumed = task.Get();
  if (!resumed || !m_suspendedBySerial.contains(resumed->GetSerial())) {
    return;
  }
  resumed->OnResume();
  EraseFromSuspended(resumed->GetSerial());
  EraseFromRunning(resumed->GetSerial());
  InsertRunning(resumed);
}

void CPKernel::KillAllTasks() {
  for (auto& [key, entry] : m_running) {
    if (entry.task) {
      entry.task->SetKill(true);
    }
  }
}

CPKernel::TaskList CPKernel::GetRunningTasks() const {
  TaskList tasks;
  tasks.reserve(m_running.size());
  for (const auto& [key, entry] : m_running) {
    tasks.push_back(entry.task);
  }
  return tasks;
}

CPKernel::TaskList CPKernel::GetSuspendedTasks() const {
  TaskList tasks;
  tasks.reserve(m_suspended.size());
  for (const Entry& entry : m_suspended) {
    tasks.push_back(entry.task);
  }
  return tasks;
}

void CPKernel::VisitRunning(bool update) {
  if (m_orderChanges != m_runningChanges) {
    m_order.clear();
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
      m_order.push_back({it, it->second.task});
    }
    m_orderChanges = m_runningChanges;
  }
  // The visit walks the order while the list stands still; once a task
  // changes the list it goes on along the list itself.
  bool ordered = true;
  size_t next = 0;
  m_visiting = true;
  m_visit = m_running.begin();
  for (;;) {
    CPTask* task = nullptr;
    if (ordered) {
      if (next == m_order.size()) {
        break;
      }
      m_visit = m_order[next].entry;
      task = m_order[next++].task;
    } else if (m_visit == m_running.end()) {
      break;
    } else {
      task = m_visit->second.task;
    }
    m_visitMoved = false;
    const uint64_t changes = m_runningChanges;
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
    ordered = ordered && m_runningChanges == changes;
    if (!ordered && !m_visitMoved) {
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
