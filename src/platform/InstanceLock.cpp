#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

InstanceLock::~InstanceLock() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

InstanceLockResult InstanceLock::Acquire(const std::string& folder) {
  if (m_fd >= 0) {
    return InstanceLockResult::kAcquired;
  }
  // The folder itself, not a file in it: nothing is left behind, and a
  // read-only folder is locked all the same.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return InstanceLockResult::kUnavailable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere
                                : InstanceLockResult::kUnavailable;
  }
  m_fd = fd;
  return InstanceLockResult::kAcquired;
}
