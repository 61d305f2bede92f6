/*
 * Keeps one textured quad on the sky sphere and switches its effect and texture. BuildQuad makes
 * the four source vertices once, then loads the current texture and effect 1. Each frame Draw
 * combines the orbit, a turn that faces the quad towards the centre and a turn that keeps it
 * upright. It transforms the source vertices through them and draws the result. SkyRotation and
 * ClampedAcos keep those turns defined for a zero axis and for dot products that rounding pushes
 * just past ±1.
 */
#include "DynamicSky/SkyLayer.h"

#include <algorithm>
#include <cmath>

PMatrix SkyRotation(const PVector3& axis, float angle) {
  // Parallel vectors give a zero cross product here; the identity is returned instead of rotating
  // about it.
  if (Vec3LengthSq(axis) < 1e-12f) {
    return PMatrix();
  }
  return MatrixRotationAxis(axis, angle);
}

float ClampedAcos(float x) {
  return std::acos(std::clamp(x, -1.0f, 1.0f));
}

void SkyLayer::SetEffectNames(const std::string& name0, const std::string& name1) {
  m_effectNames = {name0, name1};
}

void SkyLayer::AddTexture(const std::string& name) {
  m_textureNames.push_back(name);
}

void SkyLayer::BuildQuad(float halfSize) {
  const float h = halfSize;
  // Each row is x, z, u, v: the quad lies in the X-Z plane with texture corners from 0 to 1.
  const float corners[4][4] = {{-h, -h, 0, 0}, {h, -h, 1, 0}, {h, h, 1, 1}, {-h, h, 0, 1}};
  std::vector<CPVertex> vertices;
  for (const auto& c : corners) {
    CPVertex v;
    v.x = c[0];
    v.z = c[1];
    v.nx = v.ny = v.nz = 1;
    v.diffuse = 0xFF000014u;
    v.tu0 = c[2];
    v.tv0 = c[3];
    vertices.push_back(v);
  }
  SetGeometry(vertices, {0, 1, 2, 0, 2, 3}, false);
  if (!m_textureNames.empty()) {
    LoadTexture(m_textureNames[size_t(m_textureIndex)]);
  }
  LoadEffect(m_effectNames[1]);
}

void SkyLayer::SelectEffect(int index) {
  if (index != 0 && index != 1) {
    return;
  }
  m_effectIndex = index;
  LoadEffect(m_effectNames[size_t(index)]);
}

void SkyLayer::NextTexture() {
  if (m_textureNames.empty()) {
    return;
  }
  if (++m_textureIndex >= int(m_textureNames.size())) {
    m_textureIndex = 0;
  }
  LoadTexture(m_textureNames[size_t(m_textureIndex)]);
}

void SkyLayer::SetAlpha(int alpha) {
  for (CPVertex& v : m_drawn) {
    // The alpha is masked to one byte and goes in the top byte; the low byte stays 0x14, so alpha
    // 255 gives 0xFF000014, as BuildQuad sets.
    v.diffuse = (uint32_t(alpha & 0xFF) << 24) | 0x14u;
  }
}

void SkyLayer::Draw(float frameTime) {
  const PMatrix orbit = m_baseOrientation * SkyRotation(m_axis, m_angle - m_keyframeAngle + kPi);
  m_position = Vec3TransformCoord(PVector3(m_distance, 0, 0), orbit);

  // Facing: +Y turned onto the direction towards the centre.
  const PVector3 n = Vec3Normalize(-m_position);
  PMatrix facing = SkyRotation(PVector3(n.z, 0, -n.x), ClampedAcos(n.y));
  // Straight below the centre, the turn axis (n.z, 0, -n.x) is zero and SkyRotation would return
  // the identity; a half turn about X maps +Y onto -Y instead.
  if (n.x == 0 && n.z == 0 && n.y < 0) {
    facing = MatrixRotationX(kPi);
  }
  const PMatrix scale = MatrixScaling(m_keyframeScale, m_keyframeScale, m_keyframeScale);

  // Upright: the quad's Z turned onto the direction that is up on the sphere.
  const PVector3 h = Vec3Normalize(PVector3(-m_position.x, 0, -m_position.z));
  const PVector3 across = Vec3TransformCoord(h, MatrixRotationY(kPi / 2));
  // The direction towards the centre, given a quarter turn about the horizontal line across it:
  // the way up on the sphere at the quad.
  const PVector3 w = Vec3Normalize(Vec3TransformCoord(-m_position, SkyRotation(across, kPi / 2)));
  const PVector3 z1 = Vec3TransformCoord(PVector3(0, 0, 1), facing);
  const PMatrix upright = SkyRotation(Vec3Cross(z1, w), ClampedAcos(Vec3Dot(z1, w)));

  TransformVertices(scale * facing * upright *
                    MatrixTranslation(m_position.x, m_position.y, m_position.z));
  SetGeometry(m_source, m_indices, true);
  VertexObject::Draw(frameTime);
}
