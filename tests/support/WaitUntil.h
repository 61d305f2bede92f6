// Waits for a condition that another thread or process makes true (a stream
// that plays, a child that writes a file). The bound only keeps a broken run
// from hanging the test: it is generous, and never what a test measures.
#pragma once

#include <chrono>
#include <thread>

template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
