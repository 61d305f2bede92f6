/*
 * Implements the texture animators and the factory that builds them from a kind name and its text
 * parameters. Every Apply except the environment one first calls Update with g_FrameTime, then
 * copies src to dst, then rewrites the fields its kind owns. Time-driven state (clock, phase,
 * offsets) is folded back into one period, so that long play keeps float precision.
 */
#include "Render/PTexAnim.h"

#include <algorithm>
#include <cmath>

#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "platform/Random.h"

namespace {

// The same pointer needs no copy, and a negative count copies nothing.
void Copy(CPVertex* dst, const CPVertex* src, int count) {
  if (dst != src) {
    std::copy(src, src + std::max(count, 0), dst);
  }
}

uint32_t Alpha(uint32_t color) {
  return color >> 24;
}

uint32_t WhiteWithAlpha(uint32_t alpha) {
  // Alpha above 255 is capped; the colour bits become white.
  return (std::min<uint32_t>(alpha, 255) << 24) | 0xFFFFFFu;
}

// Into 0..1 as repeated steps of 1 would bring it (1 stays 1, 2 becomes 1,
// -1 becomes 0), in constant time whatever the size of the value.
float Wrap01(float x) {
  if (!std::isfinite(x)) {
    return 0.0f;
  }
  if (x > 1.0f) {
    // 2.3 gives 2.3 - 3 + 1 = 0.3, and 2 gives 1.
    return x - std::ceil(x) + 1.0f;
  }
  if (x < 0.0f) {
    return x - std::floor(x);
  }
  return x;
}

}  // namespace

CPTexAnimFrames::CPTexAnimFrames(int columns, int rows, float framesPerSecond)
    : m_columns(std::max(columns, 1)),
      m_rows(std::max(rows, 1)),
      m_fps(framesPerSecond),
      m_cellWidth(1.0f / float(m_columns)),
      m_cellHeight(1.0f / float(m_rows)),
      m_frameCount(m_columns * m_rows) {
  // The cells are pushed row by row, so frame j * columns + i lands at index j * columns + i. With
  // 4 x 2 cells, frame 5 is u 0.25, v 0.5.
  for (int j = 0; j < m_rows; ++j) {
    for (int i = 0; i < m_columns; ++i) {
      m_u.push_back(float(i) / float(m_columns));
      m_v.push_back(float(j) / float(m_rows));
    }
  }
}

void CPTexAnimFrames::Update(float dt) {
  m_time += dt;
  // One whole cycle of frames is dropped from the clock, which keeps the same
  // frame and keeps t * f far from the range of int.
  const float cycle = m_fps != 0.0f ? float(m_frameCount) / std::fabs(m_fps) : 0.0f;
  if (cycle > 0.0f && std::isfinite(cycle) && std::fabs(m_time) >= cycle) {
    m_time = std::fmod(m_time, cycle);
  }
  const float frame = std::trunc(m_time * m_fps);
  // With a negative rate the truncated frame is negative: with 8 frames, -3 stays -3 after fmod
  // and becomes 5.
  const int k = std::isfinite(frame) ? int(std::fmod(frame, float(m_frameCount))) : 0;
  m_frame = k < 0 ? k + m_frameCount : k;
}

void CPTexAnimFrames::Apply(CPVertex* dst, const CPVertex* src, int count) {
  Update(g_FrameTime);
  Copy(dst, src, count);
  // Update has just put m_frame within 0..frameCount-1, so the lookup stays in range.
  const float u = m_u[size_t(m_frame)];
  const float v = m_v[size_t(m_frame)];
  for (int i = 0; i < count; ++i) {
    // A cell width of 0.25 at u 0.25 maps tu0 1 to 0.5.
    dst[i].tu0 = u + dst[i].tu0 * m_cellWidth;
    dst[i].tv0 = v + dst[i].tv0 * m_cellHeight;
  }
}

CPTexAnimFlick::CPTexAnimFlick(float speed, int low, int high)
    : m_speed(speed), m_amplitude(float(high - low) / 2.0f), m_phase(float(Rand())) {
  // For low 50 and high 150 the amplitude is 50 and the base 100, so the level swings between 50
  // and 150.
  m_base = uint8_t(low + int(std::trunc(m_amplitude)));
}

void CPTexAnimFlick::Update(float dt) {
  m_phase += dt;
  // The sine repeats every 2 pi / s: keep the phase within one period so that
  // it keeps its precision however long the game runs.
  const float period = m_speed != 0.0f ? 2.0f * kPi / std::fabs(m_speed) : 0.0f;
  if (period > 0.0f && std::isfinite(period) && std::fabs(m_phase) >= period) {
    m_phase = std::fmod(m_phase, period);
  }
  m_level = int(std::trunc(std::sin(m_phase * m_speed) * m_amplitude + float(m_base)));
}

void CPTexAnimFlick::Apply(CPVertex* dst, const CPVertex* src, int count) {
  Update(g_FrameTime);
  Copy(dst, src, count);
  const int level = std::clamp(m_level, 0, 255);
  for (int i = 0; i < count; ++i) {
    // Alpha 200 at level 128 gives 200 * 128 / 255 = 100 in integer arithmetic.
    dst[i].diffuse = WhiteWithAlpha(Alpha(dst[i].diffuse) * uint32_t(level) / 255u);
  }
}

CPTexAnimMovingTex::CPTexAnimMovingTex(float speedU, float speedV)
    : m_speedU(speedU),
      m_speedV(speedV),
      m_offsetU(float(Rand()) * speedU),
      m_offsetV(float(Rand()) * speedV) {}

void CPTexAnimMovingTex::Update(float dt) {
  m_offsetU = Wrap01(m_offsetU + dt * m_speedU);
  m_offsetV = Wrap01(m_offsetV + dt * m_speedV);
}

void CPTexAnimMovingTex::Apply(CPVertex* dst, const CPVertex* src, int count) {
  const float dt = g_FrameTime;
  Update(dt);
  Copy(dst, src, count);
  for (int i = 0; i < count; ++i) {
    dst[i].tu0 += m_offsetU;
    dst[i].tv0 += m_offsetV;
  }
  // The event is counted only when vertices were written and the scroll actually moved this frame.
  if (count > 0 && (dt * m_speedU != 0 || dt * m_speedV != 0)) {
    CPEventCounts::Count("texanim.movingtex");
  }
}

void CPTexAnimFade::Update(float dt) {
  // At speed 100, half a second takes 255 down to 205.
  m_alpha = std::clamp(m_alpha - dt * m_speed, 0.0f, 255.0f);
}

void CPTexAnimFade::Apply(CPVertex* dst, const CPVertex* src, int count) {
  Update(g_FrameTime);
  Copy(dst, src, count);
  // The fractional part of the alpha is truncated.
  const uint32_t alpha = uint32_t(m_alpha);
  for (int i = 0; i < count; ++i) {
    dst[i].diffuse = WhiteWithAlpha(alpha);
  }
}

void CPTexAnimEnvironment::Apply(CPVertex* dst, const CPVertex* src, int count) {
  Copy(dst, src, count);
  for (int i = 0; i < count; ++i) {
    // At scale 20, x 10 with nx 1 gives 0.5 + 0.5 = 1.
    dst[i].tu1 = dst[i].x / m_scale + dst[i].nx * 0.5f;
    dst[i].tv1 = dst[i].y / m_scale + dst[i].ny * 0.5f;
  }
}

CPTexAnim* CreateTexAnim(const std::string& kind, const std::vector<std::string>& parameters) {
  std::string name = kind;
  ToLower(name);
  struct Kind {
    const char* name;
    size_t count;
  };
  constexpr Kind kKinds[] = {
      {"anim", 3}, {"flick", 3}, {"movingtex", 2}, {"fade", 1}, {"environment", 1}};
  const auto known = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const Kind& k) { return name == k.name; });
  // The count and the number check happen before any parse, so the parsing below never sees a
  // wrong count or a non-number.
  if (known == std::end(kKinds) || parameters.size() != known->count ||
      !std::all_of(parameters.begin(), parameters.end(), IsNumber)) {
    return nullptr;
  }
  const auto& p = parameters;
  if (name == "anim") {
    const int columns = ParseInt(p[0]);
    const int rows = ParseInt(p[1]);
    // No cells to show: refused rather than dividing by zero.
    if (columns < 1 || rows < 1) {
      return nullptr;
    }
    return new CPTexAnimFrames(columns, rows, ParseFloat(p[2]));
  }
  if (name == "flick") {
    return new CPTexAnimFlick(ParseFloat(p[0]), ParseInt(p[1]), ParseInt(p[2]));
  }
  if (name == "movingtex") {
    return new CPTexAnimMovingTex(ParseFloat(p[0]), ParseFloat(p[1]));
  }
  if (name == "fade") {
    return new CPTexAnimFade(ParseFloat(p[0]));
  }
  // All other kinds have returned above, so only "environment" reaches this line.
  return new CPTexAnimEnvironment(ParseFloat(p[0]));
}
