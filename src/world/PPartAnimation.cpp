/*
 * Plays a part animation's timed keys on its owner. Update adds the frame time, walks the keys
 * whose durations it has used up, and ends a pass at EndIndex, where it notifies the owner and
 * either loops or stops. ApplyBlend then gives the owner the blend of the current key and the next
 * one. SetKeys and CopyKeys replace the list and pull the current key back into range, so Update
 * can index the durations.
 */
#include "world/PPartAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/PGlobalTimer.h"
#include "world/PGameObject.h"

void CPPartAnimation::SetKeys(const std::vector<PMatrix>& keys,
                              const std::vector<float>& durations) {
  const size_t count = std::min(keys.size(), durations.size());
  m_keys.assign(keys.begin(), keys.begin() + long(count));
  m_durations.clear();
  for (size_t i = 0; i < count; ++i) {
    const float duration = durations[i];
    // NaN and infinities fail isfinite, so they become 0 like negative durations.
    m_durations.push_back(std::isfinite(duration) && duration > 0 ? duration : 0.0f);
  }
  // This keeps the current key inside the new list: 0 for an empty list, otherwise at most count -
  // 1.
  m_index = std::min<int32_t>(m_index, std::max<int32_t>(int32_t(count) - 1, 0));
}

void CPPartAnimation::CopyKeys(const CPPartAnimation& other) {
  m_keys = other.m_keys;
  m_durations = other.m_durations;
  m_loop = other.m_loop;
  m_index = std::min<int32_t>(m_index, std::max<int32_t>(int32_t(m_keys.size()) - 1, 0));
}

void CPPartAnimation::Rewind() {
  m_index = 0;
  m_elapsed = 0;
}

int32_t CPPartAnimation::EndIndex() const {
  const int32_t count = int32_t(m_keys.size());
  // Five keys give 3, two keys give 1, and zero keys give 0.
  return count >= 3 ? count - 2 : std::max(count - 1, 0);
}

void CPPartAnimation::NotifyOwner() {
  if (m_owner) {
    m_owner->OnAnimationEnd();
  }
}

void CPPartAnimation::Update() {
  m_elapsed += g_FrameTime;
  const int32_t end = EndIndex();
  float passDuration = 0;
  // A pass spans keys 0 to end - 1: five keys of 1 s each make 3 s.
  for (int32_t i = 0; i < end; ++i) {
    passDuration += m_durations[size_t(i)];
  }
  if (!(passDuration > 0)) {
    m_index = 0;
    ApplyBlend();
    if (!m_loop) {
      NotifyOwner();
      Stop();
    }
    return;
  }
  if (m_index >= end) {
    // Stopped at the end earlier and added again without a rewind.
    m_index = 0;
  }
  // Whole keys are consumed while the time left exceeds the current key's duration.
  if (m_elapsed > m_durations[size_t(m_index)]) {
    do {
      m_elapsed -= m_durations[size_t(m_index)];
      ++m_index;
      if (m_index != end) {
        continue;
      }
      NotifyOwner();
      if (!m_loop) {
        Stop();
        break;
      }
      m_index = 0;
      // Whole passes left in the time are skipped by their remainder.
      if (m_elapsed > passDuration) {
        // Example: with a 3 s pass and 7.5 s left after reaching the end, passes is 2, so 1.5 s
        // remain and two more notifications follow the one already given above.
        const float passes = std::floor(m_elapsed / passDuration);
        m_elapsed -= passes * passDuration;
        // The bound is one below the maximum because a notification was already sent above,
        // capping one update at kMaxPassesPerUpdate.
        for (int i = 0; i < std::min<float>(passes, kMaxPassesPerUpdate - 1); ++i) {
          NotifyOwner();
        }
      }
    } while (m_durations[size_t(m_index)] < m_elapsed);
  }
  ApplyBlend();
}

void CPPartAnimation::ApplyBlend() {
  if (m_keys.empty()) {
    return;
  }
  const size_t index = size_t(std::clamp<int32_t>(m_index, 0, int32_t(m_keys.size()) - 1));
  // The last key blends with itself.
  const size_t next = std::min(index + 1, m_keys.size() - 1);
  const float duration = m_durations[index];
  // A key 0.25 s into a 1 s duration shows 75% of this key and 25% of the next. A zero-length key
  // shows this key alone, and time past the duration holds the next key.
  const float f = duration > 0 ? std::clamp(m_elapsed / duration, 0.0f, 1.0f) : 0.0f;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m_blend.m[r][c] = m_keys[index].m[r][c] * (1 - f) + m_keys[next].m[r][c] * f;
    }
  }
  if (m_owner) {
    m_owner->SetAnimationMatrix(m_blend);
    m_owner->UpdateTransform();
  }
}
