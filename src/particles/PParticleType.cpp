#include "particles/PParticleType.h"

#include <algorithm>
#include <cmath>

#include "Render/PBaseCamera.h"
#include "engine/PGlobalTimer.h"
#include "particles/PParticlesManager.h"

namespace {

constexpr int kMaxAtlasSide = 256;

// trunc(value x 255) of a fraction, brought into 0..1 first (not-a-number
// gives 0), so one channel never spills into the next.
uint32_t ChannelByte(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  return uint32_t(std::min(value, 1.0f) * 255.0f);
}

// A byte from a value meant to be 0..255: clamped, not-a-number gives 0.
uint32_t ClampByte(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  return value >= 255.0f ? 255u : uint32_t(value);
}

// One whole vertex: normal, specular and the second coordinate pair zero.
inline void WriteVertex(CPVertex& out, const PVector3& at, uint32_t color, float u, float v) {
  out.x = at.x;
  out.y = at.y;
  out.z = at.z;
  out.nx = out.ny = out.nz = 0;
  out.diffuse = color;
  out.specular = 0;
  out.tu0 = u;
  out.tv0 = v;
  out.tu1 = out.tv1 = 0;
}

// A camera-facing quad: corners p -/+ r -/+ t (r and t the camera's right and
// up axes times the half size) with the texture rectangle from (u0, v0).
inline void WriteBillboard(CPVertex* v, uint16_t* i, uint16_t b, const PVector3& p,
                           const PVector3& r, const PVector3& t, uint32_t color, float u0, float v0,
                           float du, float dv) {
  WriteVertex(v[0], p - r - t, color, u0, v0);
  WriteVertex(v[1], p + r - t, color, u0 + du, v0);
  WriteVertex(v[2], p + r + t, color, u0 + du, v0 + dv);
  WriteVertex(v[3], p - r + t, color, u0, v0 + dv);
  i[0] = b;
  i[1] = uint16_t(b + 2);
  i[2] = uint16_t(b + 1);
  i[3] = b;
  i[4] = uint16_t(b + 3);
  i[5] = uint16_t(b + 2);
}

}  // namespace

CPParticle::CPParticle(const CPParticle& other)
    : position(other.position),
      previousPosition(other.previousPosition),
      velocity(other.velocity),
      lastMovingVelocity(other.lastMovingVelocity),
      acceleration(other.acceleration),
      growthRate(other.growthRate),
      size(other.size),
      age(other.age),
      lifetime(other.lifetime),
      fade(other.fade),
      atlasRate(other.atlasRate),
      stretch(other.stretch),
      callback(other.callback) {
  if (other.followUp) {
    followUp = std::make_unique<CPParticleEmitInfo>();
    followUp->Assign(*other.followUp);
  }
  object = other.object;
}

CPParticle::CPParticle(CPParticle&& other) noexcept = default;

CPParticle& CPParticle::operator=(CPParticle&& other) noexcept = default;

CPParticle::~CPParticle() = default;

void CPParticle::SetObject(CPObject* newObject) {
  if (newObject != object.Get() || object.IsDangling()) {
    object = newObject;
  }
}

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

void CPParticleType::EvaluateKeyframes(float t, uint32_t* color, float* size) const {
  const size_t n = m_keyframes.size();
  if (n == 0) {
    *color = 0xFFFFFFFFu;
    return;
  }
  if (std::isnan(t)) {
    t = 1.0f;
  }
  CPParticleKeyframe value;
  if (t <= 0.0f || n == 1) {
    value = m_keyframes.front();
  } else if (t >= 1.0f) {
    value = m_keyframes.back();
  } else {
    const float spans = float(n - 1);
    const size_t i = std::min(size_t(spans * t), n - 2);
    const float f = (t - m_spanStarts[i]) * spans;
    const CPParticleKeyframe& a = m_keyframes[i];
    const CPParticleKeyframe& step = m_spanSteps[i];
    value.alpha = a.alpha + f * step.alpha;
    value.red = a.red + f * step.red;
    value.green = a.green + f * step.green;
    value.blue = a.blue + f * step.blue;
    value.size = a.size + f * step.size;
  }
  *color = ChannelByte(value.alpha) << 24 | ChannelByte(value.red) << 16 |
           ChannelByte(value.green) << 8 | ChannelByte(value.blue);
  *size = value.size;
}

int CPParticleType::CellAt(const CPParticle& particle) const {
  const double product = double(particle.atlasRate) * double(particle.age);
  if (!std::isfinite(product) || product < 0.0) {
    return 0;
  }
  return int(std::fmod(std::floor(product), double(m_cells)));
}

int CPParticleType::DrawnCount() const {
  if (!g_MainCamera) {
    return 0;
  }
  return int(std::min(m_particles.size(), size_t(m_drawLimit)));
}

void CPParticleType::PrepareAdd(CPParticle& particle) const {
  particle.previousPosition = particle.position;
  particle.atlasRate = float(m_cells) / particle.lifetime;
}

void CPParticleType::Add(CPParticle particle) {
  PrepareAdd(particle);
  m_particles.push_back(std::move(particle));
  m_active = true;
}

size_t CPParticleType::GetParticleCount() const {
  if (!m_updating) {
    return m_particles.size();
  }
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
  // It does not keep iterators valid: after a spawn or a callback both are
  // found again by index. Each kept particle moves down over the removed
  // ones, so the order stays.
  auto it = m_particles.begin();
  auto out = it;
  for (size_t i = 0; it != m_particles.end(); ++i, ++it) {
    m_visiting = i;
    m_clearedInUpdate = false;
    bool remove = i < m_clearedEnd;
    if (!remove) {
      CPParticle& p = *it;
      bool called = false;
      if (p.stretch && p.velocity.x != 0.0f && p.velocity.y != 0.0f && p.velocity.z != 0.0f) {
        p.lastMovingVelocity = p.velocity;
      }
      p.velocity += p.acceleration * dt;
      p.position += p.velocity * dt;
      p.size += p.growthRate * dt;
      if (p.followUp && p.age > p.lifetime * 0.5f) {
        const std::unique_ptr<CPParticleEmitInfo> request = std::move(p.followUp);
        request->position += p.position;
        if (CPParticlesManager* manager = GetParticlesManager()) {
          manager->AddParticle(*request);
          called = true;
        }
      }
      // An age or lifetime that is not a number ends the particle too.
      remove = m_clearedInUpdate || !(p.age <= p.lifetime);
      if (!remove) {
        p.age += dt;
        // The callback's object may have been deleted by its owner meanwhile.
        if (p.callback && !p.object.IsDangling()) {
          p.callback(p.GetObject(), &p);
          called = true;
        }
        remove = m_clearedInUpdate;
      }
      if (called) {
        it = m_particles.begin() + std::ptrdiff_t(i);
        out = m_particles.begin() + std::ptrdiff_t(m_kept);
      }
    }
    if (!remove) {
      if (m_kept != i) {
        *out = std::move(*it);
      }
      ++out;
      ++m_kept;
    }
  }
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
  const PVector3 right(viewInverse.m[0][0], viewInverse.m[0][1], viewInverse.m[0][2]);
  const PVector3 up(viewInverse.m[1][0], viewInverse.m[1][1], viewInverse.m[1][2]);
  const PVector3 eye = g_MainCamera->GetEye();
  const bool moved = g_FrameTime > 0.0f;

  auto it = m_particles.begin();
  for (int k = 0; k < count; ++k, ++it) {
    CPParticle& p = *it;
    CPVertex* v = vertices + 4 * k;
    uint16_t* i = indices + 6 * k;
    const uint16_t b = uint16_t(base + 4 * k);

    float s = p.growthRate * p.age + p.size;
    uint32_t color = 0xFFFFFFFFu;
    if (m_hasKeyframes) {
      const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
      EvaluateKeyframes(t, &color, &s);
    } else if (p.fade) {
      uint32_t alpha = 0;
      if (p.lifetime > p.age) {
        alpha = ClampByte(256.0f * (p.lifetime - p.age) / p.lifetime);
      }
      color = alpha << 24 | 0x00FFFFFFu;
    }

    if (m_atlas) {
      const int cell = CellAt(p);
      WriteBillboard(v, i, b, p.position, right * s, up * s, color, m_cellU[size_t(cell)],
                     m_cellV[size_t(cell)], m_cellWidth, m_cellHeight);
    } else if (p.stretch) {
      const PVector3& P = p.position;
      const PVector3 dir = Vec3Normalize(p.previousPosition - P);
      float length = Vec3Length(p.velocity);
      if (length == 0.0f) {
        length = Vec3Length(p.lastMovingVelocity);
      }
      const PVector3 E = P + dir * (3.0f * s * length);
      const PVector3 Q = Vec3Normalize(Vec3Cross(P - eye, E - P)) * s;
      WriteVertex(v[0], P - Q, color, 0, 0);
      WriteVertex(v[1], P + Q, color, 1, 0);
      WriteVertex(v[2], E + Q, color, 1, 1);
      WriteVertex(v[3], E - Q, color, 0, 1);
      const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
      for (int n = 0; n < 6; ++n) {
        i[n] = uint16_t(b + order[n]);
      }
    } else {
      WriteBillboard(v, i, b, p.position, right * s, up * s, color, 0, 0, 1, 1);
    }
    if (moved) {
      p.previousPosition = p.position;
    }
  }
}
