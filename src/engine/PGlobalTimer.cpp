/*
 * Each Update turns the clock's advance since the last read into a scaled, bounded frame time and
 * adds it to the globals. Start and OnResume re-read the clock so that gaps are not counted. The
 * counter is used when it reports a positive frequency, otherwise millisecond ticks.
 */
#include "engine/PGlobalTimer.h"

#include "platform/Clock.h"

float g_FrameTime = 0.0f;
double g_GameTime = 0.0;
int32_t g_FrameCount = 0;
float g_TimeScale = 1.0f;

CPGlobalTimer* CPGlobalTimer::s_instance = nullptr;

// The log line's text states the bound literally, so changing it breaks the build.
static_assert(kMaxFrameTime == 10.0f, "the log line of a long frame names the bound");

CPGlobalTimer::CPGlobalTimer()
    : m_clampedFrames("Frames longer than 10 s (after the time scale) counted as 10 s: ") {
  s_instance = this;
}

CPGlobalTimer::~CPGlobalTimer() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPGlobalTimer::ReadClock() {
  IClock& clock = GetClock();
  m_lastCount = m_highResolution ? clock.Counter() : clock.Milliseconds();
}

bool CPGlobalTimer::Start() {
  if (!m_initialised) {
    g_FrameCount = 0;
    g_GameTime = 0.0;
    m_initialised = true;
  }
  m_frequency = GetClock().CounterFrequency();
  m_highResolution = m_frequency > 0;
  ReadClock();
  g_FrameTime = 0.0f;
  return CPTask::Start();
}

void CPGlobalTimer::Update() {
  ++g_FrameCount;
  IClock& clock = GetClock();
  float frame;
  if (m_highResolution) {
    const int64_t now = clock.Counter();
    frame = static_cast<float>(static_cast<double>(now - m_lastCount) /
                               static_cast<double>(m_frequency));
    m_lastCount = now;
  } else {
    // 32-bit difference, so the tick count's wrap-around gives a short frame.
    const uint32_t now = clock.Milliseconds();
    // Unsigned subtraction wraps: a last read of 4294967290 and now 6 give 12 ms.
    frame = static_cast<float>(now - static_cast<uint32_t>(m_lastCount)) * 0.001f;
    m_lastCount = now;
  }
  g_FrameTime = frame * g_TimeScale;
  // The negated test also bounds a NaN frame time.
  if (!(g_FrameTime <= kMaxFrameTime)) {
    g_FrameTime = kMaxFrameTime;
    m_clampedFrames.Count();
  }
  // Called every frame so that a run of bounded frames is logged within about a second.
  m_clampedFrames.Flush();
  g_GameTime += g_FrameTime;
}

void CPGlobalTimer::OnResume() {
  ReadClock();
}
