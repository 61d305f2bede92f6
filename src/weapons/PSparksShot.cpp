#include "weapons/PSparksShot.h"

#include <cmath>

#include "engine/Helpers.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "weapons/PShotParams.h"

namespace {

// The particles one launch may add.
constexpr int32_t kMaxCount = 10000;
constexpr float kDegrees = kPi / 180;
// Each spark's speed and lifetime grow by up to this share.
constexpr float kSpread = 0.4f;

}  // namespace

bool CPSparksShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(8);
  m_type = params.Text(0, "particle type");
  m_count = params.Int(1, "particle count", 0, kMaxCount);
  m_size = params.Number(2, "particle size");
  m_speed = params.Number(3, "speed");
  m_coneHalfAngle = params.Number(4, "cone half angle");
  m_fade = params.Int(5, "fade flag", INT32_MIN, INT32_MAX) != 0;
  m_lifetime = params.Number(6, "particle lifetime");
  if (!params.IsGood()) {
    return false;
  }
  return CPShot::SetParams(params);
}

CPSmartPtr<CPShot> CPSparksShot::Clone() {
  auto* clone = new CPSparksShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_type = m_type;
  clone->m_count = m_count;
  clone->m_size = m_size;
  clone->m_speed = m_speed;
  clone->m_coneHalfAngle = m_coneHalfAngle;
  clone->m_fade = m_fade;
  clone->m_lifetime = m_lifetime;
  return clone;
}

void CPSparksShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  m_launchDirection = Vec3Normalize(m_launchDirection);
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  const PVector3& n = m_launchDirection;
  // Turns the cone's +z axis onto the direction; along z itself there is no
  // axis to turn about, and -z is half a turn about x.
  const PVector3 axis(-n.y, n.x, 0);
  const PMatrix turn = Vec3LengthSq(axis) > 1e-12f ? MatrixRotationAxis(axis, SafeAcos(n.z))
                       : n.z < 0                   ? MatrixRotationAxis(PVector3(1, 0, 0), kPi)
                                                   : PMatrix::Identity();
  CPParticleEmitInfo info;
  info.typeName = m_type;
  info.position = position;
  info.acceleration = PVector3(0, 0, -kFall);
  info.startSize = m_size;
  info.fade = m_fade;
  CPParticleType* type = particles->FindType(info.typeName);
  for (int32_t i = 0; i < m_count; ++i) {
    const float yaw = float(Rand() % 360) * kDegrees;
    const float pitch = ShotRandom01() * m_coneHalfAngle * kDegrees;
    const float speed = (1 + kSpread * ShotRandom01()) * m_speed;
    const PVector3 v(std::cos(yaw) * std::sin(pitch), std::sin(yaw) * std::sin(pitch),
                     std::cos(pitch));
    info.velocity = Vec3TransformCoord(v * speed, turn);
    info.lifetime = (1 + kSpread * ShotRandom01()) * m_lifetime;
    particles->AddParticle(type, info);
  }
  if (m_count > 0) {
    CountEvent("struck");
  }
}
