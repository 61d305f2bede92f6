// Test hook: with MUD_FIXED_FRAME_SECONDS set, the game's clock stands still
// within a kernel pass and moves on by exactly that much between passes, so
// every frame lasts the same and a run is repeated step for step (the same
// frames, the same physics steps, the same random numbers seeded from the
// clock), however fast the machine runs it.
#pragma once

#include <optional>

#include "engine/PTask.h"
#include "platform/Clock.h"

class CPFixedFrameClock : public CPTask, public IClock {
 public:
  // Runs before the frame timer.
  static constexpr int32_t kPriority = 1;

  explicit CPFixedFrameClock(double seconds);

  // The seconds MUD_FIXED_FRAME_SECONDS names; none when it is not set, or,
  // with a log line, when it is no number of seconds from 0.001 to 0.1.
  static std::optional<double> FromEnvironment();

  void Update() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPFixedFrameClock"; }

  int64_t CounterFrequency() override { return kFrequency; }
  int64_t Counter() override { return m_counter; }
  uint32_t Milliseconds() override { return uint32_t(m_counter / (kFrequency / 1000)); }

 private:
  static constexpr int64_t kFrequency = 1000000;

  int64_t m_step;
  int64_t m_counter = 0;
};
