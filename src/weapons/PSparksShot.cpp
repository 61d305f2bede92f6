#include "weapons/PSparksShot.h"

#include <array>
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
// Its yaw, pitch, speed and lifetime.
constexpr int32_t kDrawsPerSpark = 4;

// The cosine and sine of each whole degree of yaw a spark may take, as
// std::cos and std::sin give them: one pair fewer to work out per spark.
struct YawTurn {
  float cos;
  float sin;
};

// A function, not a lambda: a lambda is constexpr, and the compiler would
// fold the table, rounding a few entries otherwise than the library does.
std::array<YawTurn, 360> MakeYawTurns() {
  std::array<YawTurn, 360> turns{};
  for (size_t degree = 0; degree < turns.size(); ++degree) {
    const float yaw = float(degree) * kDegrees;
    turns[degree] = {std::cos(yaw), std::sin(yaw)};
  }
  return turns;
}

const std::array<YawTurn, 360>& YawTurns() {
  static const std::array<YawTurn, 360> turns = MakeYawTurns();
  return turns;
}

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
  const std::array<YawTurn, 360>& turns = YawTurns();
  bool emitted = false;
  for (int32_t i = 0; i < m_count; ++i) {
    const YawTurn& yaw = turns[size_t(Rand() % 360)];
    const float pitch = ShotRandom01() * m_coneHalfAngle * kDegrees;
    const float speed = (1 + kSpread * ShotRandom01()) * m_speed;
    const PVector3 v(yaw.cos * std::sin(pitch), yaw.sin * std::sin(pitch), std::cos(pitch));
    info.velocity = Vec3TransformCoord(v * speed, turn);
    info.lifetime = (1 + kSpread * ShotRandom01()) * m_lifetime;
    // Once one is dropped (its type full) so are the rest; their numbers are
    // still drawn, so that the sequence goes on the same.
    if (!particles->AddParticle(type, info)) {
      SkipRand(int64_t(m_count - i - 1) * kDrawsPerSpark);
      break;
    }
    emitted = true;
  }
  if (emitted) {
    CountEvent("struck");
  }
}
