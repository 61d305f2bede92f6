#include "Render/PSprite.h"

#include <cmath>

#include "Render/PBaseCamera.h"
#include "Render/PRenderNode.h"
#include "engine/Helpers.h"

CPSprite::CPSprite(float halfSize) : m_halfSize(halfSize) {}

CPSprite::~CPSprite() = default;

int CPSprite::GetVertexCount() {
  return UpdateFade() ? 4 : 0;
}

int CPSprite::GetIndexCount() {
  return UpdateFade() ? 6 : 0;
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
  if (!UpdateFade()) {
    return;
  }
  PMatrix facing = g_MainCamera ? g_MainCamera->GetViewInverse() : PMatrix();
  facing.SetTranslation(m_owner ? m_owner->GetWorldMatrix().GetTranslation() : PVector3());
  const PMatrix placement = MatrixRotationZ(m_rotation) * facing;
  const float s = m_halfSize;
  const float corners[4][4] = {
      {-s, -s, m_uMin, m_vMin},
      {s, -s, m_uMax, m_vMin},
      {s, s, m_uMax, m_vMax},
      {-s, s, m_uMin, m_vMax},
  };
  CPVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const PVector3 p = Vec3TransformCoord(PVector3(corners[i][0], corners[i][1], 0), placement);
    quad[i].x = p.x;
    quad[i].y = p.y;
    quad[i].z = p.z;
    quad[i].tu0 = corners[i][2];
    quad[i].tv0 = corners[i][3];
    quad[i].diffuse = m_color;
  }
  if (m_animated) {
    for (const auto& anim : m_texAnims) {
      anim->Apply(quad, quad, 4);
    }
  }
  std::copy(quad, quad + 4, vertices);
  const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
  for (uint16_t index : order) {
    *indices++ = uint16_t(base + index);
  }
}
