#include "weapons/PSplashShot.h"

#include <algorithm>

#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "weapons/PShotParams.h"

namespace {

// Type, second type, trails, smallest and largest size, spread.
constexpr size_t kSplashParams = 6;
// The trails one launch may throw.
constexpr int32_t kMaxTrails = 1000;
// A step below this would make a trail endless.
constexpr float kShortestStep = 0.01f;

}  // namespace

bool CPSplashShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(kSplashParams);
  m_splashType = params.Text(0, "splash type");
  m_secondType = params.Text(1, "second type", true);
  m_count = params.Int(2, "trail count", 0, kMaxTrails);
  m_minimumSpeed = params.Number(3, "minimum speed");
  m_maximumSpeed = params.Number(4, "maximum speed");
  m_spread = params.Number(5, "spread");
  if (!params.IsGood()) {
    return false;
  }
  // A line of just the splash's own parameters has no launch sound; one
  // more names it, as for every other kind.
  return params.GetCount() == kSplashParams || CPShot::SetParams(params);
}

CPSmartPtr<CPShot> CPSplashShot::Clone() {
  auto* clone = new CPSplashShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->m_splashType = m_splashType;
  clone->m_secondType = m_secondType;
  clone->m_count = m_count;
  clone->m_minimumSpeed = m_minimumSpeed;
  clone->m_maximumSpeed = m_maximumSpeed;
  clone->m_spread = m_spread;
  return clone;
}

void CPSplashShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  const PVector3 d = Vec3Normalize(direction);
  CPParticleType* type = particles->FindType(m_splashType);
  bool splashed = false;
  for (int32_t trail = 0; trail < m_count; ++trail) {
    CPParticleEmitInfo info;
    info.typeName = m_splashType;
    info.lifetime = 20 + 5 * ShotRandom01();
    info.acceleration = PVector3(0, 0, -9);
    info.position = position;
    info.fade = true;
    const float size = m_minimumSpeed + ShotRandom01() * (m_maximumSpeed - m_minimumSpeed);
    const float turn = (ShotRandom01() * m_spread - m_spread * 0.5f) * kPi / 180;
    const PVector3 e = Vec3TransformCoord(d, MatrixRotationZ(turn));
    const float total = 5 * ShotRandom01();
    for (float travelled = 0; total > 0 && travelled < total;) {
      // A zero step would never reach the end of the trail.
      const float step = std::max(ShotRandom01() * m_maximumSpeed, kShortestStep);
      info.position = info.position + e * step;
      const float variant = float(Rand() % 4);
      info.velocity = PVector3(variant, 0, ShotRandom01() * 2 * kPi);
      info.startSize = (total - travelled) * size / total;
      if (particles->AddParticle(type, info)) {
        splashed = true;
      }
      travelled += step;
    }
  }
  if (splashed) {
    CountEvent("struck");
  }
}
