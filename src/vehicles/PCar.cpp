/*
 * Makes one rigid body drive like a car, acting as the body's physics controller. Setup reads the
 * tuning from the owner's XML, fans nine line sensors under each wheel and registers the
 * controller. Each physics step, OnControl refreshes the shared transform and simulator and sums
 * into one force and torque: wheel spring, damping, drive or brake, the heading and roll assists,
 * the air lean and the nitro push. It applies them only when finite. Stunt and air-time rewards
 * add nitro charge, FrameOnce runs once per rendered frame, and PlaceWheelModels later copies each
 * wheel's spin and height onto its model.
 */
#include "vehicles/PCar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Render/PRender.h"
#include "Sound/NAudio.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "world/PCarLevel.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"
#include "world/PPhysicsWorldLink.h"

namespace {

// Beyond 36 degrees from the track (or from upright) the assists push back.
constexpr float kAssistAngle = 0.62831855f;
// Torque per radian past kAssistAngle: a car 0.1 rad beyond the limit gets 200 * 0.1 = 20.
constexpr float kAssistTorque = 200;
// Scaled by the body's mass and the steering, so full steering on a mass of 10 gives 640 about the
// car's x axis.
constexpr float kAirLean = 400 * 0.16f;
// Multiplied by the step as well as the boost, so a 0.01 step at boost 1 pushes with 150.
constexpr float kNitroPush = 15000;
// Charge drained per second of frame time while boosting: a full charge of 100 lasts a third of a
// second.
constexpr float kNitroDrain = 300;
constexpr float kStuntTurn = 5.4977875f;
// Seconds of accumulated air time needed for the "air!" reward.
constexpr float kStuntAirTime = 2.5f;
constexpr uint32_t kDebugLineColour = 0xFFFF00FF;

float Random01() {
  // Scaled by 32767; StepWheelVisuals adds 1 to it so each wheel's dust timer grows at a jittered
  // rate.
  return float(Rand()) / 32767.0f;
}

bool IsFinite(const PVector3& v) {
  // False if any component is NaN or infinite.
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The car's forward direction in the x-z plane (the track's plane), unit
// length; zero when the car points straight across the track, where the
// projection has no direction.
PVector3 TrackForward(const PVector3& axisY) {
  // Example: axisY (-0.6, 0.8, 0) gives length 0.6 and a result of (1, 0, 0).
  const float length = std::sqrt(axisY.x * axisY.x + axisY.z * axisY.z);
  // Written negated so that a NaN length also returns zero.
  if (!(length > 1e-6f)) {
    return {};
  }
  return PVector3(-axisY.x, 0, -axisY.z) / length;
}

const TiXmlElement* Child(const TiXmlElement* element, const char* name) {
  // Passes a missing parent on as null, so a chain of lookups never dereferences an absent
  // element.
  return element ? element->FirstChildElement(name) : nullptr;
}

std::string Lower(std::string text) {
  // Casting to unsigned char keeps std::tolower away from negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

void SendScript(const char* script, const char* command, const std::string& params) {
  // With no script manager the command is dropped silently.
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToScript(script, command, params);
  }
}

}  // namespace

CPCar::CPCar(CPGameObject* owner) : m_owner(owner) {}

CPCar::~CPCar() {
  m_sounds.Clear();
  // The level's simulator may be gone already; a body of an earlier
  // simulator is no body of the running one.
  IPhysicsSimulator* simulator = WorldSimulator();
  // Sensors and controller are removed only when the running simulator still knows this body.
  if (simulator && m_body && simulator->IsBody(m_body)) {
    simulator->RemoveController(m_body, this);
    // A car made anew on the same body would otherwise leave these sensing
    // (and costing a ray each) for ever.
    for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
      for (const int32_t sensor : m_wheels[size_t(i)].sensors) {
        simulator->RemoveSensor(m_body, sensor);
      }
    }
  }
}

IPhysicsSimulator* CPCar::WorldSimulator() {
  CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get();
  return world ? world->GetSimulator() : nullptr;
}

// ---- set-up ----

void CPCar::ReadDescription(bool player) {
  if (!m_owner) {
    return;
  }
  const TiXmlElement* root = m_owner->GetDescription().RootElement();
  const TiXmlElement* physics = Child(root, "physics");
  const TiXmlElement* geometry = Child(Child(physics, "geometry"), "wheels");
  CPCarTuning& t = m_tuning;
  // The count indexes m_wheels, so it is clamped to 0..kMaxCarWheels: 12 becomes 8 and -1 becomes
  // 0.
  ReadXmlInt(geometry, "count", t.wheelCount);
  t.wheelCount = std::clamp(t.wheelCount, 0, kMaxCarWheels);
  ReadXmlFloat(geometry, "x", t.sensorXOffset);
  ReadXmlFloat(geometry, "y", t.sensorHeight);
  ReadXmlFloat(geometry, "length", t.sensorLength);
  ReadXmlFloat(geometry, "radius", t.wheelRadius);
  ReadXmlFloat(geometry, "front_min_radius", t.frontMinRadius);
  ReadXmlFloat(geometry, "back_min_radius", t.backMinRadius);
  ReadXmlFloat(geometry, "width", t.width);
  // Any value sets both flags, so a value other than "min" or "max" (in any letter case) clears
  // them both.
  if (const char* fixed = geometry ? geometry->Attribute("fixed") : nullptr) {
    const std::string value = Lower(fixed);
    t.fixedMin = value == "min";
    t.fixedMax = value == "max";
  }
  if (const char* debug = physics ? physics->Attribute("debug") : nullptr) {
    // Not lowercased, so only the exact text "true" turns debug lines on.
    t.debug = std::string(debug) == "true";
  }
  const TiXmlElement* params = Child(physics, "params");
  const TiXmlElement* wheels = Child(params, "wheels");
  ReadXmlFloat(wheels, "spring1", t.frontSpring);
  ReadXmlFloat(wheels, "spring2", t.backSpring);
  ReadXmlFloat(wheels, "damping", t.damping);
  const TiXmlElement* speed = Child(params, "speed");
  ReadXmlFloat(speed, "max_front_speed", t.maxFrontSpeed);
  ReadXmlFloat(speed, "max_rear_speed", t.maxRearSpeed);
  const TiXmlElement* friction = Child(params, "friction");
  ReadXmlFloat(friction, "front", t.frontFriction);
  ReadXmlFloat(friction, "back", t.backFriction);
  ReadXmlFloat(friction, "slide", t.slide);
  const TiXmlElement* acceleration = Child(params, "acceleration");
  ReadXmlFloat(acceleration, "front", t.forwardAcceleration);
  ReadXmlFloat(acceleration, "back", t.reverseAcceleration);
  ReadXmlFloat(acceleration, "brake", t.brake);
  const TiXmlElement* inertion = Child(params, "inertion");
  ReadXmlFloat(inertion, "yaw", t.yawInertia);
  ReadXmlFloat(inertion, "pitch", t.pitchInertia);
  const TiXmlElement* shadow = Child(Child(root, "render"), "shadow");
  if (const char* name = shadow ? shadow->Attribute("name") : nullptr) {
    t.shadowName = name;
  }

  float angle = 0;
  // Non-player cars, and player cars with no "speed" angle, send nothing to the script.
  if (!player || !ReadXmlFloat(speed, "angle", angle)) {
    return;
  }
  // A missing attribute sends 0 rather than whatever the buffer held.
  float fovDiv = 0, accelFront = 0, accelBack = 0, speedFront = 0, speedBack = 0;
  ReadXmlFloat(Child(root, "camera"), "fov_div", fovDiv);
  ReadXmlFloat(acceleration, "accel_front", accelFront);
  ReadXmlFloat(acceleration, "accel_back", accelBack);
  ReadXmlFloat(acceleration, "speed_front", speedFront);
  ReadXmlFloat(acceleration, "speed_back", speedBack);
  char text[160];
  // snprintf truncates at the buffer size. Angle 0.5 and fov_div 2 with no acceleration values
  // give "0.50,2.00,0.00,0.00".
  std::snprintf(text, sizeof(text), "%.2f,%.2f,%.2f,%.2f", double(angle), double(fovDiv),
                double(accelFront), double(accelBack));
  SendScript("jeep", "set_car_params", text);
  std::snprintf(text, sizeof(text), "%.2f,%.2f", double(speedFront), double(speedBack));
  SendScript("jeep", "set_car_params2", text);
}

void CPCar::Setup(IPhysicsSimulator* simulator, bool player, IPCarLevel* level) {
  m_player = player;
  // The tuning is read even when there is no body to attach to.
  ReadDescription(player);
  m_level = level;
  // Levels above 8 use the "pil4" dust, and a null level means "pil2".
  m_dustName = level && level->GetLevelNumber() > 8 ? "pil4" : "pil2";
  m_simulator = simulator;
  CPPhysicData* data = m_owner ? m_owner->GetPhysicData() : nullptr;
  m_body = data ? data->GetRigidBody() : 0;
  // Without a simulator or body, no sensors, controller or lights are set up, but the handles are
  // still stored.
  if (!m_simulator || !m_body) {
    return;
  }
  for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
    CPCarWheel& wheel = m_wheels[size_t(i)];
    char name[16];
    // Wheel models are looked up as children "w0", "w1" and so on.
    std::snprintf(name, sizeof(name), "w%d", i);
    wheel.model = m_owner->GetChild(name);
    // A model without that wheel still gets its sensors, at the body's axis.
    const PVector3 at = wheel.model ? wheel.model->GetPosition() : PVector3();
    // Example: a wheel model at x = 1 with offset 0.1 gets a sensor origin x of 1.0; z always
    // comes from sensorHeight.
    wheel.origin = {at.x * 1.1f - m_tuning.sensorXOffset, at.y, m_tuning.sensorHeight};
    for (int32_t k = 0; k < kWheelSensors; ++k) {
      // Angles step by pi/8, so k = 0 points along -y, k = 4 points straight down (-z) and k = 8
      // points along +y, each sensorLength long.
      const float a = float(k) * kPi / 8;
      wheel.sensors[size_t(k)] = m_simulator->AddSensor(m_body);
      m_simulator->SetLineSensor(m_body, wheel.sensors[size_t(k)], wheel.origin,
                                 PVector3(0, -std::cos(a), -std::sin(a)) * m_tuning.sensorLength);
    }
  }
  m_simulator->AddController(m_body, this, 0);
  data->CreateBody();
  m_stopLights = m_owner->FindChild("stoplights");
  m_stopLights2 = m_owner->FindChild("stoplights2");
  m_backLights = m_owner->FindChild("backlights");
  m_backLights2 = m_owner->FindChild("backlights2");
  // Plain stop and back lights are shown; their "2" variants stay hidden until braking or
  // reversing.
  ShowLight(m_stopLights, true);
  ShowLight(m_backLights, true);
  ShowLight(m_stopLights2, false);
  ShowLight(m_backLights2, false);
}

void CPCar::ShowLight(const CPSmartPtr<CPGameObject>& light, bool visible) const {
  if (light) {
    light->SetVisible(visible);
  }
}

// ---- driver input ----

void CPCar::SetThrottleSteer(float throttle, float steering) {
  // Zero throttle counts as forward and restores the plain back lights.
  if (throttle >= 0) {
    m_drive = throttle * m_tuning.forwardAcceleration;
    ShowLight(m_backLights, true);
    ShowLight(m_backLights2, false);
  } else {
    // Negative throttle gives negative drive: -0.5 * 100 = -50.
    m_drive = throttle * m_tuning.reverseAcceleration;
    const PVector3 v(m_velocity.x, m_velocity.y, m_velocity.z);
    // The reverse lights switch only while the car moves along +axisY, against TrackForward's
    // direction.
    if (Vec3Dot(v, m_transform.axisY) > 0) {
      ShowLight(m_backLights, false);
      ShowLight(m_backLights2, true);
    }
  }
  m_steering = steering;
}

void CPCar::SetBrake(bool on) {
  if (on) {
    // The light swap depends on m_brakeHold, which only SetBrakeHold changes.
    if (!m_brakeHold) {
      ShowLight(m_stopLights, false);
      ShowLight(m_stopLights2, true);
    }
    // FrameOnce drains the charge and clears the boost when it runs out.
    if (m_nitroCharge > 0) {
      m_nitroBoost = 1;
    }
  } else if (m_brakeHold) {
    ShowLight(m_stopLights, true);
    ShowLight(m_stopLights2, false);
  }
}

// ---- wheels ----

int32_t CPCar::FindContactSensor(const CPCarWheel& wheel, PSensorResult* hit) const {
  const std::array<PBodyHandle, 4> tunnels =
      m_level ? m_level->GetTunnelBodies() : std::array<PBodyHandle, 4>{};
  // An empty tunnel slot names no body: the terrain (no body either) and
  // bodies outside the list carry the wheel.
  const auto isTunnel = [&tunnels](PBodyHandle body) {
    return body != 0 && std::find(tunnels.begin(), tunnels.end(), body) != tunnels.end();
  };
  // Sensors are tried in fan order and the first valid hit wins, so a forward hit takes precedence
  // over the straight-down one.
  for (int32_t k = 0; k < kWheelSensors; ++k) {
    *hit = m_simulator->GetSensorResult(m_body, wheel.sensors[size_t(k)]);
    // Zero depth means no hit. Tunnel bodies are skipped, whether hit as rigid or as animated
    // bodies.
    if (hit->depth > 0 && hit->depth <= m_tuning.sensorLength && !isTunnel(hit->rigidBody) &&
        !isTunnel(hit->animatedBody)) {
      return k;
    }
  }
  return -1;
}

int32_t CPCar::UpdateWheel(int32_t index, PVector3& force, PVector3& torque) {
  CPCarWheel& wheel = m_wheels[size_t(index)];
  PSensorResult hit;
  const int32_t sensor = FindContactSensor(wheel, &hit);
  if (sensor < 0) {
    return 0;
  }
  wheel.contactPoint = hit.contactPoint;
  wheel.touching = true;
  // Wheels 0 and 1 use the front tuning and all others the rear.
  const bool front = index < 2;
  const float minRadius = front ? m_tuning.frontMinRadius : m_tuning.backMinRadius;
  if (m_tuning.fixedMax) {
    // Example with defaults: 0.5 - 1.5 = -1.0.
    wheel.visualHeight = m_tuning.wheelRadius - m_tuning.sensorLength;
  } else {
    const PSensorResult down =
        sensor == kWheelHeightSensor
            ? hit
            : m_simulator->GetSensorResult(m_body, wheel.sensors[size_t(kWheelHeightSensor)]);
    // Radius 0.5, length 1.5 and depth 1.2 give 0.2. This is then capped at the min radius, so the
    // default of 0 makes it 0.
    wheel.visualHeight = m_tuning.wheelRadius - (m_tuning.sensorLength - down.depth);
    if (m_tuning.fixedMin || wheel.visualHeight > minRadius) {
      wheel.visualHeight = minRadius;
    }
  }

  const PBodyTransform& t = m_transform;
  const PVector3 h =
      t.position + t.axisX * wheel.origin.x + t.axisY * wheel.origin.y + t.axisZ * wheel.origin.z;
  const PVector3 r = h - t.position;
  const PVector3 n = hit.normal;
  const float k = front ? m_tuning.frontSpring : m_tuning.backSpring;
  // Proportional to penetration along the contact normal: a spring of 140 at depth 0.3 gives 42.
  const PVector3 spring = n * (k * hit.depth);
  const PVector3 v = m_simulator->GetVelocityAtPoint(m_body, r);
  // Opposes only the velocity component along the normal.
  const PVector3 damping = n * (-m_tuning.damping * Vec3Dot(v, n));
  force += spring + damping;
  torque += Vec3Cross(r, spring) + Vec3Cross(r, damping);
  const PVector3 lever = hit.contactPoint - t.position;
  const PVector3 yaw = Vec3Cross(lever, damping);
  // yawInertia scales the x and y parts, and z is kept; the default of 0 leaves only the z part.
  torque += PVector3(yaw.x * m_tuning.yawInertia, yaw.y * m_tuning.yawInertia, yaw.z);

  const PVector3 u = m_simulator->GetVelocityAtPoint(m_body, lever);
  // Positive when the contact point moves along -axisY, the car's forward.
  wheel.rollingSpeed = -Vec3Dot(u, t.axisY);
  if (m_tuning.debug) {
    if (CPRender* render = GetRender()) {
      render->AddLine(kDebugLineColour, hit.linePos, hit.contactPoint);
    }
  }
  // The drive and brake forces act at the contact point; their torque is
  // scaled down by the pitch inertia factor.
  if (!m_brakeHold) {
    // Drive follows the track-plane forward, not the wheel's tilt, so a car pointing across the
    // track gets none.
    const PVector3 drive = TrackForward(t.axisY) * m_drive;
    force += drive;
    torque += Vec3Cross(lever, drive) * m_tuning.pitchInertia;
    return 1;
  }
  // The brake force is proportional to and opposes the contact point's velocity along axisY.
  const PVector3 brake = t.axisY * (-m_tuning.brake * Vec3Dot(u, t.axisY));
  force += brake;
  torque += Vec3Cross(lever, brake) * m_tuning.pitchInertia;
  return 0;
}

void CPCar::UpdateWheelVisuals(int32_t index, float step) {
  CPCarWheel& wheel = m_wheels[size_t(index)];
  const bool rear = index >= 2;
  if (!(rear && m_brakeHold)) {
    // Touching wheels spin at a third of the ground speed and airborne ones from the drive; rear
    // wheels freeze under a brake hold.
    wheel.spin += wheel.touching ? step * wheel.rollingSpeed / 3 : step * m_drive;
  }
  if (rear && wheel.touching && !m_brakeHold) {
    bool inZone = false;
    if (m_level) {
      for (const PVector2& zone : m_level->GetDustZones()) {
        // Each zone is an x range from zone.x to zone.y.
        inZone = inZone || (wheel.contactPoint.x >= zone.x && wheel.contactPoint.x <= zone.y);
      }
    }
    if (inZone && std::fabs(wheel.rollingSpeed) > 1.5f && !m_trafficCar && g_Settings.dust != 0 &&
        wheel.dustTimer > 0.1f) {
      wheel.dustTimer = 0;
      // Light dust rises; the heavier dust of the later levels sinks.
      const float lift = m_dustName == "pil4" ? -2.0f : 1.0f;
      Emit(m_dustName, wheel.contactPoint, {}, {0, 0, lift}, 0.5f, 2.0f, 3.0f);
    }
  }
}

void CPCar::PlaceWheelModels() {
  // The models are posed at most once per batch of steps.
  if (!m_wheelsStepped) {
    return;
  }
  m_wheelsStepped = false;
  for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
    const CPCarWheel& wheel = m_wheels[size_t(i)];
    CPGameObject* model = wheel.model.Get();
    if (!model) {
      continue;
    }
    // Spin is an angle about the model's local x axis, and height sets its z.
    model->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), wheel.spin));
    model->SetPosition(PVector3(wheel.origin.x, wheel.origin.y, wheel.visualHeight));
  }
}

// ---- the step ----

void CPCar::OnControl(IPhysicsControllerContext& context, float step) {
  // Re-fetched each step so the simulator the level may have replaced is never used.
  m_simulator = WorldSimulator();
  if (!m_simulator || context.GetBody() != m_body) {
    return;
  }
  m_transform = m_simulator->GetTransform(m_body);

  PVector3 force, torque;
  for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
    // Cleared first so a wheel losing contact this step reads as not touching.
    m_wheels[size_t(i)].touching = false;
  }
  for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
    UpdateWheel(i, force, torque);
  }
  const auto touches = [this](int32_t i) {
    // Wheels past the count never touch, so with fewer than four wheels a pair can be permanently
    // "in air".
    return i < m_tuning.wheelCount && m_wheels[size_t(i)].touching;
  };
  const bool frontInAir = !touches(0) && !touches(1);
  const bool rearInAir = !touches(2) && !touches(3);
  const bool bothInAir = frontInAir && rearInAir;

  StepWheelVisuals(step);
  AddUprightTorques(torque);
  // Leaning in the air: the steering pitches the car.
  const bool lean = bothInAir || (frontInAir && !rearInAir && m_steering < 0) ||
                    (rearInAir && !frontInAir && m_steering > 0);
  // m_airborne still holds what the previous step left, unless a terrain contact cleared it since.
  if (m_airborne && lean) {
    const float mass =
        m_owner && m_owner->GetPhysicData() ? m_owner->GetPhysicData()->GetMass() : 0.0f;
    torque += m_transform.axisX * (-kAirLean * mass * m_steering);
  }
  // A force that is not a number would poison the body for good.
  force += NitroPush(step);
  // A non-finite total is replaced by zero for this step.
  context.SetControllerForce(IsFinite(force) ? force : PVector3());
  context.SetControllerTorque(IsFinite(torque) ? torque : PVector3());

  StuntTurn();
  AirTime(step, bothInAir);
  const CPGameData* game = GetGameData();
  // Physics steps in the same frame share g_FrameCount, so FrameOnce runs once per frame and only
  // after the level starts.
  if (game && game->levelStarted && g_FrameCount != m_lastFrame) {
    FrameOnce(bothInAir);
  }
  // Assumed airborne until a contact clears it before the next step.
  m_airborne = true;
}

void CPCar::StepWheelVisuals(float step) {
  // m_lastFrame only advances in FrameOnce, so before the level starts the timers grow every step.
  if (g_FrameCount != m_lastFrame) {
    for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
      m_wheels[size_t(i)].dustTimer += step * (1 + Random01());
    }
  }
  const PVector3 velocity = m_simulator->GetVelocity(m_body);
  m_velocity = PVector4(velocity, 0);
  m_speed = Vec3Length(velocity);
  for (int32_t i = 0; i < m_tuning.wheelCount; ++i) {
    UpdateWheelVisuals(i, step);
  }
  m_wheelsStepped = true;
}

void CPCar::AddUprightTorques(PVector3& torque) const {
  const PBodyTransform& t = m_transform;
  // Heading keeper: the car is turned back towards the track's +x.
  const PVector2 heading(-t.axisY.x, -t.axisY.y);
  const float headingLength = std::sqrt(heading.x * heading.x + heading.y * heading.y);
  if (headingLength > 1e-6f) {
    // The angle between the heading and +x: a heading of (0.5, 0.5) gives about 0.785, which
    // pushes with about 200 * 0.157 = 31.4.
    const float a = SafeAcos(heading.x / headingLength);
    if (a > kAssistAngle) {
      const float s = heading.y > 0 ? -1.0f : 1.0f;
      torque += t.axisZ * (s * kAssistTorque * (a - kAssistAngle));
    }
  }
  // Anti-roll: the car is rolled back upright about its length.
  const PVector2 roll(t.axisZ.y, t.axisZ.z);
  const float rollLength = std::sqrt(roll.x * roll.x + roll.y * roll.y);
  if (rollLength > 1e-6f) {
    const float a = SafeAcos(roll.y / rollLength);
    if (a > kAssistAngle) {
      // The roll direction picks the torque's sign, about axisY.
      torque += (roll.x >= 0 ? -t.axisY : t.axisY) * (kAssistTorque * (a - kAssistAngle));
    }
  }
}

PVector3 CPCar::NitroPush(float step) {
  const PBodyTransform& t = m_transform;
  // Zero whenever the boost is zero.
  const PVector3 push = TrackForward(t.axisY) * (kNitroPush * m_nitroBoost * step);
  if (m_nitroBoost > 0) {
    if (m_sounds.nitro && !m_sounds.nitro->IsPlaying()) {
      m_sounds.nitro->Rewind();
      m_sounds.nitro->Play(0, 0);
    }
    m_sparkTimer += step;
    // Sparks come faster at speed: at speed 10, a spark needs more than 0.05 s.
    if (m_sparkTimer * m_speed * 0.2f > 0.1f) {
      m_sparkTimer = 0;
      Emit("iskra3", t.position + PVector3(0, 0, 0.5f), {}, {0, 0, -2}, 0.1f, 0, 0.3f);
    }
  }
  return push;
}

void CPCar::StuntTurn() {
  if (!m_owner) {
    return;
  }
  PVector3 w =
      Vec3TransformNormal(PVector3(0, 0, 1), MatrixRotationQuaternion(m_owner->GetOrientation()));
  w.y = 0;
  w = Vec3Normalize(w);
  // Clamped so rounding never takes acos out of range.
  float turn = SafeAcos(std::clamp(Vec3Dot(w, m_lastUp), -1.0f, 1.0f));
  // The sign of the 2-D cross product of the x and z parts gives the turn's direction.
  if (w.x * m_lastUp.z - w.z * m_lastUp.x < 0) {
    turn = -turn;
  }
  m_turn += turn;
  // The turn accumulates across steps; crossing either limit rewards the stunt and restarts
  // counting from (0, 0, 1).
  const char* reward = m_turn > kStuntTurn ? "flip!" : m_turn < -kStuntTurn ? "backflip!" : nullptr;
  if (!reward) {
    m_lastUp = w;
    return;
  }
  m_turn = 0;
  m_lastUp = {0, 0, 1};
  StuntReward(reward);
}

void CPCar::AirTime(float step, bool bothPairsInAir) {
  if (bothPairsInAir && m_airborne) {
    m_airTime += step;
  } else {
    // Decays after landing but never below zero.
    m_airTime = std::max(0.0f, m_airTime - step);
  }
  // Awarded only once no longer airborne: 2.6 s of flight minus a 0.01 step leaves 2.59, which
  // still earns "air!".
  if (m_airTime >= kStuntAirTime && !m_airborne) {
    m_airTime = 0;
    StuntReward("air!");
  }
}

void CPCar::FrameOnce(bool bothPairsInAir) {
  if (m_nitroBoost > 0) {
    // Drained by frame time, not step time, and never below zero.
    m_nitroCharge = std::max(0.0f, m_nitroCharge - kNitroDrain * g_FrameTime);
    if (m_nitroCharge <= 0) {
      m_nitroBoost = 0;
    }
  }
  if (m_sounds.player && m_sounds.engine) {
    if (!m_sounds.engine->IsPlaying()) {
      m_sounds.engine->Play(0, kSoundPlayLooping);
    }
  }
  // On the ground the target grows with speed, capped at 2: speed 30 gives 1.5. In the air it is
  // 1.
  const float target = bothPairsInAir ? 1.0f : std::min(2.0f, m_speed / 30 + 0.5f);
  // Eases toward the target: at a 0.02 s frame it closes 10% of the gap.
  m_enginePitch += (target - m_enginePitch) * g_FrameTime * 5;
  if (m_sounds.player && m_sounds.engine) {
    m_sounds.engine->SetPitch(m_enginePitch);
  }
  m_lastFrame = g_FrameCount;
}

void CPCar::StuntReward(const char* text) {
  // Every car earns charge, capped at 100, even when it is not the player's.
  m_nitroCharge = std::min(100.0f, m_nitroCharge + 10);
  // The message and the sounds are the player's: a computer car's stunt is
  // no news on the player's screen.
  if (!m_player) {
    return;
  }
  if (m_sounds.cheer) {
    m_sounds.cheer->Play(0, 0);
  }
  SendScript("game_interface", "show_message", text);
  if (CNAudio* audio = GetAudio()) {
    audio->PlaySoundByName("bonus_fast", false);
  }
}

void CPCar::Emit(const std::string& type, const PVector3& position, const PVector3& velocity,
                 const PVector3& acceleration, float size, float growth, float lifetime) {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  // Every particle is set to fade, and the velocity and acceleration are used as given.
  CPParticleEmitInfo info;
  info.typeName = type;
  info.position = position;
  info.velocity = velocity;
  info.acceleration = acceleration;
  info.startSize = size;
  info.growthRate = growth;
  info.lifetime = lifetime;
  info.fade = true;
  particles->AddParticle(info);
}
