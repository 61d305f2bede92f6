/*
 * An emp shot reads its strength, radius, duration and light colour into a point light. When
 * launched, it damages every object in its radius once, scaled by depth. It then plays the "exp"
 * animation. Each Update submits the light until the duration has passed.
 */
#include "weapons/PEmpShot.h"

#include <algorithm>

#include "engine/PGlobalTimer.h"
#include "weapons/PShotLevel.h"
#include "weapons/PShotParams.h"

namespace {

constexpr float kLightBoost = 20;
constexpr float kLightReach = 30;

}  // namespace

bool CPEmpShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(6);
  const std::string model = params.Text(0, "model");
  m_strength = params.Number(1, "strength");
  const PColorValue colour = params.Color(2, "light colour");
  m_radius = params.Number(3, "radius");
  m_duration = params.Number(4, "duration");
  if (!params.IsGood()) {
    return false;
  }
  m_light = PLight{};
  m_light.type = LIGHT_POINT;
  // The colour is boosted 20 times; alpha is 1.
  m_light.diffuse = {kLightBoost * colour.r, kLightBoost * colour.g, kLightBoost * colour.b, 1};
  m_light.specular = m_light.diffuse;
  m_light.attenuation1 = 0.5f;
  CopyModel(model);
  SetStatic(false);
  return CPShot::SetParams(params);
}

CPSmartPtr<CPShot> CPEmpShot::Clone() {
  auto* clone = new CPEmpShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_strength = m_strength;
  clone->m_light = m_light;
  clone->m_radius = m_radius;
  clone->m_duration = m_duration;
  return clone;
}

void CPEmpShot::Launch(const PVector3& position, const PVector3& direction, float value,
                       CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_timer = 0;
  SetPosition(position);
  UpdateTransform();
  // The light reaches 30 times the pulse radius: a radius of 4 lights 120 units.
  m_light.range = kLightReach * m_radius;
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  if (IPShotLevel* level = GetShotLevel()) {
    std::vector<CPGameObject*> objects;
    level->QueryObjectsInSphere(position, m_radius, objects);
    // The query may name an object twice; the pulse hits it once.
    KeepOnceBySerial(objects);
    for (CPGameObject* object : objects) {
      const PVector3 v = object->GetPosition() - position;
      // Direction from the centre to the object, flattened to the ground plane. The damage is
      // given along its reverse.
      const PVector3 h = Vec3Normalize(PVector3(v.x, v.y, 0));
      // Example: radius 10, strength 3, an object 4 away takes (10-4)*3 = 18. Anything beyond the
      // radius gets 0.
      const float amount = std::max((m_radius - Vec3Length(v)) * m_strength, 0.0f);
      if (object->Damage(object->GetPosition(), -h, amount, false, false)) {
        CountEvent("struck");
      }
    }
  }
  CPAnimationRequest request;
  request.name = "exp";
  request.speed = 1.5f;
  request.loop = 1;
  PlayAnimation(request, true);
  // The light sits half a unit along the launch direction.
  m_light.position = position + direction * 0.5f;
}

bool CPEmpShot::Update() {
  SubmitShotLight(m_light);
  m_timer += g_FrameTime;
  // The shot ends on the first frame its timer passes the duration.
  return m_timer <= m_duration;
}
