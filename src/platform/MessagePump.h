// The window's message queue as the kernel's main loop sees it: at most one
// message is taken and dispatched per pass. The SDL window implements it; tests
// use a scripted fake.
#pragma once

enum class PumpResult {
  kNone,        // no message was waiting
  kDispatched,  // one message was handled
  kQuit,        // the quit message was taken; no more messages will be pumped
};

class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  // Takes one waiting message, if any, and hands it to its handler.
  virtual PumpResult PumpOne() = 0;
  // Blocks up to timeoutMs until a message is waiting. The loop calls it while
  // the application is inactive so an idle game does not spin a core.
  virtual void WaitForMessage(int timeoutMs) = 0;
};
