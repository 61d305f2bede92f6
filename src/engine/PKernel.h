// The task kernel and the main loop.
//
// Tasks run once per pass in ascending priority; equal priorities keep the order
// in which they were added. The kernel only holds references: it never deletes a
// task. Main thread only.
#pragma once

#include <list>

#include "engine/PTask.h"

class IMessagePump;

// False while the application is minimised or, in full screen, deactivated: no
// task runs and the frame time is 0.
extern bool g_AppActive;

class CPKernel {
 public:
  using TaskList = std::list<CPSmartPtr<CPTask>>;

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

  const TaskList& GetRunningTasks() const { return m_running; }
  const TaskList& GetSuspendedTasks() const { return m_suspended; }

 private:
  void InsertByPriority(const CPSmartPtr<CPTask>& task);
  void EraseRunning(TaskList::iterator it);
  void EraseFromRunning(const CPTask* task);
  // One visit of the running list: killed tasks are stopped and removed, the
  // others updated when update is set.
  void VisitRunning(bool update);

  static CPKernel* s_instance;

  void* m_window = nullptr;
  IMessagePump* m_pump = nullptr;
  TaskList m_running;
  TaskList m_suspended;
  // The entry being visited; erasing it moves the visit on to its successor.
  TaskList::iterator m_visit;
  bool m_visiting = false;
  bool m_visitMoved = false;
};

inline CPKernel* GetKernel() {
  return CPKernel::Instance();
}
