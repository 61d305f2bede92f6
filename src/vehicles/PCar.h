// The car driving model: turns one vehicle's rigid body into a drivable car.
// It reads the tuning from the vehicle's XML description, hangs a fan of nine
// line sensors under every wheel and, as the body's controller, computes at
// every fixed physics step the suspension, drive and brake forces, the arcade
// assists (heading keeper, anti-roll, leaning in the air), the nitro push, the
// stunt rewards and the engine pitch. It also spins and places the wheel
// models and raises dust.
//
// The model is two-and-a-half-dimensional: the track runs along world +x, z is
// up, and the car's forward direction is its local -y axis.
//
// Made by CPPhysics::CreateCar, owned by its vehicle (the scene object's car
// reference); it takes itself off the body when deleted. Main thread only;
// OnControl runs inside the physics steps.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"
#include "platform/physics/PhysicsKit.h"
#include "vehicles/PCarSounds.h"
#include "world/PCarBase.h"

class CPGameObject;
class IPCarLevel;

constexpr int32_t kMaxCarWheels = 8;
constexpr int32_t kWheelSensors = 9;
// The sensor whose depth places the wheel model: straight down.
constexpr int32_t kWheelHeightSensor = 4;

// The tuning read from the description.
struct CPCarTuning {
  int32_t wheelCount = 4;
  float sensorXOffset = 0;
  float sensorHeight = 0.2f;
  float sensorLength = 1.5f;
  float wheelRadius = 0.5f;
  float frontMinRadius = 0;
  float backMinRadius = 0;
  float width = 0;
  bool fixedMin = false;
  bool fixedMax = false;
  bool debug = false;
  float frontSpring = 140;
  float backSpring = 150;
  float damping = 150;
  float maxFrontSpeed = 30;
  float maxRearSpeed = 15;
  float frontFriction = 100;
  float backFriction = 240;
  float slide = 0.5f;
  float forwardAcceleration = 100;
  float reverseAcceleration = 100;
  float brake = 100;
  float yawInertia = 0;
  float pitchInertia = 0.1f;
  std::string shadowName;
};

struct CPCarWheel {
  CPSmartPtr<CPGameObject> model;
  std::array<int32_t, kWheelSensors> sensors{};
  // Body space; also the wheel model's rest position.
  PVector3 origin;
  bool touching = false;
  PVector3 contactPoint;
  float visualHeight = 0;
  float rollingSpeed = 0;
  float spin = 0;
  float dustTimer = 0;
};

class CPCar : public CPCarBase, public IPhysicsController {
 public:
  // Default tuning, no nitro, no lights or sounds, empty wheel slots.
  // `owner` is not counted.
  explicit CPCar(CPGameObject* owner);
  // Stops and deletes the sounds and takes the controller off the body.
  ~CPCar() override;

  uint32_t GetSize() const override { return 1880; }
  const char* GetClassName() const override { return "CPCar"; }

  // Reads the tuning from the owner's description; an absent element or
  // attribute keeps the default. For the player's car with a "speed" angle,
  // sends the camera and acceleration set-up to the script "jeep".
  void ReadDescription(bool player);
  // Reads the description, hangs the sensors, becomes the body's controller,
  // finishes the owner's body and lights the car. The owner must already have
  // its rigid body. `level` may be null.
  void Setup(IPhysicsSimulator* simulator, bool player, IPCarLevel* level);

  // Drive per wheel from the throttle (-1..1) and the stored steering.
  void SetThrottleSteer(float throttle, float steering);
  // On: brake lights, and a nitro boost while there is charge.
  void SetBrake(bool on);

  void OnControl(IPhysicsControllerContext& context, float step) override;
  // 1 when the wheel touches and drives, else 0; adds its forces and torques.
  int32_t UpdateWheel(int32_t wheel, PVector3& force, PVector3& torque);
  // Spins the wheel and raises its dust; the model is placed by
  // PlaceWheelModels.
  void UpdateWheelVisuals(int32_t wheel, float step);
  // Poses the wheel models as the last step left them: the physics world
  // calls it once a frame before it copies the body poses, since a frame
  // sees only its last step's wheels. Nothing when no step ran since the
  // last call.
  void PlaceWheelModels();

  const CPCarTuning& GetTuning() const { return m_tuning; }
  // The tuning aid's script functions step values here.
  CPCarTuning& GetTuning() { return m_tuning; }
  CPGameObject* GetOwner() const { return m_owner; }
  // The level given at set-up, or null.
  IPCarLevel* GetLevel() const { return m_level; }
  CPCarSounds& GetSounds() { return m_sounds; }
  bool IsPlayer() const { return m_player; }
  const CPCarWheel& GetWheel(int32_t wheel) const { return m_wheels[size_t(wheel)]; }
  const std::string& GetDustName() const { return m_dustName; }

  // The travel vector (the body's velocity, refreshed every step) and its length.
  const PVector4& GetVelocity() const { return m_velocity; }
  float GetSpeed() const { return m_speed; }
  float GetDrive() const { return m_drive; }
  float GetSteering() const { return m_steering; }

  float GetNitroCharge() const { return m_nitroCharge; }
  void SetNitroCharge(float charge) { m_nitroCharge = charge; }
  float GetNitroBoost() const { return m_nitroBoost; }
  // The vehicle's nitro run; the driving model does not read them.
  float GetNitroTime() const { return m_nitroTime; }
  void SetNitroTime(float seconds) { m_nitroTime = seconds; }
  float GetNitroStrength() const { return m_nitroStrength; }
  void SetNitroStrength(float strength) { m_nitroStrength = strength; }

  // A traffic car raises no dust.
  void SetTrafficCar(bool traffic) { m_trafficCar = traffic; }

  bool GetBrakeHold() const { return m_brakeHold; }
  void SetBrakeHold(bool hold) { m_brakeHold = hold; }
  // Set at the end of every step; a terrain contact of the body clears it.
  bool IsAirborne() const { return m_airborne; }
  void SetAirborne(bool airborne) { m_airborne = airborne; }
  float GetAirTime() const { return m_airTime; }
  float GetAccumulatedTurn() const { return m_turn; }
  float GetEnginePitch() const { return m_enginePitch; }

  // Spawns one fading particle of the type, when there is a particle manager.
  static void Emit(const std::string& type, const PVector3& position, const PVector3& velocity,
                   const PVector3& acceleration, float size, float growth, float lifetime);

 private:
  // The sensor that carries the wheel, or -1; `hit` gets its result.
  int32_t FindContactSensor(const CPCarWheel& wheel, PSensorResult* hit) const;
  static IPhysicsSimulator* WorldSimulator();
  // OnControl's steps after the wheels' forces: the dust timers, the
  // velocity and the wheels' spin; the torques that turn the car back to the
  // track's heading and upright; the nitro's push along the track (with its
  // sound and sparks).
  void StepWheelVisuals(float step);
  void AddUprightTorques(PVector3& torque) const;
  PVector3 NitroPush(float step);
  void StuntTurn();
  void AirTime(float step, bool bothPairsInAir);
  void FrameOnce(bool bothPairsInAir);
  void StuntReward(const char* text);
  void ShowLight(const CPSmartPtr<CPGameObject>& light, bool visible) const;

  CPGameObject* m_owner;
  bool m_player = false;
  IPCarLevel* m_level = nullptr;
  // The simulator of the set-up or of the step in progress; not used
  // outside them, since the level may destroy it.
  IPhysicsSimulator* m_simulator = nullptr;
  PBodyHandle m_body = 0;
  CPCarTuning m_tuning;

  float m_nitroCharge = 0;
  float m_nitroBoost = 0;
  float m_nitroTime = 0;
  float m_nitroStrength = 0;
  float m_drive = 0;
  float m_steering = 0;
  bool m_brakeHold = false;
  bool m_trafficCar = false;

  PBodyTransform m_transform;
  PVector4 m_velocity;
  float m_speed = 0;
  float m_airTime = 0;
  bool m_airborne = false;
  float m_turn = 0;
  PVector3 m_lastUp{0, 0, 1};
  float m_sparkTimer = 0;
  float m_enginePitch = 0;
  int32_t m_lastFrame = -1;
  // A step moved the wheels since their models were last placed.
  bool m_wheelsStepped = false;

  std::array<CPCarWheel, kMaxCarWheels> m_wheels;
  CPSmartPtr<CPGameObject> m_stopLights, m_stopLights2, m_backLights, m_backLights2;
  std::string m_dustName = "pil2";
  CPCarSounds m_sounds;
};
