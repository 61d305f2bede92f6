// The task kernel and the main loop.
//
// Tasks run once per pass in ascending priority; equal priorities keep the order
// in which they were added. A task's place is fixed by the priority it had when
// it was inserted (SetPriority on a listed task takes effect when it is next
// inserted). Adding, suspending, resuming and removing a task cost O(log n) in
// the number of listed tasks. The kernel only holds references: it never
// deletes a task. A task deleted while listed tells its kernel, so a visit
// reads each task through a plain pointer. A task is listed by one kernel at
// a time: another kernel adding it takes it from the first. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/PTask.h"

class IMessagePump;

// False while the application is minimised or, in full screen, deactivated: no
// task runs and the frame time is 0.
extern bool g_AppActive;

class CPKernel {
 public:
  // The tasks of a list in their order; a task deleted while listed reads null.
  using TaskList = std::vector<CPTask*>;

  CPKernel();
  // Releases every reference without stopping the tasks.
  virtual ~CPKernel();
  CPKernel(const CPKernel&) = delete;
  CPKernel& operator=(const CPKernel&) = delete;

  static CPKernel* Instance() { return s_instance; }

  // Starts the task and inserts it by priority. False for an empty pointer or a
  // task that is already started.
  bool AddTask(const CPSmartPtr<CPTask>& task);
  // Moves a running task to the suspended list (OnSuspend); otherwise nothing.
  void SuspendTask(const CPSmartPtr<CPTask>& task);
  // Moves a suspended task back into the running list (OnResume, no Start).
  void ResumeTask(const CPSmartPtr<CPTask>& task);
  // Forgets the task at once (running or suspended) without calling it, so
  // that its owner may delete it; safe while the running list is visited.
  void RemoveTask(const CPTask* task);
  // Sets the kill flag of every running task; suspended tasks are left alone.
  void KillAllTasks();
  // The main loop: returns 0 once the running list is empty, or once the quit
  // message arrived and the killed tasks are removed.
  int Run();

  // The window's message queue, pumped one message per pass; may be null.
  void SetMessagePump(IMessagePump* pump) { m_pump = pump; }
  void SetWindow(void* window) { m_window = window; }
  void* GetWindow() const { return m_window; }

  // Copies of the lists, for tests and diagnostics.
  TaskList GetRunningTasks() const;
  TaskList GetSuspendedTasks() const;

 private:
  // The running list's order: the priority at insertion, then the insertion's
  // number, which only grows, so equal priorities run in the order added.
  struct RunningKey {
    int32_t priority;
    uint64_t insertion;
    auto operator<=>(const RunningKey&) const = default;
  };
  // A reference to the task (AddRef when listed, Release when dropped), null
  // once the task is deleted. The serial stays readable after that, so the
  // entry can still be found in the index and dropped.
  struct Entry {
    CPTask* task;
    uint64_t serial;
  };
  using RunningList = std::map<RunningKey, Entry>;
  using SuspendedList = std::list<Entry>;

  friend class CPTask;
  // Called by a listed task's destructor: its entry reads null from now on.
  void ForgetDeleted(const CPTask& task);

  // The entry for a task being listed: takes its reference and marks it as
  // listed here, out of any other kernel's lists.
  Entry Take(CPTask* task);
  // An entry leaves its list: its task, if alive, is released and unlisted.
  static void Drop(const Entry& entry);
  void InsertRunning(CPTask* task);
  void EraseRunning(RunningList::iterator it);
  void EraseFromRunning(uint64_t serial);
  void EraseFromSuspended(uint64_t serial);
  // One visit of the running list: killed tasks are stopped and removed, the
  // others updated when update is set.
  void VisitRunning(bool update);

  static CPKernel* s_instance;

  void* m_window = nullptr;
  IMessagePump* m_pump = nullptr;
  RunningList m_running;
  SuspendedList m_suspended;
  // Each listed task's entry by its serial (never reused, unlike addresses).
  std::unordered_map<uint64_t, RunningList::iterator> m_runningBySerial;
  std::unordered_map<uint64_t, SuspendedList::iterator> m_suspendedBySerial;
  uint64_t m_insertions = 0;
  // The entry being visited; erasing it moves the visit on to its successor.
  RunningList::iterator m_visit;
  bool m_visiting = false;
  bool m_visitMoved = false;
  // Counts the running list's changes.
  uint64_t m_runningChanges = 0;
  // The running list's entries and their tasks in order as of
  // m_orderChanges, walked by a visit without the tree's pointer chase.
  struct Ordered {
    RunningList::iterator entry;
    CPTask* task;
  };
  std::vector<Ordered> m_order;
  uint64_t m_orderChanges = 0;
};

inline CPKernel* GetKernel() {
  return CPKernel::Instance();
}
