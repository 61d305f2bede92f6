// The real game program run as a child process in the current directory (a
// TempDir), its standard output and error in files, for tests that act on it
// while it runs: wait for something it writes, signal it, wait for its end.
// Waits poll a condition and give up only after a generous bound, for loaded
// machines and the sanitizer build; nothing waits for a fixed time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/BuildPaths.h"
#include "support/TempDir.h"

extern char** environ;

class GameProcess {
 public:
  // Starts the program; `environment` holds extra "NAME=value" entries.
  explicit GameProcess(const std::vector<std::string>& environment = {},
                       const std::string& out = "stdout.txt",
                       const std::string& err = "stderr.txt") {
    std::vector<std::string> entries(environment);
    for (char** entry = environ; *entry; ++entry) {
      entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = BuiltProgram();
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~GameProcess() {
    if (Running()) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Running() {
    if (m_pid <= 0 || m_ended) {
      return false;
    }
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
      m_ended = true;
    }
    return !m_ended;
  }
  // Until the condition holds (true) or the program ends or the bound passes
  // (false).
  bool WaitFor(const std::function<bool()>& condition, double boundSeconds = 60) {
    const auto end = Deadline(boundSeconds);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) {
        return true;
      }
      if (!Running()) {
        return condition();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool WaitForFileText(const std::string& file, const std::string& part) {
    return WaitFor([&] { return TempDir::ReadFile(file).find(part) != std::string::npos; });
  }
  void Signal(int signal) {
    if (Running()) {
      kill(m_pid, signal);
    }
  }
  // The exit status once the program ended; -1 when it did not exit normally
  // or was still running at the bound (it is killed then).
  int WaitForExit(double boundSeconds = 60) {
    const auto end = Deadline(boundSeconds);
    while (Running() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Running()) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
      m_ended = true;
      return -1;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

 private:
  static std::chrono::steady_clock::time_point Deadline(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
  }

  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};
