// One copy of the game per game folder, so that two copies never share its
// settings files and log. The lock is the system's own (flock on the folder):
// it goes with the process however the process ends (a crash, a kill, a lost
// display connection), so a stale lock can never keep the game from starting.
#pragma once

#include <string>

enum class InstanceLockResult {
  kAcquired,       // this copy holds the folder
  kHeldElsewhere,  // another process holds it
  kUnavailable,    // the system cannot lock it here (not held; nothing is known)
};

class InstanceLock {
 public:
  InstanceLock() = default;
  // Releases the lock.
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Locks the folder for this process.
  InstanceLockResult Acquire(const std::string& folder);

 private:
  int m_fd = -1;
};
