// Test hook: with MUD_END_AFTER_SECONDS set, the game ends as if its window
// were closed once that much game time has passed in the main loop. A frame
// counts at most what the physics is fed for it (kMaxPhysicsFrame), so a slow
// machine reaches the same moment of the game in more frames and a test sees
// the same scene everywhere, however long the run takes.
#pragma once

#include <functional>
#include <optional>

#include "engine/PTask.h"

class CPEndAfterGameTime : public CPTask {
 public:
  // end runs once, at the first frame that reaches the time.
  CPEndAfterGameTime(double seconds, std::function<void()> end);

  // The seconds MUD_END_AFTER_SECONDS names; none when it is not set, or,
  // with a log line, when it is no positive number.
  static std::optional<double> FromEnvironment();

  void Update() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPEndAfterGameTime"; }

 private:
  double m_seconds;
  double m_elapsed = 0;
  bool m_ended = false;
  std::function<void()> m_end;
};
