/*
 * Reads, copies, throws and runs the mine. SetParams takes the catalogue record and the line, and
 * Launch hands the body to the physics world. Each Update ages the mine, then either ends it on
 * its lifetime or scans its trigger sphere for an object with an enemy controller. Finish answers
 * false, and every ending path of Update returns it, so leaving the world and ending the task go
 * together.
 */
#include "weapons/PMineShot.h"

#include "engine/PGlobalTimer.h"
#include "weapons/PShotLevel.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"
#include "world/PPhysicsWorldLink.h"

namespace {

// The material of thrown objects (as the level's loose props).
constexpr int32_t kMineMaterial = 4;
// The value a mine's explosion is launched with. A mine never makes the
// base launch that would store the value it was thrown with, so it keeps the
// -1 every shot starts with: the explosion keeps its own damage.
constexpr float kMineValue = -1.0f;

}  // namespace

bool CPMineShot::SetParams(CPShotParamReader& params) {
  const CPGameData* data = GetGameData();
  const CPMineRecord* record = data ? data->FindMine(GetPrototypeName()) : nullptr;
  if (!record) {
    params.Fail("no mine \"" + GetPrototypeName() + "\" in the catalogue");
    return false;
  }
  m_record = *record;
  params.RequireCount(4);
  m_explosionName = params.Text(0, "explosion shot");
  m_lifetime = params.Number(1, "lifetime");
  // Only the exact word "timer" makes a timer mine; any other text, even a different case, gives a
  // contact mine.
  m_timer = params.Text(2, "timer flag", true) == "timer";
  if (!params.IsGood()) {
    return false;
  }
  // The model is copied only once the line has proved good, so a refused line loads nothing.
  CopyModel(GetPrototypeName());
  return CPShot::SetParams(params);
}

CPSmartPtr<CPShot> CPMineShot::Clone() {
  auto* clone = new CPMineShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_record = m_record;
  clone->m_explosionName = m_explosionName;
  clone->m_lifetime = m_lifetime;
  clone->m_timer = m_timer;
  return clone;
}

void CPMineShot::Launch(const PVector3& position, const PVector3& direction, float,
                        CPSmartPtr<CPGameObject>, int32_t) {
  SetPosition(position);
  SetOrientation(PQuaternion());
  UpdateTransform();
  m_age = 0;
  CPPhysicData* data = GetPhysicData();
  if (!data) {
    return;
  }
  data->Attach(kMineMaterial);
  if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get()) {
    world->RegisterObject(this);
  }
  // A model without a rigid body is placed and registered but not thrown, because the impulse
  // needs a body.
  if (data->GetRigidBody()) {
    data->ApplyImpulse(position, direction);
  }
}

bool CPMineShot::Update() {
  m_age += g_FrameTime;
  // This is checked before the trigger scan. On the frame the lifetime runs out, an enemy in range
  // does not set off a contact mine, and a lifetime of 0 ends the mine on its first update.
  if (m_age >= m_lifetime) {
    if (m_timer) {
      Explode(PVector3(0, 0, 1));
    }
    return Finish();
  }
  IPShotLevel* level = GetShotLevel();
  if (!level) {
    return true;
  }
  std::vector<CPGameObject*> near;
  level->QueryObjectsInSphere(GetPosition(), GetTriggerRadius(), near);
  for (const CPGameObject* object : near) {
    if (object->GetEnemy()) {
      if (Explode(PVector3(0, 0, 5))) {
        CountEvent("struck");
      }
      return Finish();
    }
  }
  return true;
}

bool CPMineShot::Explode(const PVector3& direction) const {
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  return weapons &&
         weapons->CreateShot(m_explosionName, GetPosition(), direction, kMineValue, {}, 0);
}

bool CPMineShot::Finish() {
  if (CPPhysicData* data = GetPhysicData()) {
    data->Detach();
    if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get()) {
      world->UnregisterObject(this);
    }
  }
  return false;
}
