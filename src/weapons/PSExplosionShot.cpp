/*
 * Builds an explosion from its parameters and plays it out. SetParams reads every parameter, makes
 * the point light and the atlas frames, then builds the glow sprites and the flash as child
 * objects; that order matters because the sprites take the first frame. Launch places the object
 * and the light, then at once emits the particle bursts, throws the secondary shots and runs the
 * blast, all centred on the launch position that the base launch records. Each Update fades the
 * flash and light over kFlashSeconds, turns the stack to face the viewer and shows the atlas frame
 * due by the elapsed time. Clones copy the child tree and find their sprites again by child order.
 */
#include "weapons/PSExplosionShot.h"

#include <algorithm>
#include <cmath>

#include "Render/PMaterial.h"
#include "Render/PSprite.h"
#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "engine/PTokenizer.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "weapons/PShotLevel.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PPhysicData.h"

namespace {

constexpr int32_t kGlowOrder = 133;
constexpr int32_t kFlashOrder = 134;
// Height above the explosion's origin at which the flash sprite sits.
constexpr float kFlashHeight = 10;
// Scales the secondary impulse factor into the length of each secondary shot's launch vector.
constexpr float kSecondaryThrow = 2500;
// An atlas side; its frame table holds side x side entries.
constexpr int32_t kMaxAtlasSide = 64;
// The glow sprites of one explosion, each an object of its own.
constexpr int32_t kMaxSprites = 64;
// The particles of each burst of one launch.
constexpr int32_t kMaxParticles = 10000;
// An explosion of fewer frames a second would not end while a level lasts;
// one of a smaller radius would divide its light's reach by nothing.
constexpr float kSlowestFrames = 0.001f;
constexpr float kSmallestRadius = 0.001f;
// Nineteen listed parameters plus the launch sound, which CPShot::SetParams reads as the last one.
constexpr size_t kParamCount = 20;
// Room reserved for the blast's object list before its first query.
constexpr size_t kBlastObjects = 16;

// The numbers each particle of either burst draws: three for its turn or
// offset, three for its velocity, its growth and its lifetime.
constexpr int32_t kDrawsPerParticle = 8;

// One ShotRandom01 draw scaled by a full turn; used for the sprite rotation and the third
// particle.
float RandomAngle() {
  return ShotRandom01() * 2 * kPi;
}

uint32_t WhiteWithAlpha(float alpha) {
  const auto a = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255);
  return a << 24 | 0x00FFFFFF;
}

}  // namespace

CPSExplosionShot::CPSExplosionShot(const std::string& prototypeName, uint8_t variant)
    : CPShot(prototypeName, WithoutVisual{}), m_variant(variant) {}

bool CPSExplosionShot::SetParams(CPShotParamReader& params) {
  // Each read below is made in turn and IsGood is checked once, after all of them.
  params.RequireCount(kParamCount);
  const std::string glowTexture = params.Text(0, "glow texture");
  m_secondaryNames.clear();
  SplitFields(params.Text(1, "secondary shots", true), ",", true, m_secondaryNames);
  // Drops empty names the split may leave, so an empty field launches nothing.
  std::erase(m_secondaryNames, std::string());
  m_text = params.Text(2, "text", true);
  m_secondaryImpulse = params.Number(3, "secondary impulse factor");
  m_blastImpulse = params.Number(4, "blast impulse factor");
  m_damageFactor = params.Number(5, "damage factor");
  m_columns = params.IntAtLeast(6, "atlas columns", 1, kMaxAtlasSide);
  m_rows = params.IntAtLeast(7, "atlas rows", 1, kMaxAtlasSide);
  m_framesPerSecond =
      params.Float(8, "atlas frames per second", kSlowestFrames, kMaxDataCoordinate);
  m_radius = params.Float(9, "radius", kSmallestRadius, kMaxDataCoordinate);
  m_glowCount = params.Int(10, "glow sprite count", 0, kMaxSprites);
  m_sizeStep = params.Number(11, "sprite size step");
  m_heightStep = params.Number(12, "sprite height step");
  const PColorValue colour = params.Color(13, "light colour");
  m_firstType = params.Text(14, "first particle type");
  m_firstCount = params.Int(15, "first particle count", 0, kMaxParticles);
  m_secondType = params.Text(16, "second particle type");
  m_secondCount = params.Int(17, "second particle count", 0, kMaxParticles);
  m_thirdType = params.Text(18, "third particle type", true);
  if (!params.IsGood()) {
    return false;
  }

  // The fields below change only once every parameter read has succeeded.
  m_baseColor = colour;
  m_light = PLight{};
  m_light.type = LIGHT_POINT;
  m_light.diffuse = m_baseColor;
  m_light.specular = {colour.r, colour.g, colour.b, 0};
  // The light's reach is three radii and its linear attenuation is the inverse of that reach: a
  // radius of 2 gives a range of 6 and an attenuation of about 0.167.
  m_light.range = 3 * m_radius;
  m_light.attenuation1 = 1 / (3 * m_radius);

  // The frames must exist before BuildSprites, which gives every glow sprite the first one; at
  // least one column and one row keep the list non-empty.
  m_frames = ShotAtlasFrames(m_columns, m_rows);
  m_frameIndex = 0;
  BuildSprites(glowTexture);
  // The base reads the launch sound from the last parameter and gives the overall result.
  return CPShot::SetParams(params);
}

void CPSExplosionShot::BuildSprites(const std::string& glowTexture) {
  CPMaterialManager* materials = GetMaterialManager();
  // Without a material manager the sprites get a null material.
  const CPSmartPtr<CPMaterial> glow =
      materials ? materials->GetMaterial(kGlowOrder, "light_nofog.fx", {glowTexture}) : nullptr;
  m_glowSprites.clear();
  auto addSprite = [this](float size, const CPSmartPtr<CPMaterial>& material,
                          const PVector3& offset) {
    CPSmartPtr<CPGameObject> child = new CPGameObject("explosion");
    // Size steps larger than the radius would give later sprites a negative
    // size, drawn turned inside out: they shrink to nothing instead.
    auto* sprite = new CPSprite(std::max(size, 0.0f));
    sprite->SetOwner(child.Get());
    sprite->SetMaterial(material);
    child->SetRenderObject(RENDERKIND_SPRITE, sprite);
    child->SetCastsShadow(false);
    child->SetStatic(false);
    child->SetPosition(offset);
    AddChild(child);
    return sprite;
  };
  // Sprite i shrinks by i size steps and rises by i height steps: radius 4, step 1 and three
  // sprites give sizes 4, 3 and 2.
  for (int32_t i = 0; i < m_glowCount; ++i) {
    CPSprite* sprite =
        addSprite(m_radius - float(i) * m_sizeStep, glow, PVector3(0, 0, float(i) * m_heightStep));
    sprite->SetRotation(RandomAngle());
    const std::array<float, 4>& frame = m_frames.front();
    sprite->SetTextureRect(frame[0], frame[1], frame[2], frame[3]);
    m_glowSprites.push_back(sprite);
  }
  const CPSmartPtr<CPMaterial> flash =
      materials ? materials->GetMaterial(kFlashOrder, "particle_light.fx", {"glow_shot.tga"})
                : nullptr;
  // The flash takes the next size step after the glow sprites (size 1 in that example) at a fixed
  // height; it is the last child added, which CopyTo relies on.
  m_flashSprite =
      addSprite(m_radius - float(m_glowCount) * m_sizeStep, flash, PVector3(0, 0, kFlashHeight));
  // addSprite returns the visual, so the flash's object is taken from the end of the child list.
  m_flash = GetChildren().back().Get();
}

void CPSExplosionShot::CopyTo(CPSExplosionShot& clone) const {
  CopySoundTo(clone);
  // Placed by its first update, after its launch has moved it.
  clone.CopyTree(*this);
  clone.m_secondaryNames = m_secondaryNames;
  clone.m_secondaryImpulse = m_secondaryImpulse;
  clone.m_blastImpulse = m_blastImpulse;
  clone.m_damageFactor = m_damageFactor;
  clone.m_baseColor = m_baseColor;
  clone.m_light = m_light;
  clone.m_columns = m_columns;
  clone.m_rows = m_rows;
  clone.m_framesPerSecond = m_framesPerSecond;
  clone.m_glowCount = m_glowCount;
  clone.m_sizeStep = m_sizeStep;
  clone.m_heightStep = m_heightStep;
  clone.m_text = m_text;
  clone.m_frames = m_frames;
  clone.m_radius = m_radius;
  clone.m_thirdType = m_thirdType;
  clone.m_secondType = m_secondType;
  clone.m_secondCount = m_secondCount;
  clone.m_firstType = m_firstType;
  clone.m_firstCount = m_firstCount;
  // The copied children: the glow sprites first, then the flash.
  clone.m_glowSprites.clear();
  clone.m_glowSprites.reserve(size_t(m_glowCount));
  const auto& children = clone.GetChildren();
  // Children are matched by position: the first m_glowCount are the glow sprites and the next one
  // is the flash; a shorter list leaves the missing ones out or null.
  for (size_t i = 0; i < children.size() && i < size_t(m_glowCount); ++i) {
    clone.m_glowSprites.push_back(dynamic_cast<CPSprite*>(children[i]->GetRenderObject()));
  }
  clone.m_flash =
      children.size() > size_t(m_glowCount) ? children[size_t(m_glowCount)].Get() : nullptr;
  clone.m_flashSprite =
      clone.m_flash ? dynamic_cast<CPSprite*>(clone.m_flash->GetRenderObject()) : nullptr;
}

CPSmartPtr<CPShot> CPSExplosionShot::Clone() {
  // The variant is passed on so that the clone burns and damages the same way.
  auto* clone = new CPSExplosionShot(GetPrototypeName(), m_variant);
  CopyTo(*clone);
  return clone;
}

void CPSExplosionShot::Launch(const PVector3& position, const PVector3& direction, float value,
                              CPSmartPtr<CPGameObject>, int32_t) {
  // The object is placed before the base launch. The base stores m_launchPosition, which Burst,
  // LaunchSecondaryShots and Blast all read, so those calls must follow it.
  SetPosition(position);
  CPShot::Launch(position, direction, value, {}, 0);
  // Restarts the atlas and the fade, and restores the full light colour that an earlier fade
  // dimmed, so a reused explosion replays from the start.
  m_frameIndex = 0;
  m_elapsed = 0;
  m_light.position = position - direction * 0.5f;
  m_light.diffuse = m_baseColor;
  if (m_flash) {
    m_flash->SetVisible(true);
  }
  Burst();
  LaunchSecondaryShots();
  Blast();
  // The third burst is a single particle, skipped when its type name is empty.
  if (CPParticlesManager* particles = GetParticlesManager(); particles && !m_thirdType.empty()) {
    CPParticleEmitInfo info;
    info.typeName = m_thirdType;
    info.position = position;
    info.velocity = PVector3(0, 0, RandomAngle());
    info.startSize = 2 * m_radius;
    info.growthRate = 1.8f * ShotRandom01() + 0.4f;
    info.lifetime = 30;
    info.fade = true;
    particles->AddParticle(info);
  }
}

void CPSExplosionShot::Burst() const {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  // Both bursts centre on the launch position; each type is looked up once per burst rather than
  // once per particle.
  const PVector3& centre = m_launchPosition;
  CPParticleEmitInfo info;
  info.typeName = m_firstType;
  CPParticleType* type = particles->FindType(info.typeName);
  // Once a particle is dropped (its type full) so are the rest of the burst:
  // their numbers are still drawn, so that the sequence goes on the same.
  for (int32_t i = 0; i < m_firstCount; ++i) {
    // Eight draws per particle, matching kDrawsPerParticle: three in ShotRandomTurnOfUp, three for
    // r, and one each for the growth and the lifetime.
    info.position = centre + ShotRandomTurnOfUp(0.9f * m_radius);
    const PVector3 r = ShotRandomVector01();
    info.velocity = PVector3(0.4f * r.x - 0.2f, 0.4f * r.y - 0.2f, 2.5f * r.z + 0.5f);
    info.startSize = 0.1f;
    info.growthRate = 0.8f * ShotRandom01() + 2.4f;
    info.lifetime = 0.4f * ShotRandom01() + 0.5f;
    if (!particles->AddParticle(type, info)) {
      // Skips the draws of the remaining particles: with 100 particles and particle 39 refused, 60
      // remain and 480 numbers are skipped.
      SkipRand(int64_t(m_firstCount - i - 1) * kDrawsPerParticle);
      break;
    }
  }
  info.typeName = m_secondType;
  type = particles->FindType(info.typeName);
  // Only the second burst falls; info keeps this acceleration for the whole loop.
  info.acceleration = PVector3(0, 0, -2);
  for (int32_t i = 0; i < m_secondCount; ++i) {
    const PVector3 spread = ShotRandomVector01();
    // With spread drawn between 0 and 1, start points fill a cube half a radius wide, from a
    // quarter radius below the centre to a quarter radius above it on each axis.
    info.position = centre + spread * (0.5f * m_radius) - PVector3(1, 1, 1) * (0.25f * m_radius);
    const PVector3 r = ShotRandomVector01();
    info.velocity = PVector3(0.8f * r.x - 0.4f, 0.8f * r.y - 0.4f, 0.5f * r.z + 4.5f);
    info.startSize = 2.7f;
    info.growthRate = 1.8f * ShotRandom01() + 0.4f;
    info.lifetime = 2 * ShotRandom01() + 2.2f;
    if (!particles->AddParticle(type, info)) {
      SkipRand(int64_t(m_secondCount - i - 1) * kDrawsPerParticle);
      break;
    }
  }
}

void CPSExplosionShot::LaunchSecondaryShots() const {
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (!weapons) {
    return;
  }
  // Each secondary shot leaves half a unit above the centre in its own random direction. The
  // vector's length is the impulse factor times kSecondaryThrow times a factor between 0.8 and
  // 1.2. The value -1 makes a rocket fall back on its damage parameter.
  const PVector3 from = m_launchPosition + PVector3(0, 0, 0.5f);
  for (const std::string& name : m_secondaryNames) {
    const float strength = (0.8f + 0.4f * ShotRandom01()) * m_secondaryImpulse * kSecondaryThrow;
    weapons->CreateShot(name, from, ShotRandomTurnOfUp(strength), -1.0f, {}, 0);
  }
}

void CPSExplosionShot::Blast() {
  IPShotLevel* level = GetShotLevel();
  if (!level) {
    return;
  }
  // Reach is 1.5 radii: a radius of 2 reaches 3 units.
  const float reach = kBlastReach * m_radius;
  std::vector<CPGameObject*>& objects = m_blastObjects;
  // Room for a crowded blast at once, in place of growing by doubling.
  objects.reserve(kBlastObjects);
  level->QueryObjectsInSphere(m_launchPosition, reach, objects);
  // The query may name an object twice; it is blasted once.
  KeepOnceBySerial(objects);
  for (CPGameObject* object : objects) {
    // Variant 0 sets fire to everything found, whether or not it has a body.
    if (m_variant == 0) {
      object->AttachFlame();
    }
    CPPhysicData* data = object->GetPhysicData();
    // Without a rigid body an object is neither pushed nor damaged.
    if (!data || !data->GetRigidBody()) {
      continue;
    }
    const PVector3 d = object->GetPosition() - m_launchPosition;
    const PVector3 n = Vec3Normalize(d);
    // An object whose box reaches into the sphere while its centre lies
    // beyond it is left alone, not pulled towards the centre.
    const float f = std::max(reach - Vec3Length(d), 0.0f);
    bool pushed = false;
    // Both the push and the damage fall off linearly: at a reach of 3, an object 1 unit away gets
    // f = 2, so an impulse of 2 blast factors along n and 2 damage factors.
    if (f > 0) {
      const PVector3& half = object->GetQueryBox().half;
      const PVector3 r = ShotRandomVector01();
      // The push lands off centre, at a random point within the middle half of the object's query
      // box on each axis.
      const PVector3 point =
          object->GetPosition() +
          PVector3((r.x - 0.5f) * half.x, (r.y - 0.5f) * half.y, (r.z - 0.5f) * half.z);
      data->ApplyImpulse(point, n * (f * m_blastImpulse));
      // A zero blast factor pushes nothing, so it does not count as a strike.
      pushed = m_blastImpulse != 0;
    }
    // Damage is given from the horizontal direction pointing back towards the centre.
    const PVector3 h = Vec3Normalize(PVector3(n.x, n.y, 0));
    if (object->Damage(object->GetPosition(), -h, f * m_damageFactor, false, m_variant != 0) ||
        pushed) {
      CountEvent("struck");
    }
  }
  // Emptied so that the kept capacity carries no stale pointers into the next launch.
  objects.clear();
}

void CPSExplosionShot::TurnTowardsViewer() {
  PVector3 eye;
  IPShotLevel* level = GetShotLevel();
  if (!level || !level->GetViewPosition(&eye)) {
    return;
  }
  // The object's +z is turned to point at the eye: the axis is n crossed with +z, and the angle is
  // the one between them.
  const PVector3 n = Vec3Normalize(eye - GetPosition());
  // A zero-length result leaves the orientation as it was.
  if (Vec3LengthSq(n) == 0) {
    return;
  }
  const PVector3 axis(n.y, -n.x, 0);
  // Straight above or below, the axis vanishes: +z needs no turn, -z half a
  // turn about x.
  if (Vec3LengthSq(axis) < 1e-12f) {
    SetOrientation(n.z > 0 ? PQuaternion(0, 0, 0, 1)
                           : QuaternionRotationAxis(PVector3(1, 0, 0), kPi));
    return;
  }
  SetOrientation(QuaternionRotationAxis(axis, -SafeAcos(n.z)));
}

bool CPSExplosionShot::Update() {
  if (m_frameIndex >= GetFrameCount()) {
    return false;
  }
  // k falls from 1 to 0 over the flash: 0.2 s in gives k = 0.5, which halves the flash alpha and
  // the light's colour but not the light's alpha.
  if (m_elapsed <= kFlashSeconds) {
    const float k = 1 - m_elapsed / kFlashSeconds;
    if (m_flashSprite) {
      m_flashSprite->SetColor(WhiteWithAlpha(k));
    }
    m_light.diffuse = {k * m_baseColor.r, k * m_baseColor.g, k * m_baseColor.b, m_baseColor.a};
    m_light.specular = {k * m_baseColor.r, k * m_baseColor.g, k * m_baseColor.b, 0};
    // The light is submitted anew on each update during the flash only, and it is dropped when the
    // renderer's light list is full.
    SubmitShotLight(m_light);
  } else if (m_flash) {
    // Hidden on every update after the flash.
    m_flash->SetVisible(false);
  }
  TurnTowardsViewer();
  const std::array<float, 4>& frame = m_frames[size_t(m_frameIndex)];
  for (CPSprite* sprite : m_glowSprites) {
    if (sprite) {
      sprite->SetTextureRect(frame[0], frame[1], frame[2], frame[3]);
    }
  }
  UpdateTransform();
  // Time advances after drawing, so the first update shows frame 0 at full flash.
  m_elapsed += g_FrameTime;
  // The frame follows elapsed time, not the update count: at 16 frames a second, 0.5 s gives frame
  // 8. Clamping to the frame count makes the next update return false.
  m_frameIndex = int32_t(std::min(m_elapsed * m_framesPerSecond, float(GetFrameCount())));
  return true;
}
