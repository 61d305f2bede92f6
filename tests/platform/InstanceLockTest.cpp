/*
 * Checks the per-folder lock: one holder per folder, whether in this process or another, until it
 * is released. A forked child tries the folder and returns the Acquire result as its exit status.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "support/TempDir.h"

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo) {
  TempDir dir;
  std::filesystem::create_directory("other");
  auto first = std::make_unique<InstanceLock>();
  ASSERT_EQ(first->Acquire("."), InstanceLockResult::kAcquired);
  EXPECT_EQ(first->Acquire("."), InstanceLockResult::kAcquired) << "asking again is harmless";

  InstanceLock second;
  EXPECT_EQ(second.Acquire("."), InstanceLockResult::kHeldElsewhere);
  InstanceLock elsewhere;
  EXPECT_EQ(elsewhere.Acquire("other"), InstanceLockResult::kAcquired) << "another folder";

  // Another process sees the folder held, and free once the holder is gone.
  const auto childSees = [] {
    const pid_t child = fork();
    if (child == 0) {
      InstanceLock lock;
      // The exit status carries the enum's value, and WEXITSTATUS keeps only its low 8 bits.
      _exit(static_cast<int>(lock.Acquire(".")));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<InstanceLockResult>(WEXITSTATUS(status));
  };
  EXPECT_EQ(childSees(), InstanceLockResult::kHeldElsewhere);
  // Destroying the holder frees the folder for the child and for second.
  first.reset();
  EXPECT_EQ(childSees(), InstanceLockResult::kAcquired);
  EXPECT_EQ(second.Acquire("."), InstanceLockResult::kAcquired);

  InstanceLock missing;
  EXPECT_EQ(missing.Acquire("no such folder"), InstanceLockResult::kUnavailable);
}
