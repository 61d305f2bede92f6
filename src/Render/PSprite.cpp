#include "Render/PSprite.h"

#include <algorithm>
#include <cmath>

#include "Render/PBaseCamera.h"
#include "Render/PRenderNode.h"
#include "Render/PVertexWrite.h"
#include "engine/Helpers.h"
#include "platform/MathLanes.h"

CPSprite::CPSprite(float halfSize) : m_halfSize(halfSize) {}

CPSprite::~CPSprite() = default;

// Most sprites never fade: they are shown without the fade's call, which a
// frame makes five times for every sprite.
int CPSprite::GetVertexCount() {
  return m_fadeAngle == 0.0f || UpdateFade() ? 4 : 0;
}

int CPSprite::GetIndexCount() {
  return m_fadeAngle == 0.0f || UpdateFade() ? 6 : 0;
}

void CPSprite::SetFacing(const PVector3& direction, float fadeAngle) {
  m_facing = direction;
  m_fadeAngle = fadeAngle;
}

void CPSprite::SetTextureRect(float uMin, float vMin, float uMax, float vMax) {
  m_uMin = uMin;
  m_vMin = vMin;
  m_uMax = uMax;
  m_vMax = vMax;
}

void CPSprite::AddTexAnim(CPTexAnim* anim) {
  if (anim) {
    m_texAnims.emplace_back(anim);
    m_animated = true;
  }
}

void CPSprite::CopyFrom(const CPSprite& source) {
  m_material = source.m_material;
  m_halfSize = source.m_halfSize;
  m_rotation = source.m_rotation;
  m_color = source.m_color;
  m_uMin = source.m_uMin;
  m_vMin = source.m_vMin;
  m_uMax = source.m_uMax;
  m_vMax = source.m_vMax;
  m_facing = source.m_facing;
  m_fadeAngle = source.m_fadeAngle;
  m_texAnims.clear();
  m_animated = false;
  for (const auto& anim : source.m_texAnims) {
    AddTexAnim(anim->Clone());
  }
}

bool CPSprite::UpdateFade() {
  if (m_fadeAngle == 0.0f || !g_MainCamera || !m_owner) {
    return true;
  }
  const PVector3 position = m_owner->GetWorldMatrix().GetTranslation();
  const PVector3 eye = g_MainCamera->GetEye();
  const PVector3 toEye = Vec3Normalize(PVector3(eye.x - position.x, eye.y - position.y, 0));
  const CPRenderNode* root = m_owner;
  while (root->GetNodeParent()) {
    root = root->GetNodeParent();
  }
  const PVector3 facing = Vec3Normalize(
      Vec3TransformNormal(m_facing, MatrixRotationQuaternion(root->GetOrientation())));
  // Straight above or below the sprite there is no horizontal direction: it
  // counts as seen head on.
  const float angle = Vec3LengthSq(toEye) > 0.0f ? std::fabs(SafeAcos(Vec3Dot(toEye, facing))) : 0;
  if (angle > m_fadeAngle) {
    return false;
  }
  const uint32_t grey = uint32_t((1.0f - angle / m_fadeAngle * 0.7f) * 255.0f);
  m_color = grey * 0x01010101u;
  return true;
}

void CPSprite::Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) {
  if (m_fadeAngle != 0.0f && !UpdateFade()) {
    return;
  }
  // Each corner goes through the turn about z by the rotation, then the
  // view's inverse moved to the owner, as Vec3TransformCoord through the
  // product of the two takes it: every row and corner sums its products in
  // the same order, four lanes at once, with no matrix made.
  static const PMatrix kIdentity;
  const PMatrix& view = g_MainCamera ? g_MainCamera->GetViewInverse() : kIdentity;
  const PVector3 at = m_owner ? m_owner->GetWorldMatrix().GetTranslation() : PVector3();
  const PLanes f0 = RowOf(view, 0), f1 = RowOf(view, 1), f2 = RowOf(view, 2);
  const PLanes f3 = {at.x, at.y, at.z, view.m[3][3]};
  // sin(+-0) is +-0 and cos(+-0) is 1: an unturned sprite spares both.
  const bool turned = m_rotation != 0.0f;
  const float c = turned ? std::cos(m_rotation) : 1.0f;
  const float s = turned ? std::sin(m_rotation) : m_rotation;
  const PLanes p0 = c * f0 + s * f1 + 0.0f * f2 + 0.0f * f3;
  const PLanes p1 = -s * f0 + c * f1 + 0.0f * f2 + 0.0f * f3;
  const PLanes p2 = 0.0f * f0 + 0.0f * f1 + 1.0f * f2 + 0.0f * f3;
  const PLanes p3 = 0.0f * f0 + 0.0f * f1 + 0.0f * f2 + 1.0f * f3;
  // Corner (x, y) with x and y each -h or h is x * p0 + y * p1 + 0 * p2 +
  // 1 * p3, summed in that order; the products are made once for the four.
  const float h = m_halfSize;
  const PLanes low0 = -h * p0, high0 = h * p0;
  const PLanes low1 = -h * p1, high1 = h * p1;
  const PLanes flat = 0.0f * p2;
  const PLanes moved = 1.0f * p3;
  const PLanes corners[4] = {
      low0 + low1 + flat + moved,
      high0 + low1 + flat + moved,
      high0 + high1 + flat + moved,
      low0 + high1 + flat + moved,
  };
  const float u[4] = {m_uMin, m_uMax, m_uMax, m_uMin};
  const float v[4] = {m_vMin, m_vMin, m_vMax, m_vMax};
  constexpr PQuadIndices kOrder = {0, 2, 1, 0, 3, 2};
  const auto corner = [&](int i) { return DividedByW(corners[i]); };
  if (!m_animated) {
    // Written in place, row by row, as a value-initialised vertex holds the
    // fields a sprite leaves alone.
    const PVertexRow colourRow = ColourRow(m_color);
    for (int i = 0; i < 4; ++i) {
      WriteVertex(vertices[i], corner(i), colourRow, u[i], v[i]);
    }
    WriteQuadIndices(indices, base, kOrder);
    return;
  }
  // Animated: made here for the animations to change, then copied whole (the
  // frame's buffer may be memory that is slow to read back).
  CPVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const PLanes p = corner(i);
    quad[i].x = p[0];
    quad[i].y = p[1];
    quad[i].z = p[2];
    quad[i].tu0 = u[i];
    quad[i].tv0 = v[i];
    quad[i].diffuse = m_color;
  }
  for (const auto& anim : m_texAnims) {
    anim->Apply(quad, quad, 4);
  }
  std::copy(quad, quad + 4, vertices);
  WriteQuadIndices(indices, base, kOrder);
}
