// Base of everything the kernel runs once per pass of the main loop.
#pragma once

#include <cstdint>

#include "engine/PSmartPtr.h"

// Kinds answered by GetTaskType, as the script list names them.
enum ETaskType : int32_t {
  TASK_LEVEL = 1,      // "t_level"
  TASK_INTERFACE = 2,  // "t_interface"
  TASK_SYSTEM = 3,     // "t_system"
};

constexpr int32_t kDefaultTaskPriority = 5000;

class CPKernel;

class CPTask : public CPObject {
 public:
  // A task deleted while a kernel lists it tells that kernel, whose entry then
  // reads null: the kernel's visit needs no liveness lookup.
  ~CPTask() override;

  // Fails (and changes nothing) when the task is already started; otherwise
  // clears the kill flag and marks the task started.
  virtual bool Start();
  virtual void OnSuspend() {}
  // One slice of the task's work, called once per active pass.
  virtual void Update() = 0;
  virtual void OnResume() {}
  // Sets the kill flag (the kernel removes the task on its next visit) and
  // clears started, so the task can be added again later.
  virtual void Stop();
  virtual int32_t GetTaskType() const = 0;
  // A copy of the task; empty for tasks that cannot be copied.
  virtual CPSmartPtr<CPTask> Clone() const { return {}; }

  bool IsStarted() const { return m_started; }
  bool IsKilled() const { return m_kill; }
  void SetKill(bool kill) { m_kill = kill; }
  int32_t GetPriority() const { return m_priority; }
  // Takes effect when the task is next inserted into the running list.
  void SetPriority(int32_t priority) { m_priority = priority; }

 protected:
  void SetStarted(bool started) { m_started = started; }

 private:
  friend class CPKernel;

  // The kernel whose running or suspended list holds the task; a copy is in
  // no list.
  struct Listing {
    Listing() = default;
    Listing(const Listing&) {}
    Listing& operator=(const Listing&) { return *this; }
    CPKernel* kernel = nullptr;
  };

  bool m_started = false;
  bool m_kill = false;
  int32_t m_priority = kDefaultTaskPriority;
  Listing m_listing;
};
