/*
 * Checks the Bullet reference world and vehicle that the other physics tests compare against. A
 * dropped box settles on a flat plane, and the ground's friction alone decides how far a pushed
 * box slides. A vehicle first settles on its wheels and then moves along +x under engine force.
 * Each test builds its ground with FlatGround, steps at a fixed 1/150 s, and reads positions and
 * speed only after stepping.
 */
#include <gtest/gtest.h>

#include "PhysicsTestScene.h"
#include "support/BulletReferenceWorld.h"

namespace {

// 150 steps make one simulated second, so 450 steps are 3 s and 300 steps are 2 s.
constexpr float kStep = 1.0f / 150;
// Z is up, so gravity pulls along -z and heights are read from z.
const PVector3 kGravity(0, 0, -9.8f);

TestTerrain FlatGround() {
  TestTerrain terrain;
  terrain.AddPlane(50);
  return terrain;
}

TEST(BulletReferenceWorld, DroppedBoxComesToRestOnTheGround) {
  const TestTerrain ground = FlatGround();
  auto world = CreateBulletReferenceWorld(ground.vertices, ground.triangles, kGravity, 0.5f, 0);
  // The unit cube starts 3 m up; resting on the plane at z = 0, its centre sits half its height
  // up, hence the expected 0.5.
  const size_t box = world->AddBox({1, 1, 1}, 1, {0, 0, 3}, 0.5f, 0);
  for (int i = 0; i < 450; ++i) {
    world->Step(kStep);
  }
  EXPECT_NEAR(world->GetPosition(box).z, 0.5f, 0.05f);
}

// The ground's friction is its own: a box sliding on ice keeps going (only
// its damping slows it), on a rough ground it stops short.
TEST(BulletReferenceWorld, GroundFrictionDecidesHowFarABoxSlides) {
  struct Case {
    float groundFriction;
    float minDistance, maxDistance;
  };
  // Undamped, 5 m/s for 2 s would carry the box 10 m, so the frictionless case allows 7 to 11 m
  // for damping; friction 1 must stop it within 2 m.
  for (const Case& c : {Case{0, 7, 11}, Case{1, 0, 2}}) {
    const TestTerrain ground = FlatGround();
    auto world = CreateBulletReferenceWorld(ground.vertices, ground.triangles, kGravity,
                                            c.groundFriction, 0);
    const size_t box = world->AddBox({1, 1, 1}, 1, {0, 0, 0.5f}, 1, 0);
    world->SetVelocity(box, {5, 0, 0});
    for (int i = 0; i < 300; ++i) {
      world->Step(kStep);
    }
    const float distance = world->GetPosition(box).x;
    EXPECT_GE(distance, c.minDistance) << "ground friction " << c.groundFriction;
    EXPECT_LE(distance, c.maxDistance) << "ground friction " << c.groundFriction;
  }
}

TEST(BulletReferenceVehicle, SettlesOnItsWheelsAndDrivesForward) {
  const TestTerrain ground = FlatGround();
  auto car =
      CreateBulletReferenceVehicle(ground.vertices, ground.triangles, kGravity, {0, 0, 0.8f}, 1000);
  for (int i = 0; i < 300; ++i) {
    car->Step(kStep);
  }
  // After 2 s with no engine force the car must be at rest, and this pose is the baseline for the
  // driving phase.
  const PVector3 settled = car->GetPosition();
  EXPECT_GT(settled.z, 0.3f);
  EXPECT_LT(settled.z, 1.0f);
  EXPECT_LT(car->GetSpeed(), 0.1f);

  // Over the next 2 s the car must gain more than 1 m along x while drifting less than 0.5 m
  // sideways.
  car->SetEngineForce(2000);
  for (int i = 0; i < 300; ++i) {
    car->Step(kStep);
  }
  EXPECT_GT(car->GetPosition().x - settled.x, 1.0f);
  EXPECT_NEAR(car->GetPosition().y, settled.y, 0.5f);
  EXPECT_GT(car->GetSpeed(), 1.0f);
}

}  // namespace
