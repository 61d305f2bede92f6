/*
 * Reads the test hook's time limit from the environment. As a task, it adds each frame's time,
 * capped at what the physics is fed, until the limit is reached, then calls the end callback once;
 * the ended flag keeps later frames from calling it again.
 */
#include "game/PEndAfterGameTime.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "vehicles/PPhysics.h"

CPEndAfterGameTime::CPEndAfterGameTime(double seconds, std::function<void()> end)
    : m_seconds(seconds), m_end(std::move(end)) {}

std::optional<double> CPEndAfterGameTime::FromEnvironment() {
  const char* text = std::getenv("MUD_END_AFTER_SECONDS");
  if (!text) {
    return std::nullopt;
  }
  const std::optional<float> seconds = ReadFloat(text);
  // The check is written as a negation so that NaN, which compares false, is refused as well.
  if (!seconds || !(*seconds > 0)) {
    CPLog::Instance().Write(0, "MUD_END_AFTER_SECONDS = \"%s\" is no number of seconds; ignored.\n",
                            text);
    return std::nullopt;
  }
  return *seconds;
}

void CPEndAfterGameTime::Update() {
  m_elapsed += std::min(g_FrameTime, kMaxPhysicsFrame);
  if (!m_ended && m_elapsed >= m_seconds) {
    m_ended = true;
    m_end();
  }
}
