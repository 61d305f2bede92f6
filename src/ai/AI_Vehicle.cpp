/*
 * Drives one computer car. After an opening run at full throttle, each Think reads the car's
 * speed, position and flat heading and steers toward the main path's nearest line node, corrected
 * by the third path and a look-ahead. It then brakes on large errors, paces itself against the
 * player's path node, backs out when stuck, and finally passes throttle and steering to the car.
 * Rivals from the opposite side are found through the task's first list and the level's player
 * car. They trigger the model's action command and, on a per-side timer, the side's rival script.
 * SetCar must come before Think does anything.
 */
#include "ai/AI_Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/AI_Task.h"
#include "ai/PAILevel.h"
#include "engine/Helpers.h"
#include "engine/ObjectHandle.h"
#include "engine/PFrame.h"
#include "engine/PGlobalTimer.h"
#include "engine/PolylineQueries.h"
#include "engine/script/PScriptManager.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"
#include "world/PCarRoster.h"
#include "world/PRay.h"

namespace {

// The opening run: full throttle, straight ahead.
constexpr float kOpeningSeconds = 5;
constexpr float kSearchRadius = 100;
constexpr float kLookAheadSpeed = 10;
constexpr float kSharpBend = 0.7f;
constexpr float kLineKeeping = 0.2f;
constexpr float kReverseError = 1.5f;
constexpr float kSlowSpeed = 5;
constexpr float kMaxError = 0.7f;
constexpr float kBrakeError = 0.59999996f;
constexpr float kSteerDeadZone = 0.2f;
constexpr float kSteerGain = 1.4285715f;
constexpr float kSteerThrottle = 0.33333334f;
constexpr float kEaseOff = 0.4f;
constexpr int32_t kBehindLinks = 100;
constexpr int32_t kAheadLinks = 50;
constexpr float kStuckSeconds = 1.5f;
constexpr float kRivalStartDistance = 100;

enum ERivalSide { kNoSide = -1, kSideOne = 0, kSideTwo = 1 };

// Maps the model's side to an index into the rival timers, or to kNoSide for a model with no side.
ERivalSide SideOf(const std::string& model) {
  switch (CarSide(model)) {
    case ECarSide::kLight:
      return kSideOne;
    case ECarSide::kDark:
      return kSideTwo;
    case ECarSide::kNone:
      break;
  }
  return kNoSide;
}

// The signed angle from the heading to the direction of `angle`, as the car
// steers it: the direction brought into the car's frame (forward along the
// heading, up along z) lies ahead by the cosine, and to the left (negative
// side) when the cross product (d x heading).z is negative.
float HeadingError(float angle, const PVector3& heading) {
  CPFrame& frame = GetFrame();
  frame.SetUpAndForward(heading, PVector3(0, 0, 1));
  const PVector3 local = frame.DirectionToLocal(PVector3(std::cos(angle), std::sin(angle), 0));
  // The clamp keeps rounding errors from pushing the cosine outside acos's domain; a direction
  // straight ahead gives 0 and one straight behind gives π.
  const float e = SafeAcos(std::clamp(local.y, -1.0f, 1.0f));
  return local.x < 0 ? -e : e;
}

float Sign(float v) {
  return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f;
}

void SendToGroup(const char* group, const char* command, const std::string& params) {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup(group, command, params);
  }
}

}  // namespace

void AI_Vehicle::SetPath(int32_t slot, CPPathNode* node) {
  switch (slot) {
    case kAIMainPath:
      m_mainNode = node;
      break;
    case kAIThirdPath:
      m_thirdNode = node;
      break;
    case kAISecondPath:
      m_secondNode = node;
      break;
    // An unknown slot changes nothing. Any known slot also refreshes all three path pointers from
    // the level, using level paths 0, 1 and 2 for main, third and second.
    default:
      return;
  }
  const IPAILevel* level = GetAILevel();
  m_mainPath = level ? level->GetPath(0) : nullptr;
  m_thirdPath = level ? level->GetPath(1) : nullptr;
  m_secondPath = level ? level->GetPath(2) : nullptr;
}

void AI_Vehicle::SetCar(CPVehicle* car) {
  m_car = car;
  m_lifeTime = 0;
  m_lastThinkTime = g_GameTime;
  m_stuckTimer = 0;
  m_reversing = false;
  m_throttle = 1.0f;
  m_steering = 0;
  if (car) {
    // With a null car the old position sample is kept, but it is unused until a car is set.
    m_positionSample = car->GetPosition();
  }
}

void AI_Vehicle::ReleaseCar() {
  m_car = nullptr;
  m_mainPath = m_secondPath = m_thirdPath = nullptr;
  m_mainNode = m_secondNode = m_thirdNode = nullptr;
}

CPVehicle* AI_Vehicle::GetCarVehicle() const {
  return m_car.Get();
}

void AI_Vehicle::ReadCar() {
  CPVehicle* car = m_car.Get();
  const CPCar* model = car->GetCar();
  m_carSpeed = model ? model->GetSpeed() : 0.0f;
  m_carPosition = car->GetPosition();
  // The model's rest forward is -Y. It is flattened onto the ground plane.
  PVector3 forward =
      Vec3TransformNormal(PVector3(0, -1, 0), MatrixRotationQuaternion(car->GetOrientation()));
  forward.z = 0;
  // A heading that is nearly vertical keeps the previous heading instead of normalising a
  // near-zero vector.
  if (Vec3LengthSq(forward) > 1e-6f) {
    m_carHeading = Vec3Normalize(forward);
  }
}

void AI_Vehicle::Think() {
  const double t = g_GameTime;
  CPVehicle* car = m_car.Get();
  if (!car || car->locked) {
    // The timestamp still advances, so the next dt does not include time spent without a car or
    // while locked.
    m_lastThinkTime = t;
    return;
  }
  const float dt = float(t - m_lastThinkTime);
  m_lastThinkTime = t;
  for (float& timer : s_rivalTimers) {
    timer += g_FrameTime;
  }
  m_lifeTime += dt;
  ReadCar();
  // During the first kOpeningSeconds the throttle and steering set by SetCar are used unchanged.
  if (m_lifeTime > kOpeningSeconds) {
    float e = SteerError(dt);
    Rivals();
    // The order matters: the brake check can set reverse throttle, the steering branch scales
    // whatever throttle results, CatchUp scales or brakes again, and StuckCheck runs last so that
    // reversing overrides everything before it.
    e = std::clamp(e, -kMaxError, kMaxError);
    if (std::fabs(e) >= kBrakeError && m_carSpeed > kSlowSpeed) {
      car->Brake(true);
      m_throttle = -1;
    } else {
      car->Brake(false);
    }
    if (std::fabs(e) > kSteerDeadZone) {
      // Squaring the error keeps small errors gentle. For example, e = -0.5 gives -0.25 ×
      // kSteerGain, and e = 0.7 gives 0.49 × kSteerGain.
      m_steering = std::fabs(e) * e * kSteerGain;
      m_throttle *= kSteerThrottle;
    } else {
      m_steering = 0;
    }
    car->Respawn(false);
    CatchUp();
    StuckCheck(dt);
  }
  car->SetDriveInput(m_throttle, m_steering);
}

float AI_Vehicle::SteerError(float dt) {
  // Full throttle searches 2 steps; part throttle or reverse (for example 0.33 or -1) rounds down,
  // and max raises it to 1.
  const int32_t steps = std::max(1, int32_t(m_throttle * 2));
  float o1 = kSearchRadius;
  const std::optional<float> a =
      m_mainPath ? m_mainPath->FindNearestLineNode(m_carPosition, o1, steps, &m_mainNode)
                 : std::nullopt;
  // Off every path (or past its end) the car holds its heading at full
  // throttle.
  if (!a) {
    m_throttle = 1;
    return 0;
  }
  float o2 = kSearchRadius;
  if (!m_thirdPath || !m_thirdPath->FindNearestLineNode(m_carPosition, o2, steps, &m_thirdNode)) {
    o2 = 0;
  }
  // The third path's offset is always taken as non-positive.
  o2 = -std::fabs(o2);
  float e = HeadingError(*a, m_carHeading);
  LookAhead(e);
  const float divisor = -o1 - o2;
  // b is o1 / (|o2| - o1); with no third path and o1 = 2 this gives b = -1. When the two offsets
  // cancel, b is 0.
  const float b = divisor != 0 ? o1 / divisor : 0.0f;
  // The pull toward the line is capped: with e = 0.1 and b = -1, 0.2 > 0.1, so e changes by -0.1 ×
  // dt instead of -0.2 × dt.
  if (std::fabs(kLineKeeping * b) > std::fabs(e)) {
    e += dt * std::fabs(e) * Sign(b);
  } else {
    e += kLineKeeping * b * dt;
  }
  m_throttle = std::fabs(e) > kReverseError && m_carSpeed > kSlowSpeed ? -1.0f : 1.0f;
  return e;
}

void AI_Vehicle::LookAhead(float error) {
  if (m_carSpeed <= kLookAheadSpeed || !m_mainNode) {
    return;
  }
  const CPPathNode* node = m_mainNode;
  // Walks up to 11 links ahead but only tests links 8 to 11. A bend whose heading differs from the
  // current error by more than kSharpBend brakes and skips the action below.
  for (int32_t link = 1; link <= 11 && node; ++link) {
    node = node->next;
    if (node && link >= 8 &&
        std::fabs(HeadingError(node->angle, m_carHeading) - error) > kSharpBend) {
      m_car->Brake(true);
      return;
    }
  }
  const CPCarAction& action = CarRules(m_car->GetModelName()).action;
  if (action.test == ECarRivalTest::kClearRoad) {
    SendToGroup("action_listener", action.command, "");
  }
}

void AI_Vehicle::Rivals() {
  const ERivalSide side = SideOf(m_car->GetModelName());
  if (side == kNoSide) {
    return;
  }
  // Every car carries the object name "PLAYER": the rivals are known by
  // their model.
  const auto isRival = [side](const CPVehicle* other) {
    // A null car or a car with no side is never a rival.
    const ERivalSide otherSide = other ? SideOf(other->GetModelName()) : kNoSide;
    return otherSide != kNoSide && otherSide != side;
  };
  const IPAILevel* level = GetAILevel();
  CPVehicle* player = level ? level->GetPlayerCar() : nullptr;
  // With "rolling" a controller of the list drives the player's car: it
  // is met there, and not a second time as the player's.
  bool playerMet = false;
  if (AI_Task* task = AI_Task::Instance()) {
    for (const auto& controller : task->GetFirstList()) {
      CPVehicle* other = controller ? controller->GetCarVehicle() : nullptr;
      if (controller.Get() != this && other != m_car.Get() && isRival(other)) {
        // The player's car can be met here when a list controller drives it; remembering that
        // prevents a second RivalAction below.
        playerMet = playerMet || other == player;
        RivalAction(*other);
      }
    }
  }
  if (player && !playerMet && player != m_car.Get() && isRival(player)) {
    RivalAction(*player);
  }
}

void AI_Vehicle::RivalAction(CPVehicle& other) {
  const std::string& model = m_car->GetModelName();
  const float distance = Vec3Length(other.GetPosition() - m_carPosition);
  const auto rayHits = [&](float length) {
    CPRay ray;
    ray.origin = m_carPosition;
    ray.direction = m_carHeading;
    ray.length = length;
    ray.ignore = m_car.Get();
    return other.RayTest(ray);
  };
  const CPCarAction& action = CarRules(model).action;
  // A model's action fires either when a forward ray of the action's reach, which ignores this
  // car, hits the rival, or when the rival is closer than the reach.
  const bool acts = (action.test == ECarRivalTest::kRay && rayHits(action.reach)) ||
                    (action.test == ECarRivalTest::kDistance && distance < action.reach);
  if (acts) {
    SendToGroup("action_listener", action.command, "");
  }
  const CPCarSideRules* rivalry = FindCarSideRules(CarSide(model));
  // Rivals returns earlier for kNoSide, so the side here is 0 or 1.
  const size_t side = size_t(SideOf(model));
  // The side's timer resets only after it has started the script, so each side starts it at most
  // once per rivalPeriod.
  if (s_rivalTimers[side] > rivalry->rivalPeriod && distance < kRivalStartDistance) {
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToScript(rivalry->rivalScript, "start",
                                   HandleToString(GetObjectHandle(m_car.Get())));
    }
    s_rivalTimers[side] = 0;
  }
}

void AI_Vehicle::CatchUp() {
  const IPAILevel* level = GetAILevel();
  const CPPathNode* playerNode = level ? level->GetPlayerPathNode() : nullptr;
  if (!playerNode || !m_mainNode) {
    return;
  }
  const CPPathNode* node = m_mainNode;
  // First walks back along previous links, up to kBehindLinks: k counts how many links behind this
  // car the player's node lies.
  for (int32_t k = 0; k <= kBehindLinks && node; ++k, node = node->previous) {
    if (node == playerNode) {
      if (k > kFarGap) {
        m_car->Brake(true);
      } else if (k > kNearGap) {
        m_throttle *= kEaseOff;
      }
      return;
    }
  }
  node = m_mainNode;
  // If the player was not found behind, walks forward up to kAheadLinks; a player close ahead only
  // eases the throttle.
  for (int32_t k = 0; k <= kAheadLinks && node; ++k, node = node->next) {
    if (node == playerNode) {
      if (k < kNearGap) {
        m_throttle *= kEaseOff;
      }
      return;
    }
  }
}

void AI_Vehicle::StuckCheck(float dt) {
  m_stuckTimer += dt;
  if (m_stuckTimer > kStuckSeconds) {
    // The position is sampled each kStuckSeconds. Moving less than 1 unit in that time starts one
    // window of reversing, and the next sample always ends it.
    if (!m_car->locked && Vec3LengthSq(m_carPosition - m_positionSample) < 1 && !m_reversing) {
      m_throttle = -1;
      m_reversing = true;
    } else {
      m_reversing = false;
    }
    m_positionSample = m_carPosition;
    m_stuckTimer = 0;
  }
  if (m_reversing) {
    // While reversing, every Think forces the throttle negative and mirrors the steering,
    // overriding the choices made earlier in the pass.
    m_throttle = -std::fabs(m_throttle);
    m_steering = -m_steering;
  }
}
