/*
 * A ground explosion is a base explosion with debris models added as its last children. SetParams
 * reads the debris names, hands the rest of the parameters to the base explosion, and only then
 * adds the models. GetDebris can then find them counting from the end of the child list. Launch
 * gives each model a random velocity from the centre. Update moves the models and, every trail
 * interval, drops a trail particle at each one. The base explosion's Update decides the lifetime.
 */
#include "weapons/PGExplosionShot.h"

#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "engine/PTokenizer.h"
#include "particles/PParticlesManager.h"
#include "weapons/PShotParams.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int32_t kModelLayer = 20;
constexpr float kTrailSize = 0.15f;
constexpr float kTrailLifetime = 0.3f;

float RandomAngle() {
  return 2 * kPi * ShotRandom01();
}

}  // namespace

bool CPGExplosionShot::SetParams(CPShotParamReader& params) {
  std::vector<std::string> names;
  SplitFields(params.Text(0, "debris models", true), ",", true, names);
  if (!params.IsGood()) {
    return false;
  }
  // Parameters from 1 on are read by the base explosion through a reader of their own. Its notes
  // are passed on and its error becomes this reader's failure.
  const std::vector<std::string> rest = params.From(1);
  CPShotParamReader explosion(rest, 1);
  const bool read = CPSExplosionShot::SetParams(explosion) && explosion.IsGood();
  params.AddNotes(explosion.GetNotes());
  if (!read) {
    params.Fail(explosion.GetError());
    return false;
  }
  // The models go after the explosion's own children, which its copy finds
  // by their places.
  m_debrisCount = 0;
  // Without an object loader there is no debris, and the explosion works alone.
  if (CPObjectLoader* loader = GetObjectLoader()) {
    for (const std::string& name : names) {
      if (name.empty()) {
        continue;
      }
      if (CPSmartPtr<CPGameObject> model = loader->Load(name + ".rdf", kModelLayer)) {
        AddChild(model);
        ++m_debrisCount;
      }
    }
  }
  // One position and one velocity per model that loaded.
  m_positions.assign(m_debrisCount, PVector3());
  m_velocities.assign(m_debrisCount, PVector3());
  return true;
}

CPSmartPtr<CPShot> CPGExplosionShot::Clone() {
  auto* clone = new CPGExplosionShot(GetPrototypeName());
  CopyTo(*clone);
  clone->m_debrisCount = m_debrisCount;
  clone->m_positions.assign(m_debrisCount, PVector3());
  clone->m_velocities.assign(m_debrisCount, PVector3());
  return clone;
}

CPGameObject* CPGExplosionShot::GetDebris(size_t index) const {
  const auto& children = GetChildren();
  // Example: with 3 children of the explosion and 2 debris models, the child list has 5 entries,
  // and index 1 reads child 5-2+1 = 4. An index past the count gives null.
  if (index >= m_debrisCount || m_debrisCount > children.size()) {
    return nullptr;
  }
  return children[children.size() - m_debrisCount + index].Get();
}

void CPGExplosionShot::Launch(const PVector3& position, const PVector3& direction, float value,
                              CPSmartPtr<CPGameObject>, int32_t) {
  // Owner and extra are not passed on.
  CPSExplosionShot::Launch(position, direction, value, {}, 0);
  m_emissionTimer = 0;
  for (size_t i = 0; i < m_debrisCount; ++i) {
    m_positions[i] = PVector3();
    const float speed = 2.5f + 3 * ShotRandom01();
    const float yaw = RandomAngle();
    const float pitch = RandomAngle();
    const float roll = RandomAngle();
    // A random rotation turns +z at 2.5 to 5.5 units a second, giving a random direction.
    m_velocities[i] =
        Vec3TransformCoord(PVector3(0, 0, speed), MatrixRotationYawPitchRoll(yaw, pitch, roll));
    if (CPGameObject* model = GetDebris(i)) {
      model->SetPosition(m_positions[i]);
      model->UpdateTransform();
    }
  }
}

bool CPGExplosionShot::Update() {
  const float t = g_FrameTime;
  m_emissionTimer += t;
  // The timer restarts at 0, so any time past the interval is dropped.
  const bool emit = m_emissionTimer > kTrailInterval;
  if (emit) {
    m_emissionTimer = 0;
  }
  CPParticlesManager* particles = emit ? GetParticlesManager() : nullptr;
  for (size_t i = 0; i < m_debrisCount; ++i) {
    m_positions[i] += m_velocities[i] * t;
    if (CPGameObject* model = GetDebris(i)) {
      model->SetPosition(m_positions[i]);
    }
    if (particles) {
      CPParticleEmitInfo info;
      info.typeName = kTrailType;
      // Positions are relative to the explosion: the trail point goes through its world matrix.
      info.position = Vec3TransformCoord(m_positions[i], GetWorldMatrix());
      info.startSize = kTrailSize;
      info.lifetime = kTrailLifetime;
      info.fade = true;
      particles->AddParticle(info);
    }
  }
  return CPSExplosionShot::Update();
}
