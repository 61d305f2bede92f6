// The armed vehicle's contacts with the objects of the bonus list: pick-ups
// that repair, speed up, slow down, take or give a special ability or lead
// into the gloom, and the obstacles that push, spin, stop or repel the cars of
// one side.
#include <algorithm>
#include <cmath>

#include "Render/PRender.h"
#include "Sound/NAudio.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "platform/Random.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PCarLevel.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

namespace {

constexpr float kDefaultDivisor = 3.3f;
constexpr float kSphereHalfExtent = 3.5f;
constexpr float kRepairAmount = 20;
constexpr float kSpeedUpStrength = 5;
constexpr float kSpeedUpLockStart = 2.0f;
constexpr float kNitroSeconds = 2.5f;
// A push series restarts once a second has passed since its last push, and it allows at most ten
// pushes.
constexpr double kPushSeriesGap = 1.0;
constexpr int32_t kPushesPerSeries = 10;
constexpr float kMaxPush = 300;
// Every obstacle rule sets the car's spawn delay to this many seconds.
constexpr float kSpawnDelay = 4.0f;
constexpr float kSpinLift = 1.5f;
constexpr float kSpinRate = 30;
// At most one halo push every 0.2 seconds of game time.
constexpr double kHaloGap = 0.2;
constexpr float kHaloPush = 100;
constexpr float kMaxHaloPush = 400;
constexpr float kGloomBlur = 0.3f;
constexpr uint8_t kGloomBlurAlpha = 150;

// Does nothing when there is no script manager.
void Send(const char* script, const char* command, const char* params) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript(script, command, params);
  }
}

// The effect is a shot with damage -1 and no owner, sent straight up from the object.
void LaunchEffect(const char* name, const CPGameObject& at) {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot(name, at.GetPosition(), PVector3(0, 0, 1), -1.0f, {}, 0);
  }
}

// Plays the named sound from the object; false when the game has no such
// sound (the rules that hang on it then do nothing).
bool PlayAt(const char* name, const CPGameObject& at) {
  CNAudio* audio = CNAudio::Instance();
  CPSmartPtr<CNSound> sound = audio ? audio->GetSound(name) : nullptr;
  if (!sound) {
    return false;
  }
  CNSound::SetPosition(sound.Get(), at.GetPosition(), PVector3());
  CNSound::SetDistances(sound.Get(), 0, 200);
  // A sound already playing is stopped and rewound, so a quick second pick-up starts it from the
  // beginning.
  if (sound->IsPlaying()) {
    sound->Stop();
    sound->Rewind();
  }
  sound->Play(0, 0);
  return true;
}

bool HasDescendant(const CPGameObject& object, const char* name) {
  return bool(object.FindChild(name));
}

}  // namespace

const CPAxisBox& CPVehicle::ContactBox() const {
  // The car's rules pick the query box or the cull box by model name.
  return CarRules(GetModelName()).touchesByQueryBox ? GetQueryBox() : GetCullBox();
}

bool CPVehicle::Touches(const CPAxisBox& own, const CPGameObject& object) const {
  CPAxisBox box = object.GetCullBox();
  float divisor = kDefaultDivisor;
  const std::string& name = object.GetName();
  // A spinner is measured by its "v_bii" child when it has one. A divisor of 0.8 makes its reach
  // larger than plain overlap: 1.25 times the half sums.
  if (name == "empty") {
    if (CPSmartPtr<CPGameObject> spin = object.FindChild("v_bii")) {
      box = spin->GetCullBox();
    }
    divisor = 0.8f;
  }
  if (HasDescendant(object, "sphera")) {
    // Only x and y become 3.5; the height of the box is kept.
    box.half.x = box.half.y = kSphereHalfExtent;
    box.min = box.centre - box.half;
    box.max = box.centre + box.half;
  }
  if (name == "fake") {
    divisor = 1.0f;
  } else if (name == "light") {
    divisor = 2.0f;
  } else if (name == "halo") {
    // A halo counts only a third of its width, and with a divisor of 1 its shrunk box must really
    // overlap the car's box.
    box.half.x /= 3;
    box.half.y /= 3;
    box.min = box.centre - box.half;
    box.max = box.centre + box.half;
    divisor = 1.0f;
  }
  const PVector3 gap = own.centre - box.centre;
  const PVector3 reach = (own.half + box.half) * (1 / divisor);
  return std::fabs(gap.x) <= reach.x && std::fabs(gap.y) <= reach.y && std::fabs(gap.z) <= reach.z;
}

void CPVehicle::HandleContacts() {
  const CPCar* car = GetCar();
  const IPCarLevel* level = car ? car->GetLevel() : nullptr;
  CPGameData* data = GetGameData();
  // Nothing touches while the race is not running, or without a car, level or game data.
  if (!level || !level->IsRaceRunning() || !data) {
    return;
  }
  std::list<CPGameData::BonusEntry>& list = data->bonusList;
  // inBarrier is worked out afresh on each call; the old value lets MeetObstacle tell entering the
  // barrier from staying in it.
  const bool wasInBarrier = inBarrier;
  inBarrier = false;
  const CPAxisBox& own = ContactBox();
  for (auto it = list.begin(); it != list.end();) {
    // The entry holds the object while its rule runs.
    const CPSmartPtr<CPGameObject> object = it->object;
    if (!object || !Touches(own, *object)) {
      ++it;
      continue;
    }
    // Traffic cars never take pick-ups. A pick-up that is taken leaves the list, so it counts
    // once; obstacles stay in the list and act on every frame of contact.
    if (!(m_flags & kVehicleTraffic) && TakePickUp(*object)) {
      it = list.erase(it);
      continue;
    }
    MeetObstacle(*object, wasInBarrier);
    ++it;
  }
}

bool CPVehicle::TakePickUp(const CPGameObject& object) {
  // The first match wins. A "portal_a" object counts as gloom only without "sphera"; with it,
  // MeetObstacle treats it as a sphere.
  if (object.GetName() == "bonus_remont") {
    TakeRepair(object);
  } else if (HasDescendant(object, "glow3")) {
    TakeSpeedUp(object);
  } else if (HasDescendant(object, "glow2")) {
    TakeSlowDown(object);
  } else if (HasDescendant(object, "glow6")) {
    TakeAbilityMinus(object);
  } else if (HasDescendant(object, "glow4")) {
    TakeAbilityPlus(object);
  } else if (!HasDescendant(object, "sphera") && HasDescendant(object, "portal_a")) {
    EnterGloom(object);
  } else {
    return false;
  }
  return true;
}

void CPVehicle::ShowPickUpMessage(const char* text) const {
  // Only the player's car shows pick-up messages.
  if (m_flags & kVehiclePlayer) {
    Send("game_interface", "show_message", text);
  }
}

void CPVehicle::TakeRepair(const CPGameObject& object) {
  LaunchEffect("sparks4_remont", object);
  // The repair needs the sound. Example: a damage level of 15 becomes max(-5, 0) = 0.
  if (PlayAt("chik", object)) {
    damageLevel = std::max(damageLevel - kRepairAmount, 0.0f);
    CPEventCounts::Count("contact", "repair");
  }
  ShowPickUpMessage("remont!");
  Send("main", "update_bonus_list", "repair");
}

void CPVehicle::TakeSpeedUp(const CPGameObject& object) {
  LaunchEffect("sparks4", object);
  // Only the run hangs on the sound; the message goes out either way.
  if (PlayAt("bonus_fast", object)) {
    SpeedUp();
    CPEventCounts::Count("contact", "speedup");
  }
  ShowPickUpMessage("uskorenie!");
  Send("main", "update_bonus_list", "axel");
}

void CPVehicle::TakeSlowDown(const CPGameObject& object) {
  LaunchEffect("sparks4red", object);
  if (PlayAt("bonus_slow", object)) {
    // The right rear flare is hidden only while the left one is already hidden.
    CPSmartPtr<CPGameObject> left = GetChild("lflarerear");
    if (left && !left->IsVisible()) {
      if (CPSmartPtr<CPGameObject> right = GetChild("rflarerear")) {
        right->SetVisible(false);
      }
    }
    // The message and the slowed state need the sound; the bonus list is updated either way.
    ShowPickUpMessage("zamedlenie!");
    slowed = true;
    slowTimer = 0;
    CPEventCounts::Count("contact", "slowdown");
  }
  Send("main", "update_bonus_list", "brake");
}

void CPVehicle::TakeAbilityMinus(const CPGameObject& object) {
  LaunchEffect("sparks4red", object);
  PlayAt("bonus_minus", object);
  // The minus works without its sound, and the count never goes below 0.
  if (m_abilityCount > 0) {
    --m_abilityCount;
    Send("game_interface", "redraw_abilities", "");
  }
  ShowPickUpMessage("sposobnost-1!");
  Send("main", "update_bonus_list", "minus");
  CPEventCounts::Count("contact", "minus");
}

void CPVehicle::TakeAbilityPlus(const CPGameObject& object) {
  LaunchEffect("sparks4", object);
  PlayAt("bonus_plus", object);
  const CPGameData* data = GetGameData();
  // Capped at the game data's maximum; without game data the count does not rise.
  if (data && m_abilityCount < data->maxAbilityCount) {
    ++m_abilityCount;
    Send("game_interface", "redraw_abilities", "");
  }
  ShowPickUpMessage("sposobnost+1!");
  Send("main", "update_bonus_list", "plus");
  CPEventCounts::Count("contact", "plus");
}

void CPVehicle::EnterGloom(const CPGameObject& object) {
  LaunchEffect("sparks4_gloom", object);
  PlayAt("enter_sumrak", object);
  inGloom = true;
  gloomTimer = 0;
  ShowPickUpMessage("uron_x2!");
  // The level's player gets the blur, and other computer cars are hidden. A player-flagged car
  // that is not the level's player gets neither.
  if (IsLevelPlayer()) {
    if (CPRender* render = GetRender()) {
      render->SetMotionBlur(1);
      render->SetMotionBlurAmount(kGloomBlur);
      render->SetBlurAlpha(kGloomBlurAlpha);
    }
    blurRunning = true;
    blurTimer = 0;
  } else if (!(m_flags & kVehiclePlayer)) {
    SetVisible(false);
  }
  Send("main", "update_bonus_list", "gloom");
  CPEventCounts::Count("contact", "gloom");
}

void CPVehicle::SpeedUp() {
  SetNitroHold(true);
  SetDriveInput(0, steering);
  lockTimerRunning = true;
  lockTimer = kSpeedUpLockStart;
  // The sign follows the throttle. Example: a throttle of -0.5 and a factor of 1.2 give -6, so the
  // impulse pushes backwards along Forward.
  float strength = throttle < 0 ? -kSpeedUpStrength : kSpeedUpStrength;
  strength *= CarRules(GetModelName()).speedUpFactor;
  if (CPCar* car = GetCar()) {
    car->SetNitroStrength(strength);
    car->SetNitroTime(kNitroSeconds);
  }
  ApplyImpulse(GetPosition(), Forward() * strength);
}

void CPVehicle::MeetObstacle(const CPGameObject& object, bool wasInBarrier) {
  const bool light = m_flags & kVehicleLightSide;
  const bool dark = m_flags & kVehicleDarkSide;
  const bool traffic = m_flags & kVehicleTraffic;
  const CPPhysicData* data = GetPhysicData();
  // Without physics data the mass is 0, so the spin lift and the spin come to nothing.
  const float mass = data ? data->GetMass() : 0;
  if (HasDescendant(object, "sphera")) {
    // The sphere acts only on dark-side and traffic cars, and only while its series has pushes
    // left.
    if ((dark || traffic) && SphereObstacle(object)) {
      CPEventCounts::Count("contact", "sphere");
    }
  } else if (HasDescendant(object, "portal_a")) {
    // A gloom portal that a traffic car passes through: nothing.
  } else if (HasDescendant(object, "v_bii")) {
    if (light || traffic) {
      // Lift and spin both scale with the mass, so every car gets the same change of speed.
      ApplyImpulse(GetPosition(), PVector3(0, 0, kSpinLift) * mass);
      CPPhysics* physics = GetPhysics();
      IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
      if (data && data->GetRigidBody() && simulator) {
        simulator->SetAngularMomentum(data->GetRigidBody(), PVector3(0, 0, kSpinRate * mass));
      }
      m_spawnDelay = kSpawnDelay;
      CPEventCounts::Count("contact", "spin");
    }
  } else if (object.GetName() == "light") {
    // Held on entry only: renewed on every frame of contact, the lock would
    // keep a car that stopped inside the barrier there for good.
    if ((dark || traffic) && !wasInBarrier) {
      Lock(true);
      if (CPCar* car = GetCar()) {
        // Throttle and steering are cleared and the brake is held, then the steering is given back
        // with throttle still 0.
        car->SetThrottleSteer(0, 0);
        car->SetBrakeHold(true);
        car->SetThrottleSteer(0, steering);
      }
      lockTimerRunning = true;
      lockTimer = 0;
      CPEventCounts::Count("contact", "barrier");
    }
    // Set for every car inside the barrier, locked or not, so the next frame sees it as staying
    // rather than entering.
    inBarrier = true;
  } else if (object.GetName() == "halo") {
    if ((light || traffic) && HaloObstacle(object)) {
      CPEventCounts::Count("contact", "halo");
    }
  }
}

bool CPVehicle::SphereObstacle(const CPGameObject& object) {
  if (g_GameTime - lastPushTime >= kPushSeriesGap) {
    pushCount = 0;
  }
  if (pushCount >= kPushesPerSeries) {
    return false;
  }
  const CPCar* car = GetCar();
  const CPPhysicData* data = GetPhysicData();
  const float speed = car ? car->GetSpeed() : 0;
  // Example: a speed of 20 and a mass of 100 give 20 × 2.4 × 100 × 0.1 = 480, which is capped to
  // 300.
  const float strength = std::min(speed * 2.4f * (data ? data->GetMass() : 0) * 0.1f, kMaxPush);
  if (pushCount == 0) {
    // The direction is taken at the first push of a series and kept, so every later push in it
    // goes the same way.
    pushDirection = PVector3(GetPosition().x - object.GetPosition().x,
                             GetPosition().y - object.GetPosition().y, GetPosition().z);
  }
  ApplyImpulse(GetPosition(), pushDirection * strength);
  m_spawnDelay = kSpawnDelay;
  ++pushCount;
  lastPushTime = g_GameTime;
  return true;
}

bool CPVehicle::HaloObstacle(const CPGameObject& object) {
  if (g_GameTime - lastHaloTime < kHaloGap) {
    return false;
  }
  const PVector3 d = Vec3Normalize(GetPosition() - object.GetPosition());
  // Turns the "wall" effect by the angle between d and -y plus 90°; it starts one unit out from
  // the car, on the side away from the halo.
  const float turn = SafeAcos(Vec3Dot(d, PVector3(0, -1, 0))) + kPi / 2;
  CPCar::Emit("wall", GetPosition() + d,
              Vec3TransformNormal(PVector3(0, -1, 0), MatrixRotationZ(turn)), {}, 4.0f,
              0.4f + 1.8f * float(Rand()) / float(kRandMax), 0.5f);
  PVector3 push = (GetPosition() - object.GetCullBox().centre) * kHaloPush;
  // Example: an offset of 3 gives 300 and is kept; an offset of 5 gives 500 and is cut to 400.
  if (Vec3LengthSq(push) > kMaxHaloPush * kMaxHaloPush) {
    push = Vec3Normalize(push) * kMaxHaloPush;
  }
  ApplyImpulse(GetPosition(), push);
  m_spawnDelay = kSpawnDelay;
  lastHaloTime = g_GameTime;
  return true;
}
