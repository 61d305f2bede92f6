/*
 * Runs a plasma ball. SetParams reads the parameters before the sound, adds a point-light child
 * and replaces the visual with a world-space quad. Launch places the object at the ball and lays
 * the quad. Each Update tests one step's segment along the direction, then either handles a hit
 * and launches the impact shot, or moves the object, its light and the quad on. The ball's
 * position and direction live in the base's launch fields, which Update advances.
 */
#include "weapons/PSPlazmaShot.h"

#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "engine/PGlobalTimer.h"
#include "weapons/PShotLevel.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PPhysicData.h"

namespace {

// A slower ball would never reach its range, a faster one would cross the
// level in one step.
constexpr float kSlowest = 0.001f;
constexpr float kMaxSpeed = 100000;
// Bounds the material order number both ways.
constexpr int32_t kMaxOrder = 100000;

}  // namespace

CPRenderObject* CPSPlazmaShot::GetQuad() const {
  // Null when the visual is not a render object.
  return dynamic_cast<CPRenderObject*>(GetRenderObject());
}

bool CPSPlazmaShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(14);
  // Any word other than "enemy" makes a player's shot.
  m_playerShot = params.Text(0, "side") != "enemy";
  m_speed = params.Float(1, "speed", kSlowest, kMaxSpeed);
  m_damage = params.Number(2, "damage");
  m_halfSize = params.Number(3, "quad half size");
  m_texture = params.Text(4, "texture");
  m_effect = params.Text(5, "effect");
  m_order = params.Int(6, "material order number", -kMaxOrder, kMaxOrder);
  const float red = params.Number(7, "light red");
  const float green = params.Number(8, "light green");
  const float blue = params.Number(9, "light blue");
  const float range = params.Number(10, "light range");
  const float attenuation = params.Number(11, "light linear attenuation");
  m_impactName = params.Text(12, "impact shot");
  if (!params.IsGood()) {
    return false;
  }

  // The light is a child named "light", the name by which Clone finds its copy.
  CPSmartPtr<CPGameObject> light = new CPGameObject("light");
  auto* record = new CPLight();
  PLight& glow = record->GetRecord();
  glow.type = LIGHT_POINT;
  glow.diffuse = glow.specular = glow.ambient = {red, green, blue, 1};
  glow.range = range;
  glow.attenuation1 = attenuation;
  record->SetOwner(light.Get());
  light->SetRenderObject(RENDERKIND_LIGHT, record);
  light->SetCastsShadow(false);
  light->SetStatic(false);
  AddChild(light);
  m_light = light;
  // Made last so that the quad replaces the render object the constructor set.
  MakeQuad();
  return CPShot::SetParams(params);
}

void CPSPlazmaShot::MakeQuad() {
  // Corner order matches RebuildQuad's corners: v runs along the flight, from 1 at the back to 0
  // at the front, and u runs across it.
  constexpr float kCorners[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  MakeWorldQuad(m_order, m_effect, m_texture, kCorners);
}

CPSmartPtr<CPShot> CPSPlazmaShot::Clone() {
  auto* clone = new CPSPlazmaShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  if (CPRenderObject* quad = clone->GetQuad()) {
    // The copied quad is left without an owner, as MakeWorldQuad makes it.
    quad->SetOwner(nullptr);
  }
  clone->m_halfSize = m_halfSize;
  clone->m_speed = m_speed;
  clone->m_playerShot = m_playerShot;
  clone->m_damage = m_damage;
  clone->m_texture = m_texture;
  clone->m_effect = m_effect;
  clone->m_order = m_order;
  clone->m_impactName = m_impactName;
  // The copied children: the light is the clone's own.
  for (const auto& child : clone->GetChildren()) {
    if (child && child->GetName() == "light") {
      clone->m_light = child;
    }
  }
  return clone;
}

void CPSPlazmaShot::Launch(const PVector3& position, const PVector3& direction, float value,
                           CPSmartPtr<CPGameObject>, int32_t) {
  // The direction is made unit length so that each step covers exactly speed times frame time.
  CPShot::Launch(position, Vec3Normalize(direction), value, {}, 0);
  m_travelled = 0;
  // The object (and with it the light) stands at the ball.
  SetPosition(position);
  UpdateTransform();
  RebuildQuad();
}

void CPSPlazmaShot::RebuildQuad() {
  const std::span<CPVertex> vertices = GetWorldQuad();
  if (vertices.empty()) {
    return;
  }
  const PVector3& p = m_launchPosition;
  // Without a level the eye is taken one unit above the ball.
  PVector3 eye = p + PVector3(0, 0, 1);
  if (IPShotLevel* level = GetShotLevel()) {
    level->GetViewPosition(&eye);
  }
  const PVector3 along = m_launchDirection * m_halfSize;
  // side is perpendicular to both the flight and the line of sight; a half size of 2 makes a
  // 4-by-4 quad.
  const PVector3 side = Vec3Normalize(Vec3Cross(m_launchDirection, eye - p)) * m_halfSize;
  const PVector3 corners[4] = {p - along + side, p + along + side, p + along - side,
                               p - along - side};
  for (size_t i = 0; i < 4; ++i) {
    vertices[i].x = corners[i].x;
    vertices[i].y = corners[i].y;
    vertices[i].z = corners[i].z;
  }
}

void CPSPlazmaShot::LaunchImpact(const PVector3& direction) const {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot(m_impactName, m_launchPosition, direction, m_value, {}, 0);
  }
}

bool CPSPlazmaShot::Update() {
  // Frame time times speed: 0.02 s at speed 50 gives 1 unit.
  const float step = g_FrameTime * m_speed;
  CPRay ray;
  ray.origin = m_launchPosition;
  ray.direction = m_launchDirection;
  ray.length = step;
  IPShotLevel* level = GetShotLevel();
  // A player's ball tests scenery alone; a computer's also tests the player.
  if (level && level->TestShotRay(ray, m_playerShot ? EShotRayTargets::kScenery
                                                    : EShotRayTargets::kSceneryAndPlayer)) {
    // The ball moves to the hit along the length the test leaves in the ray.
    m_launchPosition = m_launchPosition + m_launchDirection * ray.length;
    const PPlane& face = ray.plane;
    if (CPGameObject* target = ray.scriptOwner) {
      bool pushed = false;
      if (CPPhysicData* data = target->GetPhysicData(); data && data->GetRigidBody()) {
        data->ApplyImpulse(m_launchPosition, m_launchDirection * kImpulse);
        pushed = true;
      }
      // Damage is given along the horizontal part of the face normal.
      if (target->Damage(m_launchPosition, Vec3Normalize(PVector3(face.a, face.b, 0)), m_damage,
                         false, false) ||
          pushed) {
        CountEvent("struck");
      }
    }
    LaunchImpact(PVector3(face.a, face.b, face.c));
    return false;
  }
  m_launchPosition = m_launchPosition + m_launchDirection * step;
  SetPosition(m_launchPosition);
  UpdateTransform();
  RebuildQuad();
  // Counted by the distance flown, so a ball that hits nothing ends.
  m_travelled += step;
  // Past 150 units the ball bursts where it is: at 1 unit a step, that happens on the 151st step.
  if (m_travelled > kRange) {
    LaunchImpact(PVector3(0, 0, 1));
    return false;
  }
  return true;
}
