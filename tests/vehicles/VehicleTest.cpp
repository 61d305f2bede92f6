// The armed vehicle: driver input, locks, nitro, timed effects, engine
// temperature, flip recovery and respawn, on the physics world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CarScene.h"
#include "Render/PRender.h"
#include "ScriptInbox.h"
#include "engine/PEventCounts.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "support/ParticleTables.h"
#include "support/TempDir.h"

namespace {

PQuaternion UpsideDown() {
  return QuaternionMultiply(QuaternionRotationAxis(PVector3(0, 1, 0), kPi), TrackFacing());
}

TEST(VehicleTest, NewVehicleStartsUnlockedWithFullArmourAndAmmunition) {
  CPVehicle vehicle;
  EXPECT_EQ(vehicle.GetName(), "PLAYER");
  EXPECT_STREQ(vehicle.GetClassName(), "CPGameObject - PLAYER");
  EXPECT_FALSE(vehicle.locked);
  EXPECT_FLOAT_EQ(vehicle.armour, 100000.0f);
  EXPECT_FLOAT_EQ(vehicle.maxArmour, 100000.0f);
  for (int32_t slot = 0; slot < CPVehicleWeapons::kSlots; ++slot) {
    EXPECT_FLOAT_EQ(vehicle.GetWeapons().GetLoad(slot), 1.0f);
  }
  EXPECT_EQ(vehicle.GetCar(), nullptr);
  EXPECT_EQ(vehicle.GetCarForward(), PVector4());
  // Without a car or a body every operation is safe.
  vehicle.NitroImpulse(10);
  vehicle.StartNitro(10, 1);
  vehicle.Respawn(true);
  EXPECT_EQ(vehicle.GetPosition(), kRespawnPoint);
}

TEST(VehicleTest, DrivesThroughItsInputAndIgnoresItWhileLocked) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  scene.RunVehicle(vehicle, 0.5f);
  vehicle->SetDriveInput(1, 0);
  scene.RunVehicle(vehicle, 2);
  const float speed = vehicle->GetCarForward().x;
  EXPECT_GT(speed, 10);
  // Locking drops the input, ignores new input and holds the brakes: the
  // car stops.
  vehicle->Lock(true);
  EXPECT_FLOAT_EQ(vehicle->throttle, 0);
  vehicle->SetDriveInput(1, 0.5f);
  EXPECT_FLOAT_EQ(vehicle->throttle, 0);
  EXPECT_FLOAT_EQ(vehicle->steering, 0);
  scene.RunVehicle(vehicle, 2);
  EXPECT_LT(std::fabs(vehicle->GetCarForward().x), 0.3f);
  EXPECT_TRUE(vehicle->GetCar()->GetBrakeHold());
  vehicle->Lock(false);
  EXPECT_FALSE(vehicle->GetCar()->GetBrakeHold());
}

TEST(VehicleTest, NitroHoldStoresTheThrottleAsZero) {
  CPVehicle vehicle;
  vehicle.SetDriveInput(1, 0.5f);
  vehicle.SetNitroHold(true);
  EXPECT_FLOAT_EQ(vehicle.throttle, 0);
  vehicle.SetDriveInput(1, -0.5f);
  EXPECT_FLOAT_EQ(vehicle.throttle, 0);
  EXPECT_FLOAT_EQ(vehicle.steering, -0.5f);
  vehicle.SetNitroHold(false);
  vehicle.SetDriveInput(0.7f, 0);
  EXPECT_FLOAT_EQ(vehicle.throttle, 0.7f);
}

// A run is counted once, at its end, and only when it pushed.
TEST(VehicleTest, NitroRunPushesForItsDurationThenEnds) {
  TempDir dir;
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  scene.RunVehicle(vehicle, 0.5f);
  CPEventCounts::Start("counts.txt");
  vehicle->StartNitro(20, 1);
  EXPECT_TRUE(vehicle->nitroHold);
  EXPECT_FLOAT_EQ(vehicle->GetCar()->GetNitroTime(), 1);
  scene.RunVehicle(vehicle, 0.5f);
  EXPECT_TRUE(vehicle->nitroHold);
  EXPECT_GT(vehicle->GetCarForward().x, 5);
  EXPECT_EQ(CPEventCounts::Snapshot()["nitro"], 0);
  scene.RunVehicle(vehicle, 0.6f);
  EXPECT_FALSE(vehicle->nitroHold);
  EXPECT_LE(vehicle->GetCar()->GetNitroTime(), 0);
  EXPECT_EQ(CPEventCounts::Snapshot()["nitro"], 1);
  // A run of no strength pushes nothing.
  vehicle->StartNitro(0, 0.5f);
  scene.RunVehicle(vehicle, 0.6f);
  EXPECT_FALSE(vehicle->nitroHold);
  EXPECT_EQ(CPEventCounts::Snapshot()["nitro"], 1);
  CPEventCounts::Finish();
}

TEST(VehicleTest, NitroImpulseFollowsTheTravel) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  scene.RunVehicle(vehicle, 0.5f);
  // At rest the travel vector is (nearly) zero: no push.
  vehicle->NitroImpulse(400);
  scene.RunVehicle(vehicle, 0.1f);
  EXPECT_LT(Vec3Length(scene.Velocity(vehicle->GetCar())), 0.5f);
  vehicle->SetDriveInput(1, 0);
  scene.RunVehicle(vehicle, 0.5f);
  const float before = vehicle->GetCarForward().x;
  vehicle->NitroImpulse(400);
  scene.RunVehicle(vehicle, 1.0f / 60);
  EXPECT_GT(vehicle->GetCarForward().x, before + 8);
}

TEST(VehicleTest, EngineTemperatureReportsCrossingEightTenthsOnce) {
  ScriptInbox inbox;
  CPVehicle vehicle;
  g_FrameTime = 0.0625f;
  vehicle.engineHeatingRate = 1;
  vehicle.engineCoolingRate = 1;
  struct Step {
    float throttle;
    float after;
    std::vector<std::string> sent;
  };
  vehicle.engineTemperature = 0.75f;
  const Step steps[] = {
      {1, 0.8125f, {"engine_temp(1)"}}, {1, 0.875f, {}},  {0, 0.8125f, {}},
      {0, 0.75f, {"engine_temp(0)"}},   {0, 0.6875f, {}},
  };
  for (const Step& step : steps) {
    vehicle.throttle = step.throttle;
    vehicle.Update();
    EXPECT_FLOAT_EQ(vehicle.engineTemperature, step.after);
    EXPECT_EQ(inbox.Take("gamemenu"), step.sent) << step.after;
  }
  // Sitting at 0.8 sends nothing.
  vehicle.engineTemperature = 0.8f;
  vehicle.engineHeatingRate = 0;
  vehicle.throttle = 1;
  vehicle.Update();
  EXPECT_TRUE(inbox.Take("gamemenu").empty());
  g_FrameTime = 0;
}

TEST(VehicleTest, DefeatIsAnnouncedOnceAndReportedOnceAfterThreeSeconds) {
  ScriptInbox inbox;
  CPVehicle vehicle;
  vehicle.SetFlags(kVehiclePlayer);
  vehicle.damageLevel = 100;
  vehicle.locked = true;
  g_FrameTime = 0.5f;
  int defeats = 0;
  for (int frame = 0; frame < 60; ++frame) {
    vehicle.Update();
    const auto main = inbox.Take("main");
    defeats += int(main.size());
    if (!main.empty()) {
      EXPECT_EQ(main[0], "defeat()");
      EXPECT_EQ(frame, 5);  // the timer reached 3 s
    }
  }
  EXPECT_EQ(defeats, 1);
  EXPECT_EQ(inbox.Take("jeep"), std::vector<std::string>{"game_over()"});
  EXPECT_EQ(inbox.Take("game_interface"), std::vector<std::string>{"show_message(proigrish!)"});
  EXPECT_TRUE(vehicle.wrecked);
  g_FrameTime = 0;
}

TEST(VehicleTest, TimedEffectsEndOnTime) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  CPRender render;
  render.SetMotionBlur(1);
  render.SetMotionBlurAmount(0.5f);
  vehicle->blurRunning = true;
  vehicle->lockTimerRunning = true;
  vehicle->Lock(true);
  vehicle->inGloom = true;
  scene.RunVehicle(vehicle, 3.9f);
  EXPECT_TRUE(vehicle->locked);
  scene.RunVehicle(vehicle, 0.2f);
  EXPECT_FALSE(vehicle->locked);
  EXPECT_FALSE(vehicle->lockTimerRunning);
  scene.RunVehicle(vehicle, 10.8f);
  EXPECT_TRUE(vehicle->blurRunning);
  EXPECT_TRUE(vehicle->inGloom);
  EXPECT_EQ(scene.level.opponentResets, 0);
  scene.RunVehicle(vehicle, 0.2f);
  EXPECT_FALSE(vehicle->blurRunning);
  EXPECT_FALSE(vehicle->inGloom);
  EXPECT_EQ(render.GetMotionBlur(), 0);
  EXPECT_FLOAT_EQ(render.GetMotionBlurAmount(), 0);
  EXPECT_EQ(render.GetBlurAlpha(), 255);
  EXPECT_EQ(scene.level.opponentResets, 1);
}

TEST(VehicleTest, SlowDownEndsAfterFourSecondsOrWhenTheCarCrawls) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  vehicle->SetDriveInput(1, 0);
  scene.RunVehicle(vehicle, 1);
  vehicle->slowed = true;
  vehicle->GetChild("lflarerear")->SetVisible(false);
  scene.RunVehicle(vehicle, 3.9f);
  EXPECT_TRUE(vehicle->slowed);
  EXPECT_FALSE(vehicle->GetChild("rflarerear")->IsVisible());
  scene.RunVehicle(vehicle, 0.2f);
  EXPECT_FALSE(vehicle->slowed);
  // Below a speed of 10 it ends at once.
  vehicle->Lock(true);
  scene.RunVehicle(vehicle, 2);
  vehicle->slowed = true;
  vehicle->slowTimer = 0;
  scene.RunVehicle(vehicle, 1.0f / 60);
  EXPECT_FALSE(vehicle->slowed);
}

TEST(VehicleTest, GloomSparksFollowThePsystemsSetting) {
  // "psystems" above 25 no longer divides by zero; 0 or less shows none.
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  for (const int32_t psystems : {0, -3, 12, 25, 26, 1000}) {
    g_Settings.psystems = psystems;
    vehicle->inGloom = true;
    vehicle->gloomTimer = 0;
    scene.VehicleFrame(vehicle);
    EXPECT_TRUE(vehicle->IsVisible()) << psystems;
  }
}

TEST(VehicleTest, GloomSparksLieInTheCarsBoxEachDrawingItsPlaceXThenYThenZ) {
  // The particle tables go to a folder of the test's own.
  TempDir dir;
  CarScene scene;
  WriteParticleTables("iskra3blue i.tga a.fx 1 1 0 0 2\n");
  CPParticlesManager particles;
  ASSERT_TRUE(particles.Start());
  scene.StartLevel();
  // A car well away from the origin, its box 2 by 4 by 1.
  CPVehicle* vehicle = scene.AddVehicle({50, 20, 0.6f});
  vehicle->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0.5f), PVector3(1, 2, 0.5f)));
  // Marked for the update, which places the new box at the car.
  vehicle->SetPosition(vehicle->GetPosition());
  vehicle->UpdateTransform();
  ASSERT_GT(vehicle->GetBoundingBox().GetMin().x, 40);
  vehicle->inGloom = true;
  SRand(2024);
  std::vector<float> draws;
  for (int i = 0; i < 200; ++i) {
    draws.push_back(float(Rand()) / float(kRandMax));
  }
  SRand(2024);
  // The sparks are placed before the frame's physics moves the car.
  const CPBoundingBox box = vehicle->GetBoundingBox();
  PMatrix toBox;
  ASSERT_TRUE(MatrixInverse(box.PlacedBy(vehicle->GetWorldMatrix()), &toBox));
  scene.VehicleFrame(vehicle);
  const CPParticleList& sparks = particles.FindType("iskra3blue")->GetParticles();
  ASSERT_FALSE(sparks.empty());
  for (const CPParticle& spark : sparks) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_GE((&spark.position.x)[axis], (&box.GetMin().x)[axis] - 1e-3f);
      EXPECT_LE((&spark.position.x)[axis], (&box.GetMax().x)[axis] + 1e-3f);
    }
  }
  // The first spark's place in the box gives the three numbers drawn for
  // it; they follow each other in the sequence, x first.
  const PVector3 local = Vec3TransformCoord(sparks.front().position, toBox);
  const PVector3 low = box.GetCentre() - box.GetHalf();
  const PVector3 r((local.x - low.x) / (2 * box.GetHalf().x),
                   (local.y - low.y) / (2 * box.GetHalf().y),
                   (local.z - low.z) / (2 * box.GetHalf().z));
  size_t found = draws.size();
  for (size_t i = 0; i + 2 < draws.size() && found == draws.size(); ++i) {
    if (std::fabs(draws[i] - r.x) < 1e-3f && std::fabs(draws[i + 1] - r.y) < 1e-3f &&
        std::fabs(draws[i + 2] - r.z) < 1e-3f) {
      found = i;
    }
  }
  EXPECT_LT(found, draws.size()) << r.x << " " << r.y << " " << r.z;
  particles.ClearAll();
}

TEST(VehicleTest, UpsideDownDemoCarRollsBackOntoItsWheels) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 1.0f}, UpsideDown());
  scene.RunVehicle(vehicle, 0.1f);
  EXPECT_GT(vehicle->GetTilt(), 2.5f);
  scene.RunVehicle(vehicle, 3);
  EXPECT_LT(vehicle->GetTilt(), 0.2f);
  EXPECT_EQ(scene.TouchingWheels(vehicle->GetCar()), 4);
}

TEST(VehicleTest, UpsideDownCarTooHeavyToRollIsTurnedOverAfterThreeSeconds) {
  // Ten times the demo car's mass: the roll assist cannot lift it.
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 1.0f}, UpsideDown(), true, 400);
  scene.RunVehicle(vehicle, 2.5f);
  EXPECT_GT(vehicle->GetTilt(), 2.3561945f);
  EXPECT_GT(vehicle->flipTimer, 2);
  float lowest = vehicle->GetTilt();
  for (int frame = 0; frame < 120; ++frame) {
    scene.VehicleFrame(vehicle);
    lowest = std::min(lowest, vehicle->GetTilt());
  }
  // The recovery spun it past 135 degrees.
  EXPECT_LT(lowest, 2.3561945f);
}

TEST(VehicleTest, TiltedCarIsRespawnedUprightAndStaysPut) {
  // Lying on its side (tilt 90 degrees, cosine 0) counts as tilted.
  CarScene scene;
  scene.StartLevel();
  const PQuaternion onItsSide =
      QuaternionMultiply(QuaternionRotationAxis(PVector3(1, 0, 0), kPi / 2), TrackFacing());
  CPVehicle* vehicle = scene.AddVehicle({10, 0, 0.9f}, onItsSide);
  scene.RunVehicle(vehicle, 1);
  ASSERT_NEAR(vehicle->GetTilt(), kPi / 2, 0.3f);
  const PVector3 lying = vehicle->GetPosition();
  vehicle->Respawn(false);
  // Where it lay, two metres over the road.
  EXPECT_EQ(vehicle->GetPosition(), PVector3(lying.x, lying.y, kRespawnDrop));
  EXPECT_NEAR(vehicle->GetTilt(), 0, 1e-3f);
  EXPECT_FLOAT_EQ(vehicle->blinkTimer, 1);
  EXPECT_EQ(scene.level.cameraResets, 1);
  EXPECT_LT(Vec3Length(scene.Velocity(vehicle->GetCar())), 1e-3f);
  // It lands on its wheels; later unforced respawns leave it where it is.
  for (int frame = 0; frame < 180; ++frame) {
    scene.VehicleFrame(vehicle);
    vehicle->Respawn(false);
  }
  EXPECT_EQ(scene.level.cameraResets, 1);
  EXPECT_EQ(scene.TouchingWheels(vehicle->GetCar()), 4);
  EXPECT_GT(vehicle->GetPosition().z, 0);
  EXPECT_LT(vehicle->GetTilt(), 0.1f);
}

TEST(VehicleTest, RespawnRules) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({20, 0, 0.6f});
  scene.RunVehicle(vehicle, 1);
  const PVector3 upright = vehicle->GetPosition();
  vehicle->Respawn(false);
  EXPECT_EQ(vehicle->GetPosition(), upright);
  EXPECT_EQ(scene.level.cameraResets, 0);
  vehicle->Respawn(true);
  EXPECT_EQ(vehicle->GetPosition(), PVector3(upright.x, upright.y, kRespawnDrop));
  EXPECT_EQ(scene.level.cameraResets, 1);
  // Below the ground it always respawns, upright or not, over the road
  // where it fell through.
  vehicle->SetPosition({20, 0, -3});
  vehicle->Respawn(false);
  EXPECT_EQ(vehicle->GetPosition(), PVector3(20, 0, kRespawnDrop));
  // Off the terrain it goes back to the track's start.
  vehicle->SetPosition({5000, 0, -3});
  vehicle->Respawn(false);
  EXPECT_EQ(vehicle->GetPosition(), kRespawnPoint);
}

TEST(VehicleTest, TheRespawnPointIsAboveTheBelowGroundTest) {
  EXPECT_GT(kRespawnPoint.z, 0);
}

}  // namespace
