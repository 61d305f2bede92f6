// The record of the natives scripts called: each called name once a process,
// in the order of the first calls, appended by every process that shares the
// file, and nothing without the variable. The calls themselves behave alike
// either way (the child process checks that).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace {

constexpr char kVariable[] = "MUD_SCRIPT_CALLS_FILE=";

// Runs the child program beside this test program, with the record named
// `record` (none when empty); answers its exit status.
int RunChild(const std::string& record) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::string(*entry).rfind(kVariable, 0) != 0) {
      environment.push_back(*entry);
    }
  }
  if (!record.empty()) {
    environment.push_back(kVariable + record);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  std::string child =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "script_call_record_child")
          .string();
  char* argv[] = {child.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(ScriptCallRecord, EachCalledNameOnceAProcessAppendedToTheSharedFile) {
  TempDir dir;
  const std::string record = (dir.Path() / "calls.txt").string();
  ASSERT_EQ(RunChild(record), 0);
  EXPECT_EQ(TempDir::ReadFile("calls.txt"), "Twice\nPause\nRefuse\n");
  ASSERT_EQ(RunChild(record), 0);
  EXPECT_EQ(TempDir::ReadFile("calls.txt"), "Twice\nPause\nRefuse\nTwice\nPause\nRefuse\n");
}

TEST(ScriptCallRecord, WithoutTheVariableNothingIsWritten) {
  TempDir dir;
  ASSERT_EQ(RunChild(""), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
