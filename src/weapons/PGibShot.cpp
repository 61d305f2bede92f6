/*
 * Debris shots are model pieces thrown by the physics. ReadModel requires a rigid-body
 * description. Launch places the piece, attaches and registers it with the physics world, and
 * applies the throw as an impulse at a random point near the centre, so the piece spins. Update
 * ages it, calls Fly, and counts "struck" once when a fall stops. Past its lifetime the piece is
 * recalled, which undoes the launch. The gib kind adds a particle-system child. The gib1 kind
 * lifts the piece out of the ground and emits particles from Fly itself.
 */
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

// The throw's point lies up to this far off the centre on each axis.
constexpr float kSpinOffset = 0.1f;
// A piece lifted out of the ground starts this far above it.
constexpr float kLiftClearance = 0.01f;

}  // namespace

CPDebrisShot::CPDebrisShot(const std::string& prototypeName) : CPShot(prototypeName) {}

void CPDebrisShot::ReadModel(CPShotParamReader& params, size_t index) {
  const std::string model = params.Text(index, "model");
  if (!params.IsGood()) {
    return;
  }
  CopyModelFile(model);
  // A model without physic data cannot be thrown, so reading fails.
  if (!GetPhysicData()) {
    params.Fail("the model \"" + model + "\" has no rigid-body description to throw");
  }
}

void CPDebrisShot::CopyDebrisTo(CPDebrisShot& clone) const {
  CopySoundTo(clone);
  clone.CopyFrom(*this);
  clone.m_lifetime = m_lifetime;
  // Each clone's physic data is marked as a particle.
  if (CPPhysicData* data = clone.GetPhysicData()) {
    data->SetParticle(true);
  }
}

void CPDebrisShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_age = 0;
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  // StartPosition lets a subclass move the start.
  SetPosition(StartPosition(position));
  UpdateTransform();
  // The starting height is the baseline for the landing test in Update.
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
    // Each axis of the throw point lands within 0.1 of the centre. For example, random (0.5, 0, 1)
    // gives an offset of (0, -0.1, 0.1).
    const PVector3 spin = ShotRandomVector01() * (2 * kSpinOffset);
    const PVector3 point = position + spin - PVector3(kSpinOffset, kSpinOffset, kSpinOffset);
    // The launch direction itself is the impulse, so its length sets the strength of the throw.
    data->ApplyImpulse(point, direction);
  }
}

void CPDebrisShot::Recall() {
  Deactivate();
  if (CPPhysicData* data = GetPhysicData()) {
    data->Detach();
  }
  if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get()) {
    world->UnregisterObject(this);
  }
}

bool CPDebrisShot::Update() {
  // The age is checked before it grows, so the piece runs one frame past its lifetime.
  if (m_age > m_lifetime) {
    Recall();
    return false;
  }
  m_age += g_FrameTime;
  Fly(g_FrameTime);
  // A piece that stops falling has struck the ground or what lies on it.
  const float height = GetPosition().z;
  // Only a drop of more than kFallStep in a frame counts as falling. The first frame after falling
  // that does not drop that much marks the landing, counted once.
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
  m_interval = params.Number(1, "emission interval");
  m_systems.clear();
  SplitFields(params.Text(2, "particle systems"), ",", true, m_systems);
  // Empty system names left by the split are removed.
  std::erase(m_systems, std::string());
  m_lifetime = params.Number(3, "lifetime");
  ReadModel(params, 0);
  if (!params.IsGood()) {
    return false;
  }
  if (CPObjectLoader* loader = GetObjectLoader()) {
    // The particle object, built from the systems and the interval, is added as a child of the
    // piece.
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
  m_spare = params.Number(1, "spare number");
  m_particleType = params.Text(2, "particle type");
  m_particleSize = params.Number(3, "particle size");
  m_particleLifetime = params.Number(4, "particle lifetime");
  m_interval = params.Number(5, "seconds between particles");
  // The variant is drawn modulo this count: 0 would divide by zero.
  m_variants = params.IntAtLeast(6, "particle variants", 1, INT32_MAX);
  m_lifetime = params.Number(7, "lifetime");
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
  // Example: with a half height of 0.3, a launch at z 0.1 starts at 0.31.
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
  // The timer restarts even when the particle is skipped below ground.
  m_emissionTimer = 0;
  CPParticlesManager* particles = GetParticlesManager();
  if (GetPosition().z < 0 || !particles) {
    return;
  }
  CPParticleEmitInfo info;
  info.typeName = m_particleType;
  info.position = GetPosition();
  // Size and lifetime vary from 1 to 1.2 times their settings.
  info.startSize = (1 + 0.2f * ShotRandom01()) * m_particleSize;
  info.lifetime = (1 + 0.2f * ShotRandom01()) * m_particleLifetime;
  info.fade = true;
  const float variant = float(Rand() % m_variants);
  // The velocity field carries the variant in x and a random angle up to 2π in z.
  info.velocity = PVector3(variant, 0, 2 * kPi * ShotRandom01());
  particles->AddParticle(info);
}
