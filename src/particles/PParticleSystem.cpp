/*
 * Turns a list of emitter descriptions into periodic particle spawns tied to an owner. The
 * constructor copies the manager's descriptions, and Update spends the frame time in fixed
 * intervals, calling Emit once per interval. Emit chains one spawn request per description, so the
 * first becomes the particle and the rest its follow-ups. Start resets the clocks, and Clone
 * copies the settings into a new system.
 */
#include "particles/PParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/PGlobalTimer.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"

namespace {

constexpr float kDegree = 0.017453292f;

float Random01() {
  return float(Rand()) * (1.0f / float(kRandMax));
}

}  // namespace

CPParticleSystem::CPParticleSystem(IPParticleOwner* owner, const std::vector<std::string>& names)
    : m_names(names), m_owner(owner) {
  CPParticlesManager* manager = GetParticlesManager();
  if (!manager) {
    return;
  }
  for (const std::string& name : names) {
    CPEmitterDesc* desc = manager->FindEmitter(name);
    // Names the manager does not know are skipped, so the system may have fewer emitters than
    // names.
    if (!desc) {
      continue;
    }
    // A zero direction has no axis: it keeps the default, straight up.
    const PVector3 unit = Vec3Normalize(desc->direction);
    // The manager's own description is normalised in place before the copy is kept.
    desc->direction = Vec3LengthSq(unit) > 0.0f ? unit : PVector3(0, 0, 1);
    m_emitters.push_back(*desc);
  }
}

bool CPParticleSystem::Start() {
  m_clock = 0;
  m_elapsed = 0;
  return CPTask::Start();
}

void CPParticleSystem::Update() {
  // An interval of 0 or less would never leave the emission loop.
  const float interval = m_interval > 0.0f ? std::max(m_interval, 1e-6f) : kMinimumInterval;
  const float dt = g_FrameTime;
  if (!std::isfinite(dt)) {
    return;
  }
  const float remembered = m_clock;
  m_clock += dt;
  const bool halfLifePending = m_lifetime * 0.5f > m_elapsed;
  int emissions = 0;
  // Example: with an interval of 0.1, a clock of 0.05 and a frame of 0.27, the clock reaches 0.32,
  // three emissions run and 0.02 remains.
  while (m_clock > interval) {
    if (++emissions > kMaxEmissionsPerUpdate) {
      // A stall: the rest of the backlog is dropped, only the remainder kept.
      m_clock = std::fmod(m_clock, interval);
      break;
    }
    m_clock -= interval;
    m_elapsed += interval;
    if (m_owner) {
      m_owner->DamageScriptOwner(m_damage);
    }
    Emit();
    if (m_lifetime > 0.0f && m_elapsed > m_lifetime) {
      Stop();
    }
  }
  // Fires in the update in which the elapsed time first reaches half the lifetime.
  if (halfLifePending && m_elapsed >= m_lifetime * 0.5f && m_owner) {
    m_owner->ApplyMaterialOverrideToScriptOwner();
  }
  // Adds the clock's net change, so elapsed grows by the whole frame: in the example, 0.3 from the
  // loop plus 0.02 - 0.05 gives 0.27.
  m_elapsed += m_clock - remembered;
}

void CPParticleSystem::Emit() {
  CPParticleEmitInfo root;
  CPParticleEmitInfo* link = nullptr;
  for (size_t i = 0; i < m_emitters.size(); ++i) {
    if (!link) {
      link = &root;
    } else {
      link->followUp = std::make_unique<CPParticleEmitInfo>();
      link = link->followUp.get();
    }
    // Only the first link gets the owner's translation; later links keep their offsets within the
    // spread box.
    MakeSpawn(m_emitters[i], i == 0, *link);
  }
  if (CPParticlesManager* manager = GetParticlesManager()) {
    manager->AddParticle(root);
  }
}

void CPParticleSystem::MakeSpawn(const CPEmitterDesc& desc, bool addTranslation,
                                 CPParticleEmitInfo& out) const {
  out.startSize = desc.startSize;
  out.growthRate = desc.growthRate;
  out.lifetime = desc.lifetime;
  out.fade = desc.fade;
  out.acceleration = desc.acceleration;
  out.typeName = desc.typeName;
  out.stretch = false;
  // Uniform in [-spread, spread] on each axis: a draw of 0.75 with a spread of 2 gives 0.75 * 4 -
  // 2 = 1.
  const float x = Random01() * 2.0f * desc.spread.x - desc.spread.x;
  const float y = Random01() * 2.0f * desc.spread.y - desc.spread.y;
  const float z = Random01() * 2.0f * desc.spread.z - desc.spread.z;
  out.position = PVector3(x, y, z);
  const PMatrix world = m_owner ? m_owner->GetOwnerWorldMatrix() : PMatrix();
  if (addTranslation) {
    out.position += world.GetTranslation();
  }
  const float azimuth = float(Rand() % 360) * kDegree;
  const int32_t halfCone = desc.coneAngle / 2;
  // Whole degrees below half the cone: a cone of 30 gives a polar angle of 0 to 14 degrees, and a
  // cone of 0 or 1 gives 0, straight along the axis.
  const float polar = halfCone != 0 ? float(Rand() % halfCone) * kDegree : 0.0f;
  PVector3 v(std::cos(azimuth) * std::sin(polar) * desc.speed,
             std::sin(azimuth) * std::sin(polar) * desc.speed, std::cos(polar) * desc.speed);
  // The turn that carries +z onto the cone's direction.
  const PVector3& d = desc.direction;
  const float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
  // The cross product of +z and the direction. It is zero when the direction points straight up or
  // down, and then the cosine, 1 or -1, keeps or flips the velocity.
  const PVector3 axis = Vec3Normalize(PVector3(-d.y, d.x, 0));
  if (Vec3LengthSq(axis) > 0.0f) {
    v = Vec3TransformNormal(v, MatrixRotationAxis(axis, angle));
  } else {
    v = v * std::cos(angle);
  }
  // Vec3TransformNormal turns the velocity by the owner's matrix without adding its translation.
  out.velocity = Vec3TransformNormal(v, world);
}

CPSmartPtr<CPTask> CPParticleSystem::Clone() const {
  auto* copy = new CPParticleSystem(m_owner, m_names);
  copy->m_interval = m_interval;
  copy->m_lifetime = m_lifetime;
  copy->m_damage = m_damage;
  // The emitters are copied over the ones the constructor looked up; the clocks are not copied,
  // and Start resets them.
  copy->m_emitters = m_emitters;
  return copy;
}
