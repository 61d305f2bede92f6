/*
 * Runs each vehicle's per-frame behaviour, its driver operations, its respawn and its drawing.
 * Update advances every effect by the same frame time in a fixed order; each effect is a flag plus
 * a timer that its handler counts up and clears. SetDriveInput, Lock and SetNitroHold store
 * throttle and steering, which Update hands to the physics once a frame. Respawn stops the rigid
 * body and moves the car, its attachments and its body to GetRespawnPoint. CreateShadow loads the
 * shadow object that Draw lays on the terrain. Scripts hear of events through SendScript.
 */
#include "vehicles/PVehicle.h"

#include <algorithm>
#include <cmath>

#include "Render/PBaseCamera.h"
#include "Render/PGroundShadow.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "platform/Random.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "world/PCarLevel.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

// How long motion blur and gloom last, measured against blurTimer and gloomTimer.
constexpr float kEffectSeconds = 15;
constexpr float kLockSeconds = 4;
constexpr float kSlowSeconds = 4;
// Tilt in radians, about 135 degrees from upright, beyond which FlipRecovery counts the car as
// overturned.
constexpr float kFlipTilt = 2.3561945f;
constexpr float kFlipSeconds = 3;
constexpr float kRespawnTilt = 0.2617994f;
// Engine temperature runs from 0 to 1; crossing this value in either direction tells the
// "gamemenu" script.
constexpr float kEngineHot = 0.8f;

float Random01() {
  // A draw of 32767 gives exactly 1.
  return float(Rand()) / 32767.0f;
}

void SendScript(const char* script, const char* command, const char* params) {
  // Without a script manager the command is dropped.
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript(script, command, params);
  }
}

PVector3 Rotate(const PVector3& v, const PQuaternion& q) {
  // Turns the vector as a direction only: the matrix carries no translation that could apply to
  // it.
  return Vec3TransformNormal(v, MatrixRotationQuaternion(q));
}

// Gloom sparks per frame for the "psystems" setting: 60 at the full setting of
// 25, fewer below it in the setting's integer steps. A setting of 0 or less
// shows none; one above 25 counts as 25 (it would divide by zero).
int32_t GloomSparks(int32_t psystems) {
  if (psystems <= 0) {
    return 0;
  }
  // Example: a setting of 10 gives 25/10 = 2, so 30 sparks; 13 gives 25/13 = 1, so 60; 8 gives
  // 25/8 = 3, so 20. Every setting from 13 to 25 gives 60.
  return 60 / (25 / std::min(psystems, 25));
}

}  // namespace

CPVehicle::CPVehicle() : CPGameObject("PLAYER") {}

CPVehicle::~CPVehicle() {
  DeleteShadow();
}

void CPVehicle::DeleteShadow() {
  // The member is cleared before the object it held is deleted.
  CPGameObject* old = m_shadow.Get();
  m_shadow = nullptr;
  delete old;
}

CPCar* CPVehicle::GetCar() const {
  // Null when the base's car is not a CPCar.
  return dynamic_cast<CPCar*>(CPGameObject::GetCar());
}

PVector4 CPVehicle::GetCarForward() const {
  const CPCar* car = GetCar();
  // This is the car's velocity, not a unit vector.
  return car ? car->GetVelocity() : PVector4();
}

PVector3 CPVehicle::Forward() const {
  return Vec3Normalize(Rotate(PVector3(0, -1, 0), GetOrientation()));
}

bool CPVehicle::IsLevelPlayer() const {
  const CPCar* car = GetCar();
  // True only when the level's player vehicle is this very object.
  return car && car->GetLevel() && car->GetLevel()->GetPlayerVehicle() == this;
}

float CPVehicle::GetTilt() const {
  PVector3 up = Rotate(PVector3(0, 0, -1), GetOrientation());
  // Upright, the local down axis stays (0,0,-1), so -up.z is 1 and the tilt is 0; fully inverted,
  // the tilt is pi.
  return SafeAcos(-up.z);
}

// ---- the per-frame update ----

void CPVehicle::Update() {
  const float dt = g_FrameTime;
  // Wreck effects wait for a locked car; defeat applies only to a vehicle with the player flag.
  if (HasWreckDamage() && locked) {
    WreckEffects(dt);
  }
  if (HasWreckDamage() && (m_flags & kVehiclePlayer)) {
    Defeat(dt);
  }
  if (m_spawnDelay > 0) {
    m_spawnDelay -= dt;
  }
  if (blinkTimer > 0) {
    blinkTimer -= dt;
  }
  m_weapons.Cool(dt);
  MotionBlur(dt);
  Gloom(dt);
  SlowDown(dt);
  EngineTemperature(dt);
  if (CPPhysics* physics = GetPhysics()) {
    // The stored input reaches the physics only here; without physics the car is not driven.
    physics->DriveCar(this, throttle, steering);
  }
  HandleContacts();
  TemporaryLock(dt);
  NitroRun(dt);
  FlipRecovery(dt);
  m_weapons.DropMine();
}

void CPVehicle::WreckEffects(float dt) {
  for (const char* name : {"lflarerear", "rflarerear"}) {
    if (CPSmartPtr<CPGameObject> flare = GetChild(name)) {
      flare->SetVisible(false);
    }
  }
  SetVisible(true);
  if (!(m_flags & kVehicleTraffic)) {
    smokeTimer += dt;
    // One puff every half second; the timer goes back to 0, so any time left over is dropped.
    if (smokeTimer >= 0.5f) {
      const float r1 = Random01(), r2 = Random01(), r3 = Random01();
      CPCar::Emit("smoke3car", GetPosition(), {1.7f * r1, 1.7f * r2, 3 + 0.4f * r3}, {0, 0, -1},
                  1000, 1.0f, 2.5f);
      smokeTimer = 0;
    }
  }
  // Set on every frame the effects run, not just the first.
  wrecked = true;
}

void CPVehicle::Defeat(float dt) {
  // The message and the game-over command go only once.
  if (!defeatAnnounced) {
    defeatAnnounced = true;
    SendScript("game_interface", "show_message", "proigrish!");
    SendScript("jeep", "game_over", "");
  }
  defeatTimer += dt;
  if (defeatTimer >= 3 && defeatTimer <= 20) {
    SendScript("main", "defeat", "");
    // Raising the timer to 666 puts it past the 20 s window, and it only grows after that, so
    // "defeat" is sent once, 3 s after the wreck.
    defeatTimer = 666.0f;
  }
}

void CPVehicle::MotionBlur(float dt) {
  if (!blurRunning) {
    return;
  }
  blurTimer += dt;
  if (blurTimer < kEffectSeconds) {
    return;
  }
  // After 15 s the blur is switched off, the render blur is reset and the level's opponents are
  // reset.
  blurRunning = false;
  if (CPRender* render = GetRender()) {
    render->SetMotionBlur(0);
    render->SetMotionBlurAmount(0);
    render->SetBlurAlpha(255);
  }
  if (CPCar* car = GetCar(); car && car->GetLevel()) {
    car->GetLevel()->ResetOpponents();
  }
}

void CPVehicle::Gloom(float dt) {
  if (!inGloom) {
    return;
  }
  const CPCar* car = GetCar();
  IPCarLevel* level = car ? car->GetLevel() : nullptr;
  const auto* player = level ? dynamic_cast<const CPVehicle*>(level->GetPlayerVehicle()) : nullptr;
  const bool isPlayer = player == this;
  // A vehicle in gloom is shown only while the player's vehicle is in gloom too; for example, a
  // computer car in gloom is hidden from a player outside it.
  SetVisible(player && player->inGloom);
  const bool chaseView = level && level->GetCameraMode() != 0;
  // A non-zero camera mode counts as the chase view, in which the player's own sparks are left
  // out.
  if (IsVisible() && !(isPlayer && chaseView)) {
    const CPBoundingBox& box = GetBoundingBox();
    const int32_t sparks = GloomSparks(g_Settings.psystems);
    for (int32_t i = 0; i < sparks; ++i) {
      // One draw a statement: the order of draws in one argument list is open.
      const float rx = Random01();
      const float ry = Random01();
      const float rz = Random01();
      // A point of the box in its own space, then in the world (its min and
      // max are already the world's).
      const PVector3 low = box.GetCentre() - box.GetHalf();
      const PVector3 size = box.GetHalf() * 2;
      // Each coordinate falls between the box's low corner and its far corner.
      const PVector3 local(low.x + rx * size.x, low.y + ry * size.y, low.z + rz * size.z);
      CPCar::Emit("iskra3blue", Vec3TransformCoord(local, box.PlacedBy(GetWorldMatrix())), {}, {},
                  0.2f, 0.5f, 0.1f + 0.5f * Random01());
    }
  }
  gloomTimer += dt;
  if (gloomTimer >= kEffectSeconds) {
    inGloom = false;
    // The player's vehicle keeps the visibility set above; any other vehicle is shown again.
    if (!isPlayer) {
      SetVisible(true);
    }
  }
}

void CPVehicle::SlowDown(float dt) {
  if (!slowed) {
    return;
  }
  // The right flare is hidden only when the left one already is.
  if (CPSmartPtr<CPGameObject> left = GetChild("lflarerear"); left && !left->IsVisible()) {
    if (CPSmartPtr<CPGameObject> right = GetChild("rflarerear")) {
      right->SetVisible(false);
    }
  }
  slowTimer += dt;
  const PVector4 v = GetCarForward();
  const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
  // Very small lengths count as a stop, so no square root is taken near zero.
  const float speed = lengthSq < 1e-6f ? 0.0f : std::sqrt(lengthSq);
  // Ends after 4 s or as soon as the car's speed drops below 10. At a speed of 8 it ends on this
  // frame.
  if (slowTimer >= kSlowSeconds || speed < 10) {
    slowed = false;
  }
}

void CPVehicle::EngineTemperature(float dt) {
  const float before = engineTemperature;
  if (throttle != 0) {
    // Any non-zero throttle, reverse included, heats the engine. At 0.05 per second it takes 20 s
    // to go from 0 to 1.
    engineTemperature = std::min(1.0f, engineTemperature + dt * engineHeatingRate);
  } else {
    engineTemperature = std::max(0.0f, engineTemperature - dt * engineCoolingRate);
  }
  // Example: 0.79 rising to 0.81 sends "1". A frame that stays on one side sends nothing.
  if (before <= kEngineHot && engineTemperature > kEngineHot) {
    SendScript("gamemenu", "engine_temp", "1");
  } else if (before >= kEngineHot && engineTemperature < kEngineHot) {
    SendScript("gamemenu", "engine_temp", "0");
  }
}

void CPVehicle::TemporaryLock(float dt) {
  if (!lockTimerRunning) {
    return;
  }
  lockTimer += dt;
  // The test is strict, so the lock lasts just over 4 s. The timer is reset so the next lock
  // counts from 0.
  if (lockTimer > kLockSeconds) {
    Lock(false);
    nitroHold = false;
    lockTimer = 0;
    lockTimerRunning = false;
  }
}

void CPVehicle::NitroRun(float dt) {
  CPCar* car = GetCar();
  if (!car || car->GetNitroTime() <= 0) {
    return;
  }
  const PVector3 forward = Forward();
  // The time drops before the push, so each push is strength times the time left and fades to
  // zero. With strength 10, a 2 s run and 0.5 s frames, the pushes are 15, 10, 5 and 0.
  car->SetNitroTime(car->GetNitroTime() - dt);
  CPPhysicData* data = GetPhysicData();
  if (data) {
    data->ApplyImpulse(GetPosition(), forward * (car->GetNitroStrength() * car->GetNitroTime()));
  }
  if (car->GetNitroTime() <= 0) {
    nitroHold = false;
    // A run counts once, when it has pushed the car to its end.
    if (data && car->GetNitroStrength() > 0) {
      CPEventCounts::Count("nitro");
    }
  }
}

void CPVehicle::FlipRecovery(float dt) {
  if (GetTilt() <= kFlipTilt) {
    // Any upright frame restarts the count, so the car must stay overturned for 3 s in a row.
    flipTimer = 0;
    return;
  }
  flipTimer += dt;
  CPPhysicData* data = GetPhysicData();
  CPPhysics* physics = GetPhysics();
  IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
  if (flipTimer < kFlipSeconds || !data || !data->GetRigidBody() || !simulator) {
    return;
  }
  const PBodyHandle body = data->GetRigidBody();
  const PVector3 axis = simulator->GetTransform(body).axisX;
  // Spins the car about its own x axis. Scaling by the mass gives every car the same turn rate.
  simulator->SetAngularMomentum(body, axis * (-32 * simulator->GetMass(body)));
}

// ---- driver operations ----

void CPVehicle::SetDriveInput(float newThrottle, float newSteering) {
  // Steering is ignored while locked as well.
  if (locked) {
    return;
  }
  steering = newSteering;
  throttle = nitroHold ? 0.0f : newThrottle;
}

void CPVehicle::Brake(bool on) {
  // Ignored while locked; the brake hold that Lock set stays on.
  if (CPCar* car = GetCar(); car && !locked) {
    car->SetBrake(on);
  }
}

void CPVehicle::Lock(bool on) {
  locked = on;
  // The stored input would drive the car again at its next update.
  if (on) {
    throttle = 0;
    steering = 0;
  }
  CPCar* car = GetCar();
  if (!car) {
    return;
  }
  if (on) {
    car->SetThrottleSteer(0, 0);
  }
  // The brake hold follows the lock both ways. After an unlock the input stays at 0 until the next
  // SetDriveInput.
  car->SetBrakeHold(on);
}

void CPVehicle::SetNitroHold(bool on) {
  nitroHold = on;
  // A locked car's throttle is already 0, because Lock cleared it.
  if (on && !locked) {
    throttle = 0;
  }
}

void CPVehicle::NitroImpulse(float strength) {
  const PVector4 v = GetCarForward();
  PVector3 direction(v.x, v.y, v.z);
  // A car at rest gets a zero direction and so a zero impulse, instead of normalising a zero
  // vector.
  direction = Vec3LengthSq(direction) < 1e-6f ? PVector3() : Vec3Normalize(direction);
  ApplyImpulse(GetPosition(), direction * strength);
}

void CPVehicle::StartNitro(float strength, float duration) {
  SetNitroHold(true);
  if (CPCar* car = GetCar()) {
    car->SetNitroStrength(strength);
    car->SetNitroTime(duration);
  }
  PVector3 forward = Forward();
  // The vertical part is dropped without normalising again, so a tilted car gets a weaker push. A
  // forward of (0,-0.8,0.6) pushes at 0.8 of the strength.
  forward.z = 0;
  ApplyImpulse(GetPosition(), forward * strength);
}

void CPVehicle::ApplyImpulse(const PVector3& point, const PVector3& impulse) {
  if (CPPhysicData* data = GetPhysicData(); data && data->GetRigidBody()) {
    data->ApplyImpulse(point, impulse);
  }
}

// ---- respawn ----

// Acts when forced, below ground, or unlocked, low and past the spawn delay;
// then only when the car leans more than 15 degrees, is below ground or it is
// forced. The car is stopped and put upright at the respawn point, facing the
// track, and blinks for a second.
void CPVehicle::Respawn(bool force) {
  const PVector3 position = GetPosition();
  const bool belowGround = position.z < 0;
  // Low means below its cull box's half height. An unlocked car only counts as low once the spawn
  // delay has run out.
  const bool low = !locked && position.z < GetCullBox().half.z && m_spawnDelay <= 0;
  if (!force && !belowGround && !low) {
    return;
  }
  if (!(GetTilt() > kRespawnTilt || belowGround || force)) {
    return;
  }
  // For the next second Draw skips one frame in four.
  blinkTimer = 1.0f;
  CPCar* car = GetCar();
  if (IsLevelPlayer()) {
    // The car is not null here, because IsLevelPlayer checked it.
    car->GetLevel()->ResetChaseCamera();
  }
  CPPhysicData* data = GetPhysicData();
  CPPhysics* physics = GetPhysics();
  IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
  const PBodyHandle body = data ? data->GetRigidBody() : 0;
  if (simulator && body) {
    // Force, torque, spin and velocity are cleared, so the car does not keep moving from the new
    // place.
    simulator->SetForce(body, {}, position);
    simulator->SetTorque(body, {});
    simulator->SetAngularMomentum(body, {});
    simulator->SetVelocity(body, {});
  }
  // A quarter turn about world z; every respawn uses this heading.
  const PQuaternion facing = QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2);
  // The car keeps its place in the race: a computer car asks for a respawn
  // at every think, and one sent back to the start would never finish.
  const PVector3 point = GetRespawnPoint();
  SetPosition(point);
  SetOrientation(facing);
  for (const CPAttachment& attachment : GetAttachments()) {
    // The vehicle's own entry is skipped; the other attachments take the same place and heading.
    if (attachment.object && attachment.object.Get() != this) {
      attachment.object->SetPosition(point);
      attachment.object->SetOrientation(facing);
    }
  }
  if (data) {
    // The body moves too, so the next physics step does not pull the car back.
    data->SetPosition(point);
    data->SetRotation(facing);
  }
  UpdateTransform();
}

PVector3 CPVehicle::GetRespawnPoint() const {
  const PVector3 at = GetPosition();
  const CPPhysics* physics = GetPhysics();
  float ground = 0;
  if (physics && physics->FindTerrainHeight(at.x, at.y, &ground)) {
    // Example: ground found at 7.5 puts the car at z = 9.5.
    return {at.x, at.y, ground + kRespawnDrop};
  }
  return kRespawnPoint;
}

// ---- shadow and drawing ----

bool CPVehicle::CreateShadow() {
  // Cleared even when no shadow can be loaded; the result is true on every path.
  wrecked = false;
  deadReported = false;
  DeleteShadow();
  CPObjectLoader* loader = GetObjectLoader();
  if (!loader) {
    return true;
  }
  m_shadow = loader->Load("shadow.rdf", 20);
  if (!m_shadow) {
    return true;
  }
  const CPCar* car = GetCar();
  auto* mesh = dynamic_cast<CPRenderObject*>(m_shadow->GetRenderObject());
  if (mesh && GetMaterialManager()) {
    const std::string texture = car ? car->GetTuning().shadowName : std::string();
    // The texture is the car's shadow name, or an empty string without a car.
    mesh->SetMaterial(GetMaterialManager()->GetMaterial(24, "shadow.fx", {texture}));
  }
  m_shadow->SetPhysicData(nullptr);
  m_shadow->SetVisible(true);
  m_shadow->SetStatic(true);
  if (mesh) {
    mesh->SetStatic(false);
  }
  return true;
}

void CPVehicle::Draw(CPRenderBlock* block, const CPPerspectiveCamera& viewCamera,
                     const CPTerrainQuery& terrain) {
  // Nothing is drawn without a block or when the cull box is out of view.
  if (!block || !viewCamera.IsBoxVisible(GetCullBox().min, GetCullBox().max)) {
    return;
  }
  // While blinking, frames whose count is a multiple of 4 draw nothing.
  if (blinkTimer > 0 && g_FrameCount % 4 == 0) {
    return;
  }
  block->AddObjectTree(this);
  if (m_shadow) {
    // The shadow is rebuilt on every draw from the current world matrix and terrain before it is
    // submitted.
    BuildGroundShadow(m_shadow.Get(), GetWorldMatrix(), GetPhysicData(), terrain);
    block->AddObjectTree(m_shadow.Get());
  }
}
