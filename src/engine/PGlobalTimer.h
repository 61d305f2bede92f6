// The frame timer: the first task of every pass. It measures the last frame and
// publishes the process-wide frame values every other task reads.
#pragma once

#include "engine/PCountedLogLine.h"
#include "engine/PTask.h"

// Duration of the last frame in seconds, already multiplied by g_TimeScale; 0
// after start, while the application is inactive and while the timer is stopped.
extern float g_FrameTime;
// Sum of all frame times since the timer was first started, in seconds.
extern double g_GameTime;
// Timer updates since the timer was first started.
extern int32_t g_FrameCount;
// Factor applied to every measured frame (slow motion); 1 at start.
extern float g_TimeScale;

// The longest frame time the timer gives, in seconds after the time scale: a
// longer stall (a debugger, a fast time scale on a slow machine) counts as
// this much, with a log line, so that no step of the game runs away.
inline constexpr float kMaxFrameTime = 10.0f;
// The largest time scale the scripts may set ("SetTemp"); 0 stops the game's
// time.
inline constexpr float kMaxTimeScale = 100.0f;

class CPGlobalTimer : public CPTask {
 public:
  CPGlobalTimer();
  ~CPGlobalTimer() override;

  static CPGlobalTimer* Instance() { return s_instance; }

  // Re-reads the clock and zeroes the frame time even when the timer is already
  // started (and then fails); only the first start zeroes count and game time.
  bool Start() override;
  void Update() override;
  // Re-reads the clock so the time spent suspended is not counted.
  void OnResume() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPGlobalTimer"; }

 private:
  void ReadClock();

  static CPGlobalTimer* s_instance;

  bool m_highResolution = true;
  int64_t m_frequency = 0;
  int64_t m_lastCount = 0;
  bool m_initialised = false;
  CPCountedLogLine m_clampedFrames;
};
