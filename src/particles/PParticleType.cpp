#include "particles/PParticleType.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Render/PBaseCamera.h"
#include "Render/PVertexWrite.h"
#include "engine/PGlobalTimer.h"
#include "particles/PParticlesManager.h"
#include "platform/MathLanes.h"

namespace {

constexpr int kMaxAtlasSide = 256;

// A keyframe's colour (alpha, red, green and blue, in that order) in lanes.
static_assert(offsetof(CPParticleKeyframe, alpha) == 0 && offsetof(CPParticleKeyframe, blue) == 12);
PLanes ColourLanes(const CPParticleKeyframe& keyframe) {
  PLanes lanes;
  std::memcpy(&lanes, &keyframe, sizeof(lanes));
  return lanes;
}

// Each channel as trunc(value x 255) of the fraction brought into 0..1 first
// (not-a-number gives 0), so one channel never spills into the next; packed
// alpha, red, green, blue from the high byte down.
uint32_t ChannelBytes(const PLanes& channels) {
  constexpr PLanes kOne = {1, 1, 1, 1};
  // std::min(value, 1.0f), then the truncation; lanes not above zero give 0.
  const PLanes clipped = LaneMin(channels, kOne);
  const PLaneMask bytes = __builtin_convertvector(clipped * 255.0f, PLaneMask) & (channels > 0.0f);
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
         uint32_t(bytes[3]);
}

// A byte from a value meant to be 0..255: clamped, not-a-number gives 0.
uint32_t ClampByte(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  return value >= 255.0f ? 255u : uint32_t(value);
}

// A camera-facing quad: corners p -/+ r -/+ t (r and t the camera's right and
// up axes times the half size) with the texture rectangle from (u0, v0).
inline void WriteBillboard(CPVertex* v, uint16_t* i, uint16_t b, const PLanes& p, const PLanes& r,
                           const PLanes& t, const PVertexRow& colourRow, float u0, float v0,
                           float du, float dv) {
  WriteVertex(v[0], p - r - t, colourRow, u0, v0);
  WriteVertex(v[1], p + r - t, colourRow, u0 + du, v0);
  WriteVertex(v[2], p + r + t, colourRow, u0 + du, v0 + dv);
  WriteVertex(v[3], p - r + t, colourRow, u0, v0 + dv);
  constexpr PQuadIndices kOrder = {0, 2, 1, 0, 3, 2};
  WriteQuadIndices(i, b, kOrder);
}

}  // namespace

CPParticle::CPParticle(const CPParticle& other)
    : position(other.position),
      previousPosition(other.previousPosition),
      velocity(other.velocity),
      acceleration(other.acceleration),
      growthRate(other.growthRate),
      size(other.size),
      age(other.age),
      lifetime(other.lifetime),
      atlasRate(other.atlasRate),
      fade(other.fade),
      stretch(other.stretch),
      lastMovingVelocity(other.lastMovingVelocity) {
  if (!other.links) {
    return;
  }
  links = std::make_unique<CPParticleLinks>();
  links->callback = other.links->callback;
  if (other.links->followUp) {
    links->followUp = std::make_unique<CPParticleEmitInfo>();
    links->followUp->Assign(*other.links->followUp);
  }
  links->object = other.links->object;
}

CPParticle::CPParticle(CPParticle&& other) noexcept = default;

CPParticle& CPParticle::operator=(CPParticle&& other) noexcept = default;

CPParticle::~CPParticle() = default;

CPParticleType::CPParticleType() : CPRenderObject(nullptr) {}

CPParticleType::~CPParticleType() = default;

void CPParticleType::SetAtlas(int columns, int rows) {
  m_atlasColumns = std::clamp(columns, 1, kMaxAtlasSide);
  m_atlasRows = std::clamp(rows, 1, kMaxAtlasSide);
  m_cells = m_atlasColumns * m_atlasRows;
  m_cellWidth = 1.0f / float(m_atlasColumns);
  m_cellHeight = 1.0f / float(m_atlasRows);
  m_cellU.clear();
  m_cellV.clear();
  m_atlas = m_cells > 1;
  if (!m_atlas) {
    return;
  }
  for (int row = 0; row < m_atlasRows; ++row) {
    for (int column = 0; column < m_atlasColumns; ++column) {
      m_cellU.push_back(float(column) / float(m_atlasColumns));
      m_cellV.push_back(float(row) / float(m_atlasRows));
    }
  }
}

void CPParticleType::SetKeyframes(const std::vector<CPParticleKeyframe>& keyframes) {
  m_keyframes.insert(m_keyframes.end(), keyframes.begin(), keyframes.end());
  m_hasKeyframes = !m_keyframes.empty();
  // What every quad's colour would otherwise work out again: where each span
  // starts and how far its values move.
  m_spanStarts.clear();
  m_spanSteps.clear();
  const size_t n = m_keyframes.size();
  const float spans = float(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const CPParticleKeyframe& a = m_keyframes[i];
    const CPParticleKeyframe& b = m_keyframes[i + 1];
    m_spanStarts.push_back(float(i) / spans);
    m_spanSteps.push_back(
        {b.alpha - a.alpha, b.red - a.red, b.green - a.green, b.blue - a.blue, b.size - a.size});
  }
}

namespace {

// The keyframe colour and size at a fraction t of the life, from the type's
// keyframes and spans, taken once per fill: the vertex writes may alias any
// member, which would otherwise be read again for every particle.
struct KeyframeTable {
  const CPParticleKeyframe* frames;
  const float* spanStarts;
  const CPParticleKeyframe* spanSteps;
  size_t n;
  float spans;

  KeyframeTable(const std::vector<CPParticleKeyframe>& keyframes, const std::vector<float>& starts,
                const std::vector<CPParticleKeyframe>& steps)
      : frames(keyframes.data()),
        spanStarts(starts.data()),
        spanSteps(steps.data()),
        n(keyframes.size()),
        spans(float(keyframes.size() - 1)) {}

  [[gnu::always_inline]] void At(float t, uint32_t* color, float* size) const {
    if (n == 0) {
      *color = 0xFFFFFFFFu;
      return;
    }
    if (std::isnan(t)) {
      t = 1.0f;
    }
    PLanes channels;
    if (t <= 0.0f || n == 1) {
      channels = ColourLanes(frames[0]);
      *size = frames[0].size;
    } else if (t >= 1.0f) {
      channels = ColourLanes(frames[n - 1]);
      *size = frames[n - 1].size;
    } else {
      // Below n - 1 with t below 1: an int holds it.
      const size_t i = std::min(size_t(int(spans * t)), n - 2);
      const float f = (t - spanStarts[i]) * spans;
      const CPParticleKeyframe& a = frames[i];
      const CPParticleKeyframe& step = spanSteps[i];
      channels = ColourLanes(a) + f * ColourLanes(step);
      *size = a.size + f * step.size;
    }
    *color = ChannelBytes(channels);
  }
};

// The colour and size of particles with keyframes. They depend on the age
// and lifetime alone, and the particles of one burst share both: the last
// particle's are reused.
class KeyframeLook {
 public:
  explicit KeyframeLook(const KeyframeTable& keyframes) : m_keyframes(keyframes) {}

  [[gnu::always_inline]] void Of(const CPParticle& p, uint32_t* color, float* size) {
    uint64_t key;
    static_assert(offsetof(CPParticle, lifetime) == offsetof(CPParticle, age) + sizeof(float));
    std::memcpy(&key, &p.age, sizeof(key));
    if (!m_known || key != m_lastKey) {
      const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
      m_keyframes.At(t, &m_lastColor, &m_lastSize);
      m_lastKey = key;
      m_known = true;
    }
    *color = m_lastColor;
    *size = m_lastSize;
  }

 private:
  const KeyframeTable& m_keyframes;
  // The age and lifetime bits of the last particle, and its colour and size.
  bool m_known = false;
  uint64_t m_lastKey = 0;
  uint32_t m_lastColor = 0;
  float m_lastSize = 0;
};

// White, its alpha the share of the particle's life that is left.
uint32_t FadeColour(const CPParticle& p) {
  uint32_t alpha = 0;
  if (p.lifetime > p.age) {
    alpha = ClampByte(256.0f * (p.lifetime - p.age) / p.lifetime);
  }
  return alpha << 24 | 0x00FFFFFFu;
}

// A quad of width 2 s from the particle back along its path, 3 s times its
// speed long (its last moving speed when it stands), turned to the eye.
inline void WriteStretched(CPVertex* v, uint16_t* i, uint16_t b, const CPParticle& p, float s,
                           const PVector3& eye, const PVertexRow& colourRow) {
  const PVector3& P = p.position;
  const PVector3 dir = Vec3Normalize(p.previousPosition - P);
  float length = Vec3Length(p.velocity);
  if (length == 0.0f) {
    length = Vec3Length(p.lastMovingVelocity);
  }
  const PVector3 E = P + dir * (3.0f * s * length);
  const PVector3 Q = Vec3Normalize(Vec3Cross(P - eye, E - P)) * s;
  WriteVertex(v[0], LanesOf(P - Q), colourRow, 0, 0);
  WriteVertex(v[1], LanesOf(P + Q), colourRow, 1, 0);
  WriteVertex(v[2], LanesOf(E + Q), colourRow, 1, 1);
  WriteVertex(v[3], LanesOf(E - Q), colourRow, 0, 1);
  constexpr PQuadIndices kOrder = {0, 1, 2, 0, 2, 3};
  WriteQuadIndices(i, b, kOrder);
}

}  // namespace

void CPParticleType::EvaluateKeyframes(float t, uint32_t* color, float* size) const {
  KeyframeTable(m_keyframes, m_spanStarts, m_spanSteps).At(t, color, size);
}

int CPParticleType::CellAt(const CPParticle& particle) const {
  const double product = double(particle.atlasRate) * double(particle.age);
  if (!std::isfinite(product) || product < 0.0) {
    return 0;
  }
  // A whole number below 2^53 is exact as an integer, and its remainder the
  // one fmod gives; fmod itself is a library call per particle.
  const double whole = std::floor(product);
  if (whole < 9007199254740992.0) {
    return int(int64_t(whole) % m_cells);
  }
  return int(std::fmod(whole, double(m_cells)));
}

int CPParticleType::DrawnCount() const {
  if (!g_MainCamera) {
    return 0;
  }
  return int(std::min(m_particles.size(), size_t(m_drawLimit)));
}

void CPParticleType::Stored(CPParticle& particle) {
  particle.previousPosition = particle.position;
  particle.atlasRate = float(m_cells) / particle.lifetime;
  m_active = true;
}

void CPParticleType::Add(CPParticle particle) {
  Stored(m_particles.emplace_back(std::move(particle)));
}

void CPParticleType::Add(const CPParticleEmitInfo& request,
                         std::unique_ptr<CPParticleLinks> links) {
  Stored(m_particles.emplace_back(request, std::move(links)));
}

void CPParticleType::Add(const CPParticleEmitInfo& request) {
  Stored(m_particles.emplace_back(request, nullptr));
}

size_t CPParticleType::CountDuringUpdate() const {
  // The kept ones, the one being visited, and those after it not cleared.
  const size_t rest = std::max(m_visiting + 1, m_clearedEnd);
  return m_kept + 1 + (m_particles.size() - std::min(rest, m_particles.size()));
}

void CPParticleType::Clear() {
  if (m_updating) {
    // The walk still stands on one particle: it removes that one itself.
    m_kept = 0;
    m_clearedEnd = m_particles.size();
    m_clearedInUpdate = true;
    return;
  }
  m_particles.clear();
  m_active = false;
}

void CPParticleType::Update() {
  const float dt = g_FrameTime;
  m_updating = true;
  m_kept = 0;
  m_clearedEnd = 0;
  // Follow-ups and callbacks may append to this list while it is walked;
  // appending keeps references valid, and the new particles are visited too.
  // It does not keep iterators valid: after a spawn or a callback the walk's
  // two are found again by index, and the end again. Each kept particle moves
  // down over the removed ones, so the order stays.
  auto it = m_particles.begin();
  auto out = it;
  // The walk's state is read and changed (GetParticleCount, Clear) only by
  // what a follow-up or callback calls, so it is kept here and handed over
  // around those calls alone: most particles have neither.
  size_t kept = 0;
  auto end = m_particles.end();
  for (size_t i = 0; it != end; ++i, ++it) {
    bool remove = i < m_clearedEnd;
    if (!remove) {
      CPParticle& p = *it;
      if (p.stretch && p.velocity.x != 0.0f && p.velocity.y != 0.0f && p.velocity.z != 0.0f) {
        p.lastMovingVelocity = p.velocity;
      }
      p.velocity += p.acceleration * dt;
      p.position += p.velocity * dt;
      p.size += p.growthRate * dt;
      // An age or lifetime that is not a number ends the particle too.
      if (!p.links) {
        remove = !(p.age <= p.lifetime);
        if (!remove) {
          p.age += dt;
        }
      } else {
        m_visiting = i;
        m_kept = kept;
        m_clearedInUpdate = false;
        bool called = false;
        if (p.links->followUp && p.age > p.lifetime * 0.5f) {
          const std::unique_ptr<CPParticleEmitInfo> request = std::move(p.links->followUp);
          request->position += p.position;
          if (CPParticlesManager* manager = GetParticlesManager()) {
            manager->AddParticle(*request);
            called = true;
          }
        }
        remove = m_clearedInUpdate || !(p.age <= p.lifetime);
        if (!remove) {
          p.age += dt;
          // The callback's object may have been deleted by its owner meanwhile.
          if (p.links->callback && !p.links->object.IsDangling()) {
            p.links->callback(p.GetObject(), &p);
            called = true;
          }
          remove = m_clearedInUpdate;
        }
        if (called) {
          kept = m_kept;
          it = m_particles.begin() + std::ptrdiff_t(i);
          out = m_particles.begin() + std::ptrdiff_t(kept);
          end = m_particles.end();
        }
      }
    }
    if (!remove) {
      if (kept != i) {
        *out = std::move(*it);
      }
      ++out;
      ++kept;
    }
  }
  m_kept = kept;
  m_particles.erase(m_particles.begin() + std::ptrdiff_t(m_kept), m_particles.end());
  m_updating = false;
  m_clearedInUpdate = false;
  if (m_particles.empty()) {
    m_active = false;
  }
}

void CPParticleType::Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) {
  const int count = DrawnCount();
  if (count == 0) {
    return;
  }
  // The billboard matrix is the inverse view with the particle as its
  // translation: a corner (x, y, 0) lands at p + x * right + y * up.
  const PMatrix& viewInverse = g_MainCamera->GetViewInverse();
  const PLanes right = {viewInverse.m[0][0], viewInverse.m[0][1], viewInverse.m[0][2], 0};
  const PLanes up = {viewInverse.m[1][0], viewInverse.m[1][1], viewInverse.m[1][2], 0};
  const PVector3 eye = g_MainCamera->GetEye();
  const bool moved = g_FrameTime > 0.0f;
  const bool hasKeyframes = m_hasKeyframes;
  const KeyframeTable keyframes(m_keyframes, m_spanStarts, m_spanSteps);
  const bool atlas = m_atlas;
  const float* cellU = m_cellU.data();
  const float* cellV = m_cellV.data();
  const float cellWidth = m_cellWidth;
  const float cellHeight = m_cellHeight;
  KeyframeLook look(keyframes);

  auto it = m_particles.begin();
  for (int k = 0; k < count; ++k, ++it) {
    CPParticle& p = *it;
    CPVertex* v = vertices + 4 * k;
    uint16_t* i = indices + 6 * k;
    const uint16_t b = uint16_t(base + 4 * k);

    float s = p.growthRate * p.age + p.size;
    uint32_t color = 0xFFFFFFFFu;
    if (hasKeyframes) {
      look.Of(p, &color, &s);
    } else if (p.fade) {
      color = FadeColour(p);
    }
    const PVertexRow colourRow = ColourRow(color);

    if (atlas) {
      const int cell = CellAt(p);
      WriteBillboard(v, i, b, LanesOf(p.position), right * s, up * s, colourRow, cellU[cell],
                     cellV[cell], cellWidth, cellHeight);
    } else if (p.stretch) {
      WriteStretched(v, i, b, p, s, eye, colourRow);
    } else {
      WriteBillboard(v, i, b, LanesOf(p.position), right * s, up * s, colourRow, 0, 0, 1, 1);
    }
    if (moved) {
      p.previousPosition = p.position;
    }
  }
}
