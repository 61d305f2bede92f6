#include "weapons/PGibShot.h"

#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "engine/PTokenizer.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "weapons/PShotParams.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"
#include "world/PPhysicsWorldLink.h"

namespace {

constexpr float kMaxSeconds = 100000;
constexpr float kMaxSize = 1000;
constexpr int32_t kMaxVariants = 1000;
// The throw's point lies up to this far off the centre on each axis.
constexpr float kSpinOffset = 0.1f;
// A piece lifted out of the ground starts this far above it.
constexpr float kLiftClearance = 0.01f;

float Spin() {
  return 2 * kSpinOffset * ShotRandom01() - kSpinOffset;
}

}  // namespace

CPDebrisShot::CPDebrisShot(const std::string& prototypeName) : CPShot(prototypeName) {}

void CPDebrisShot::ReadModel(CPShotParamReader& params, size_t index) {
  const std::string model = params.Text(index, "model");
  if (!params.IsGood()) {
    return;
  }
  CopyModelFile(model);
  if (!GetPhysicData()) {
    params.Fail("the model \"" + model + "\" has no rigid-body description to throw");
  }
}

void CPDebrisShot::CopyDebrisTo(CPDebrisShot& clone) const {
  CopySoundTo(clone);
  clone.CopyFrom(*this);
  clone.m_lifetime = m_lifetime;
  if (CPPhysicData* data = clone.GetPhysicData()) {
    data->SetParticle(true);
  }
}

void CPDebrisShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_age = 0;
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  SetPosition(StartPosition(position));
  UpdateTransform();
  m_lastHeight = GetPosition().z;
  m_falling = false;
  m_landed = false;
  Activate(kPriority);
  CPPhysicData* data = GetPhysicData();
  if (!data) {
    return;
  }
  data->Attach(kMaterial);
  CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get();
  if (!world) {
    return;
  }
  if (IPhysicsSimulator* simulator = world->GetSimulator(); simulator && data->GetRigidBody()) {
    simulator->SetCollisionID(data->GetRigidBody(), kCollisionId);
  }
  world->RegisterObject(this);
  if (data->GetRigidBody()) {
    const PVector3 point = position + PVector3(Spin(), Spin(), Spin());
    data->ApplyImpulse(point, direction);
  }
}

bool CPDebrisShot::Update() {
  if (m_age > m_lifetime) {
    Deactivate();
    if (CPPhysicData* data = GetPhysicData()) {
      data->Detach();
    }
    if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get()) {
      world->UnregisterObject(this);
    }
    return false;
  }
  m_age += g_FrameTime;
  Fly(g_FrameTime);
  // A piece that stops falling has struck the ground or what lies on it.
  const float height = GetPosition().z;
  if (height < m_lastHeight - kFallStep) {
    m_falling = true;
  } else if (m_falling && !m_landed) {
    m_landed = true;
    CountEvent("struck");
  }
  m_lastHeight = height;
  return true;
}

// ---- gib ----

bool CPGibShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(4);
  m_interval = params.Float(1, "emission interval", 0.001f, kMaxSeconds);
  m_systems.clear();
  SplitFields(params.Text(2, "particle systems"), ",", true, m_systems);
  std::erase(m_systems, std::string());
  m_lifetime = params.Float(3, "lifetime", 0, kMaxSeconds);
  ReadModel(params, 0);
  if (!params.IsGood()) {
    return false;
  }
  if (CPObjectLoader* loader = GetObjectLoader()) {
    AddChild(loader->CreateParticleObject(m_systems, m_interval));
  }
  return true;
}

CPSmartPtr<CPShot> CPGibShot::Clone() {
  auto* clone = new CPGibShot(GetPrototypeName());
  CopyDebrisTo(*clone);
  clone->m_systems = m_systems;
  clone->m_interval = m_interval;
  return clone;
}

// ---- gib1 ----

bool CPGib1Shot::SetParams(CPShotParamReader& params) {
  params.RequireCount(8);
  m_spare = params.Float(1, "spare number", -kMaxSeconds, kMaxSeconds);
  m_particleType = params.Text(2, "particle type");
  m_particleSize = params.Float(3, "particle size", 0, kMaxSize);
  m_particleLifetime = params.Float(4, "particle lifetime", 0, kMaxSeconds);
  m_interval = params.Float(5, "seconds between particles", 0, kMaxSeconds);
  // The variant is drawn modulo this count: 0 would divide by zero.
  m_variants = params.Int(6, "particle variants", 1, kMaxVariants);
  m_lifetime = params.Float(7, "lifetime", 0, kMaxSeconds);
  ReadModel(params, 0);
  return params.IsGood();
}

CPSmartPtr<CPShot> CPGib1Shot::Clone() {
  auto* clone = new CPGib1Shot(GetPrototypeName());
  CopyDebrisTo(*clone);
  clone->m_spare = m_spare;
  clone->m_particleLifetime = m_particleLifetime;
  clone->m_particleSize = m_particleSize;
  clone->m_interval = m_interval;
  clone->m_variants = m_variants;
  clone->m_particleType = m_particleType;
  return clone;
}

void CPGib1Shot::Launch(const PVector3& position, const PVector3& direction, float value,
                        CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_emissionTimer = 0;
  CPDebrisShot::Launch(position, direction, value, std::move(owner), extra);
}

PVector3 CPGib1Shot::StartPosition(const PVector3& position) const {
  const float halfHeight = GetQueryBox().half.z;
  if (position.z < halfHeight) {
    return PVector3(position.x, position.y, halfHeight + kLiftClearance);
  }
  return position;
}

void CPGib1Shot::Fly(float seconds) {
  m_emissionTimer += seconds;
  if (m_emissionTimer < m_interval) {
    return;
  }
  m_emissionTimer = 0;
  CPParticlesManager* particles = GetParticlesManager();
  if (GetPosition().z < 0 || !particles) {
    return;
  }
  CPParticleEmitInfo info;
  info.typeName = m_particleType;
  info.position = GetPosition();
  info.startSize = (1 + 0.2f * ShotRandom01()) * m_particleSize;
  info.lifetime = (1 + 0.2f * ShotRandom01()) * m_particleLifetime;
  info.fade = true;
  const float variant = float(Rand() % m_variants);
  info.velocity = PVector3(variant, 0, 2 * kPi * ShotRandom01());
  particles->AddParticle(info);
}
