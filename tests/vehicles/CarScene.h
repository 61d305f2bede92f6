// A physics world with a road and the demo car on it, stepped frame by frame
// at 60 frames per second. The car is built in code like the demo model
// (body box, wheels "w0".."w3", rear lights) and reads the demo car's
// description from the data folder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RoadMesh.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "platform/Random.h"
#include "support/BuildPaths.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PCarLevel.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

// The car faces +x, the track's direction: a quarter turn about z.
inline PQuaternion TrackFacing() {
  return QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2);
}

inline std::string DemoCarDescription() {
  std::ifstream file(std::string(SourceDataDir()) + "/Descriptions/car.xml");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class FakeCarLevel : public IPCarLevel {
 public:
  int32_t GetLevelNumber() const override { return number; }
  const std::vector<PVector2>& GetDustZones() const override { return dustZones; }
  std::array<PBodyHandle, 4> GetTunnelBodies() const override { return tunnels; }
  CPGameObject* GetPlayerVehicle() const override { return player; }
  int32_t GetCameraMode() const override { return cameraMode; }
  void ResetChaseCamera() override { ++cameraResets; }
  void ResetOpponents() override { ++opponentResets; }
  bool IsRaceRunning() const override { return raceRunning; }

  int32_t number = 1;
  std::vector<PVector2> dustZones;
  std::array<PBodyHandle, 4> tunnels{};
  CPGameObject* player = nullptr;
  int32_t cameraMode = 0;
  int cameraResets = 0;
  int opponentResets = 0;
  bool raceRunning = true;
};

class CarScene {
 public:
  CarScene() {
    g_Settings = CPSettings();
    g_Settings.weight_div = 1;
    g_FrameTime = 0;
    g_FrameCount = 0;
    SRand(7);
    m_physics.SetCarLevel(&level);
    m_gameData.levelStarted = true;
  }
  ~CarScene() {
    m_objects.clear();
    g_FrameTime = 0;
  }
  CarScene(const CarScene&) = delete;
  CarScene& operator=(const CarScene&) = delete;

  // A flat road 1000 long from x = -50, 40 wide, or one whose height follows
  // `height`.
  void StartLevel(const std::function<float(float, float)>& height = [](float, float) {
    return 0.0f;
  }) {
    auto road = MakeRoad(-50, -20, 100, 4, 10, height);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    m_physics.Init();
  }

  CPGameObject* MakeCarObject(const std::string& description, const PVector3& position,
                              const PQuaternion& orientation = TrackFacing(),
                              std::unique_ptr<CPGameObject> object = nullptr, float mass = 40) {
    m_objects.push_back(object ? std::move(object) : std::make_unique<CPGameObject>("car"));
    CPGameObject* car = m_objects.back().get();
    auto* data = new CPPhysicData(car);
    car->SetPhysicData(data);
    data->SetBox(1.8f, 1.2f, 4, mass);
    data->AddBox({0, 0, 0.3f}, {}, 1.8f, 0.6f, 4, mass);
    const std::array<PVector3, 4> wheels = {PVector3(0.9f, -1.3f, 0.35f),
                                            {-0.9f, -1.3f, 0.35f},
                                            {0.9f, 1.3f, 0.35f},
                                            {-0.9f, 1.3f, 0.35f}};
    for (size_t i = 0; i < wheels.size(); ++i) {
      auto* wheel = new CPGameObject("w" + std::to_string(i));
      wheel->SetPosition(wheels[i]);
      car->AddChild(wheel);
    }
    for (const char* light :
         {"stoplights", "stoplights2", "backlights", "backlights2", "lflarerear", "rflarerear"}) {
      car->AddChild(new CPGameObject(light));
    }
    car->GetDescription().Parse(description.c_str());
    car->SetPosition(position);
    car->SetOrientation(orientation);
    car->UpdateTransform();
    return car;
  }

  // The car attached, registered and made a car, as the level loader does.
  CPCar* AddCar(const PVector3& position, const PQuaternion& orientation = TrackFacing(),
                const std::string& description = DemoCarDescription(), bool player = false) {
    CPGameObject* object = MakeCarObject(description, position, orientation);
    m_physics.RegisterObject(object);
    m_physics.AttachObject(object, true, kMaterialCar);
    return m_physics.CreateCar(object, player);
  }

  // A vehicle made a car the same way; the player's when `player` is set.
  CPVehicle* AddVehicle(const PVector3& position, const PQuaternion& orientation = TrackFacing(),
                        bool player = true, float mass = 40) {
    auto* vehicle = static_cast<CPVehicle*>(MakeCarObject(
        DemoCarDescription(), position, orientation, std::make_unique<CPVehicle>(), mass));
    vehicle->SetModelName("car");
    vehicle->SetFlags(player ? kVehiclePlayer | kVehicleLightSide : kVehicleLightSide);
    m_physics.RegisterObject(vehicle);
    m_physics.AttachObject(vehicle, true, kMaterialCar);
    m_physics.CreateCar(vehicle, player);
    if (player) {
      level.player = vehicle;
    }
    return vehicle;
  }

  // A box prop attached and registered as the level does it near the
  // player (obstacle material); mass 0 makes it static.
  CPGameObject* AddProp(const PVector3& size, float mass, const PVector3& position) {
    m_objects.push_back(std::make_unique<CPGameObject>("prop"));
    CPGameObject* prop = m_objects.back().get();
    prop->SetPosition(position);
    auto* data = new CPPhysicData(prop);
    prop->SetPhysicData(data);
    data->SetBox(size.x, size.y, size.z, mass);
    data->AddBox({}, {}, size.x, size.y, size.z, mass);
    data->Attach(4);
    m_physics.RegisterObject(prop);
    return prop;
  }

  // One vehicle frame: the vehicle's update, then the physics task.
  void VehicleFrame(CPVehicle* vehicle) {
    g_FrameTime = 1.0f / 60;
    ++g_FrameCount;
    vehicle->Update();
    m_physics.Update();
  }
  void RunVehicle(CPVehicle* vehicle, float seconds) {
    const int frames = int(seconds * 60 + 0.5f);
    for (int i = 0; i < frames; ++i) {
      VehicleFrame(vehicle);
    }
  }

  // One frame (of 1/60 s unless said): input, then the physics task.
  void Frame(CPCar* car, float throttle, float steering, float frameTime = 1.0f / 60) {
    if (car) {
      m_physics.DriveCar(car->GetOwner(), throttle, steering);
    }
    g_FrameTime = frameTime;
    ++g_FrameCount;
    m_physics.Update();
  }
  void Run(CPCar* car, float seconds, float throttle = 0, float steering = 0) {
    const int frames = int(seconds * 60 + 0.5f);
    for (int i = 0; i < frames; ++i) {
      Frame(car, throttle, steering);
    }
  }

  IPhysicsSimulator* Simulator() const { return m_physics.GetSimulator(); }
  PBodyHandle Body(const CPCar* car) const {
    return car->GetOwner()->GetPhysicData()->GetRigidBody();
  }
  PBodyTransform Pose(const CPCar* car) const { return Simulator()->GetTransform(Body(car)); }
  PVector3 Velocity(const CPCar* car) const { return Simulator()->GetVelocity(Body(car)); }
  int TouchingWheels(const CPCar* car) const {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      n += car->GetWheel(i).touching ? 1 : 0;
    }
    return n;
  }

  CPPhysics& Physics() { return m_physics; }
  FakeCarLevel level;

 private:
  CPGameData m_gameData;
  CPPhysics m_physics;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};
