// A window message queue scripted by the test: each queued entry is a handler
// run when the kernel pumps it, or the quit message.
#pragma once

#include <deque>
#include <functional>

#include "platform/MessagePump.h"

class FakeMessagePump final : public IMessagePump {
 public:
  void Post(std::function<void()> handler) { m_queue.push_back({std::move(handler), false}); }
  void PostQuit() { m_queue.push_back({nullptr, true}); }

  PumpResult PumpOne() override {
    ++pumpCalls;
    if (m_queue.empty()) {
      return PumpResult::kNone;
    }
    Entry entry = std::move(m_queue.front());
    m_queue.pop_front();
    if (entry.quit) {
      return PumpResult::kQuit;
    }
    entry.handler();
    return PumpResult::kDispatched;
  }
  void WaitForMessage(int) override { ++waitCalls; }

  size_t Pending() const { return m_queue.size(); }

  int pumpCalls = 0;
  int waitCalls = 0;

 private:
  struct Entry {
    std::function<void()> handler;
    bool quit;
  };
  std::deque<Entry> m_queue;
};
