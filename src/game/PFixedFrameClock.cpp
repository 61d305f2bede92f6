#include "game/PFixedFrameClock.h"

#include <cmath>
#include <cstdlib>

#include "engine/Helpers.h"
#include "engine/PLog.h"

namespace {
// Floats, as the text is read as one: 0.1 read as a float is a hair above
// the double 0.1 and must still count as the longest frame.
constexpr float kShortestFrame = 0.001f;
constexpr float kLongestFrame = 0.1f;
}  // namespace

CPFixedFrameClock::CPFixedFrameClock(double seconds)
    : m_step(int64_t(std::llround(seconds * double(kFrequency)))) {}

std::optional<double> CPFixedFrameClock::FromEnvironment() {
  const char* text = std::getenv("MUD_FIXED_FRAME_SECONDS");
  if (!text) {
    return std::nullopt;
  }
  const std::optional<float> seconds = ReadFloat(text);
  if (!seconds || !(*seconds >= kShortestFrame && *seconds <= kLongestFrame)) {
    CPLog::Instance().Write(
        0, "MUD_FIXED_FRAME_SECONDS = \"%s\" is no frame time from 0.001 to 0.1 s; ignored.\n",
        MakeLogSafe(text).c_str());
    return std::nullopt;
  }
  return *seconds;
}

void CPFixedFrameClock::Update() {
  m_counter += m_step;
}
