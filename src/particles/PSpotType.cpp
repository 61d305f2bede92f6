/*
 * Keeps one world-space quad per spot in m_quads, parallel to the particle list and in the same
 * order. Stored builds each spot's quad once. Update compacts both containers together, dropping
 * spots that are too far from the main camera's target or past their lifetime. Fill copies the
 * drawn quads into the vertex buffer with a fresh colour and atlas cell. The two containers must
 * stay the same length and order, which is why Clear empties the quads as well as the particles.
 */
#include "particles/PSpotType.h"

#include <cstddef>
#include <cstring>

#include "Render/PBaseCamera.h"
#include "engine/PGlobalTimer.h"

void CPSpotType::Stored(CPParticle& particle) {
  CPParticleType::Stored(particle);
  // The rotation angles come from the velocity. The rotations come before the translation, so the
  // corners are turned about the spot's centre and then moved to its position.
  const PMatrix world =
      MatrixRotationZ(particle.velocity.z) * MatrixRotationY(particle.velocity.y) *
      MatrixRotationX(particle.velocity.x) *
      MatrixTranslation(particle.position.x, particle.position.y, particle.position.z);
  const float s = particle.size;
  // A square of side 2 × size, set 0.03 off the spot's own plane.
  const PVector3 corners[4] = {{-s, -s, 0.03f}, {s, -s, 0.03f}, {s, s, 0.03f}, {-s, s, 0.03f}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Without an atlas the quad spans the whole texture. With one it maps the first cell, and Fill
  // re-maps it each frame.
  const float u0 = HasAtlas() ? GetCellU()[0] : 0.0f;
  const float v0 = HasAtlas() ? GetCellV()[0] : 0.0f;
  const float du = HasAtlas() ? GetCellWidth() : 1.0f;
  const float dv = HasAtlas() ? GetCellHeight() : 1.0f;
  std::array<CPVertex, 4> quad;
  for (int i = 0; i < 4; ++i) {
    const PVector3 p = Vec3TransformCoord(corners[i], world);
    quad[i].x = p.x;
    quad[i].y = p.y;
    quad[i].z = p.z;
    quad[i].nz = 1.0f;
    quad[i].tu0 = u0 + uv[i][0] * du;
    quad[i].tv0 = v0 + uv[i][1] * dv;
  }
  m_quads.push_back(quad);
}

void CPSpotType::Update() {
  const float dt = g_FrameTime;
  // Kept spots and their quads move down over the removed ones, in order.
  size_t kept = 0;
  for (size_t i = 0; i < m_particles.size(); ++i) {
    CPParticle& spot = m_particles[i];
    const PVector3& p = spot.position;
    bool remove = false;
    // Without a main camera there is no target to measure from.
    if (g_MainCamera) {
      const PVector3& target = g_MainCamera->GetTarget();
      remove = p.x > target.x + kKeepDistance || p.x < target.x - kKeepDistance ||
               p.y > target.y + kKeepDistance || p.y < target.y - kKeepDistance;
    }
    // An age or lifetime that is not a number ends the spot too.
    remove = remove || !(spot.age <= spot.lifetime);
    if (remove) {
      continue;
    }
    // Age is tested before it grows, so a spot whose age passes its lifetime in this frame is
    // removed in the next one.
    spot.age += dt;
    if (kept != i) {
      m_particles[kept] = std::move(spot);
      // The quad moves to the same index as its spot, keeping the pairs aligned.
      m_quads[kept] = m_quads[i];
    }
    ++kept;
  }
  m_particles.erase(m_particles.begin() + std::ptrdiff_t(kept), m_particles.end());
  m_quads.erase(m_quads.begin() + std::ptrdiff_t(kept), m_quads.end());
  if (m_particles.empty()) {
    // Once empty, the type reports inactive, so the manager's walk drops it from the active list.
    m_active = false;
  }
}

void CPSpotType::Clear() {
  m_quads.clear();
  CPParticleType::Clear();
}

void CPSpotType::Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) {
  const int count = DrawnCount();
  auto quad = m_quads.begin();
  auto it = m_particles.begin();
  for (int k = 0; k < count; ++k, ++it, ++quad) {
    const CPParticle& spot = *it;
    uint32_t color = 0xFFFFFFFFu;
    // Fading starts at 60% of the lifetime. With lifetime 10 and age 8, value = 2.5 × 256 × 2 / 10
    // = 128, giving 0x80808080. Every byte is set, alpha included.
    if (spot.fade && spot.age > 0.6f * spot.lifetime) {
      uint32_t g = 0;
      if (spot.lifetime > spot.age) {
        // At most 255: a full 256 would wrap to a transparent black byte.
        const float value = 2.5f * 256.0f * (spot.lifetime - spot.age) / spot.lifetime;
        g = value >= 255.0f ? 255u : (value > 0.0f ? uint32_t(value) : 0u);
      }
      color = g * 0x01010101u;
    }
    std::array<CPVertex, 4>& stored = *quad;
    if (HasAtlas()) {
      const int cell = CellAt(spot);
      const float u0 = GetCellU()[size_t(cell)];
      const float v0 = GetCellV()[size_t(cell)];
      const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int i = 0; i < 4; ++i) {
        stored[i].tu0 = u0 + uv[i][0] * GetCellWidth();
        stored[i].tv0 = v0 + uv[i][1] * GetCellHeight();
      }
    }
    CPVertex* out = vertices + 4 * k;
    // The copy is taken before the colour is written, so the colour goes into both the output and
    // the stored quad.
    std::memcpy(out, stored.data(), sizeof(stored));
    for (int i = 0; i < 4; ++i) {
      stored[i].diffuse = color;
      out[i].diffuse = color;
    }
    // Each spot takes 4 vertices and two triangles (0,1,2 and 0,2,3). With base 8, spot k = 1 uses
    // vertices 12 to 15.
    const uint16_t b = uint16_t(base + 4 * k);
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int n = 0; n < 6; ++n) {
      indices[6 * k + n] = uint16_t(b + order[n]);
    }
  }
}
