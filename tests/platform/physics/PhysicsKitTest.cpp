/*
 * Checks the physics simulator only through its public interface. Each test builds a fresh world
 * with MakeTestSimulator, adds bodies with MakeBox or direct calls, advances it in fixed steps of
 * 1/150 s with Steps, and then checks positions, velocities, sensor results or collision reports.
 * Cases that share a layout are looped under SCOPED_TRACE, and each case builds its own
 * TestTerrain and simulator, so no case sees another's bodies or settings. Gravity is -9.8 along z
 * and materials 0..5 have friction 1 and no bounce unless a test changes them, and the expected
 * numbers below are derived from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/PhysicsKit.h"
#include "platform/physics/PhysicsTestScene.h"
#include "support/RecordingSimulator.h"

namespace {

// Float approximation of pi, used only to turn degrees into radians.
constexpr float kPi = 3.14159265f;

// Converts degrees to radians before building the quaternion, e.g. 90 degrees gives pi/2.
PQuaternion AxisAngle(const PVector3& axis, float degrees) {
  return QuaternionRotationAxis(axis, degrees * kPi / 180);
}

// ---- resting height ----

struct RestCase {
  const char* name;
  bool cylinder;
  PVector3 size;  // box sizes, or (diameter, height, unused)
  // Rotation of the geometry inside the body; {} leaves the shape unrotated.
  PQuaternion geometryRotation;
  // Expected body z at rest, half the shape's vertical extent after rotation: the {1, 1, 4} box
  // turned 90 degrees about x stands 1 tall, so 0.5; a lying cylinder of diameter 0.6 gives 0.3.
  float restZ;
};

// Shapes are built by hand rather than with MakeBox so that a geometry rotation can be set before
// the bounding info is updated.
TEST(PhysicsKit, DroppedShapesRestAtTheHeightTheirSizeGives) {
  const RestCase cases[] = {
      {"unit cube", false, {1, 1, 1}, {}, 0.5f},
      {"flat plank", false, {2, 3, 0.4f}, {}, 0.2f},
      {"tall box laid down by its geometry", false, {1, 1, 4}, AxisAngle({1, 0, 0}, 90), 0.5f},
      {"box turned about z keeps its height", false, {3, 1, 0.6f}, AxisAngle({0, 0, 1}, 90), 0.3f},
      {"cylinder (along y) lying", true, {1, 2, 0}, {}, 0.5f},
      {"cylinder laid along x", true, {0.6f, 3, 0}, AxisAngle({0, 0, 1}, 90), 0.3f},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerrain terrain;
    terrain.AddPlane(50);
    auto simulator = MakeTestSimulator(&terrain);
    const PBodyHandle body = simulator->CreateRigidBody();
    const int32_t geometry = simulator->AddGeometry(body);
    // For a cylinder, size.x is passed as the diameter and size.y as the height; size.z is not
    // used.
    if (c.cylinder) {
      simulator->SetCylinder(body, geometry, c.size.x, c.size.y);
    } else {
      simulator->SetBoxSize(body, geometry, c.size);
    }
    simulator->SetGeometryTransform(body, geometry, c.geometryRotation, {});
    // Called after the shape and its transform are set, the same order MakeBox keeps.
    simulator->UpdateBoundingInfo(body);
    // A unit-cube inertia of mass 2 for every shape; the test only checks where the body settles.
    simulator->SetInertiaTensor(body, BoxInertiaTensor({1, 1, 1}, 2));
    simulator->SetMass(body, 2);
    // A start at z = 2 lies above every rest height in the table, so each shape falls onto the
    // plane.
    simulator->SetPos(body, {0, 0, 2});
    // 450 steps at 1/150 s is 3 seconds, long enough for the drop to settle.
    Steps(*simulator, 450);
    EXPECT_NEAR(simulator->GetPos(body).z, c.restZ, 0.03f);
    // A near-zero speed shows the body has come to rest rather than passing through the rest
    // height.
    EXPECT_LT(Vec3Length(simulator->GetVelocity(body)), 0.05f);
    // The query counter rises only when the simulator calls the terrain's query, so this shows the
    // ground came through it.
    EXPECT_GT(terrain.queries, 0);
  }
}

// Past the simulator's contact pools contacts come from the heap: stacks
// with more resting contacts than the pools hold all stand.
TEST(PhysicsKit, MoreContactsThanThePoolsHoldAllHold) {
  TestTerrain terrain;
  terrain.AddPlane(100);
  auto simulator = MakeTestSimulator(&terrain);
  // Each stack gives at least two resting contacts (lower box on the ground, upper box on the
  // lower), so stacks * 2 is at least kPooledContacts + 64.
  const int stacks = kPooledContacts / 2 + 32;
  std::vector<std::pair<PBodyHandle, PBodyHandle>> bodies;
  for (int i = 0; i < stacks; ++i) {
    // Stacks lie in rows of 16, 3 units apart from x = -24; i = 17 sits at (-21, -21).
    const PVector3 at(float(i % 16) * 3 - 24, float(i / 16) * 3 - 24, 0);
    // The lower box starts 0.02 above its rest height of 0.5 and the upper one 0.04 above the
    // lower box's top, so no box starts inside another.
    bodies.emplace_back(MakeBox(*simulator, {1, 1, 1}, 1, at + PVector3(0, 0, 0.52f)),
                        MakeBox(*simulator, {1, 1, 1}, 1, at + PVector3(0, 0, 1.56f)));
  }
  Steps(*simulator, 300);
  for (const auto& [lower, upper] : bodies) {
    EXPECT_NEAR(simulator->GetPos(lower).z, 0.5f, 0.03f);
    EXPECT_NEAR(simulator->GetPos(upper).z, 1.5f, 0.05f);
  }
}

// ---- line sensors ----

struct SensorCase {
  const char* name;
  float slopeDegrees;
  float height;  // of the body above the slope at x = 0
  PQuaternion bodyRotation;
  PVector3 start;  // body space
  PVector3 line;   // body space
  // Length of the line past the surface it hits, 0 on a miss: a line of 1.5 from a start 1 above
  // the ground gives 1.5 - 1 = 0.5.
  float depth;
};

TEST(PhysicsKit, LineSensorOverASlopeReportsDepthNormalAndPoint) {
  // Turned 90 degrees about z, this maps body y onto world -x.
  const PQuaternion turned = AxisAngle({0, 0, 1}, 90);
  const SensorCase cases[] = {
      {"flat, straight down", 0, 1, {}, {0, 0, 0}, {0, 0, -1.5f}, 0.5f},
      {"20 degree slope", 20, 1, {}, {0, 0, 0}, {0, 0, -1.5f}, 0.5f},
      {"45 degree slope, start offset in z", 45, 2, {}, {0, 0, -0.5f}, {0, 0, -2}, 0.5f},
      {"too short to reach", 20, 2, {}, {0, 0, 0}, {0, 0, -1.5f}, 0},
      // The start (0, 1, 0) in the turned body is (-1, 0, 0) in the world.
      {"turned body: start in body space", 0, 1, turned, {0, 1, 0}, {0, 0, -3}, 2},
  };
  for (const SensorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerrain terrain;
    // AddPlane builds the plane z = x * slope, so a slope angle is turned into its tangent.
    const float slope = std::tan(c.slopeDegrees * kPi / 180);
    terrain.AddPlane(50, slope);
    auto simulator = MakeTestSimulator(&terrain);
    // Mass 0 keeps the probe fixed at its height while it senses.
    const PBodyHandle body = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, c.height});
    simulator->SetRotation(body, c.bodyRotation);
    const int32_t sensor = simulator->AddSensor(body);
    simulator->SetLineSensor(body, sensor, c.start, c.line);
    // One step is enough for the sensor result to be filled.
    Steps(*simulator, 1);
    const PSensorResult result = simulator->GetSensorResult(body, sensor);
    EXPECT_NEAR(result.depth, c.depth, 1e-3f);
    if (c.depth > 0) {
      // The plane z = x * slope has the unit normal (-sin a, 0, cos a) with a = atan(slope); at 45
      // degrees that is (-0.707, 0, 0.707).
      const float angle = std::atan(slope);
      EXPECT_NEAR(result.normal.x, -std::sin(angle), 1e-3f);
      EXPECT_NEAR(result.normal.z, std::cos(angle), 1e-3f);
      // Rotates the body-space start by the body's rotation and then lifts it by the height; for
      // the turned case (0, 1, 0) becomes (-1, 0, 1).
      const PVector3 start = Vec3TransformCoord(
          c.start, MatrixRotationQuaternion(c.bodyRotation) * MatrixTranslation(0, 0, c.height));
      // Every line in the table points straight down, so the line position and the contact point
      // keep the start's x.
      EXPECT_NEAR(result.linePos.x, start.x, 1e-4f);
      EXPECT_NEAR(result.contactPoint.x, start.x, 1e-3f);
      // The contact lies on the plane, at height x * slope.
      EXPECT_NEAR(result.contactPoint.z, start.x * slope, 1e-3f);
      // Only terrain lies under these lines, so neither body field names a body.
      EXPECT_EQ(result.rigidBody, 0u);
      EXPECT_EQ(result.animatedBody, 0u);
    }
  }
}

TEST(PhysicsKit, LineSensorNamesTheRigidOrAnimatedBodyItHits) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle probe = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, 5});
  const PBodyHandle rigid = MakeBox(*simulator, {1, 1, 1}, 0, {0, 0, 0.5f});
  const PBodyHandle animated = simulator->CreateAnimatedBody();
  // Passing the animated handle makes MakeBox add its box to that body instead of creating a rigid
  // one; a mass of -1 is not above zero, so no inertia tensor is set.
  MakeBox(*simulator, {1, 1, 1}, -1, {3, 0, 0.5f}, 3, animated);
  const int32_t down = simulator->AddSensor(probe);
  simulator->SetLineSensor(probe, down, {0, 0, 0}, {0, 0, -10});
  const int32_t aside = simulator->AddSensor(probe);
  // The second line starts 3 along x in body space, over the animated box at x = 3.
  simulator->SetLineSensor(probe, aside, {3, 0, 0}, {0, 0, -10});
  Steps(*simulator, 1);
  const PSensorResult onRigid = simulator->GetSensorResult(probe, down);
  EXPECT_EQ(onRigid.rigidBody, rigid);
  // The line reaches 10 down from z = 5 and meets the rigid box's top at z = 1 after 4, leaving 6
  // past the surface.
  EXPECT_NEAR(onRigid.depth, 6, 1e-3f);
  const PSensorResult onAnimated = simulator->GetSensorResult(probe, aside);
  // A hit on the animated body leaves the rigid field at 0.
  EXPECT_EQ(onAnimated.rigidBody, 0u);
  EXPECT_EQ(onAnimated.animatedBody, animated);
}

TEST(PhysicsKit, RemovedSensorStopsSensingAndItsSlotIsReused) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle probe = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, 5});
  const int32_t first = simulator->AddSensor(probe);
  const int32_t second = simulator->AddSensor(probe);
  for (const int32_t sensor : {first, second}) {
    simulator->SetLineSensor(probe, sensor, {0, 0, 0}, {0, 0, -10});
  }
  // Only the first sensor is removed; the second keeps sensing.
  simulator->RemoveSensor(probe, first);
  // Setting a freed sensor does not bring it back.
  simulator->SetLineSensor(probe, first, {0, 0, 0}, {0, 0, -10});
  Steps(*simulator, 1);
  // The freed sensor reports no depth even though it was set again.
  EXPECT_EQ(simulator->GetSensorResult(probe, first).depth, 0);
  // From z = 5 to the ground is 5 of the 10-long line, leaving 5.
  EXPECT_NEAR(simulator->GetSensorResult(probe, second).depth, 5, 1e-3f);
  // A new sensor takes the freed slot before any new one is made.
  EXPECT_EQ(simulator->AddSensor(probe), first);
  // With no free slot left, the next sensor comes after the highest one in use.
  EXPECT_EQ(simulator->AddSensor(probe), second + 1);
  // Bad indices and bodies are ignored.
  simulator->RemoveSensor(probe, -1);
  simulator->RemoveSensor(probe, 99);
  simulator->RemoveSensor(0, 0);
}

// Sensors changed between steps sense as set: a line moved off its fan's
// start, a line added to a fan, a line removed from it. The probe stands 5
// above the ground and 2 above a box beside it.
TEST(PhysicsKit, SensorsChangedBetweenStepsSenseAsSet) {
  struct Change {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit; each edits the sensors
    // through the simulator and the array it is given.
    void (*apply)(IPhysicsSimulator&, PBodyHandle, int32_t* sensors);
    // Expected depth of each of the three sensors after the change.
    float depths[3];
  };
  const Change changes[] = {
      {"moved over the box",
       [](IPhysicsSimulator& s, PBodyHandle probe, int32_t* sensors) {
         // The box at x = 3 stands 6 tall about z = 0, so its top is at 3; from the probe at 5
         // that leaves 10 - 2 = 8.
         s.SetLineSensor(probe, sensors[1], {3, 0, 0}, {0, 0, -10});
       },
       {5, 8, 5}},
      {"added over the box",
       [](IPhysicsSimulator& s, PBodyHandle probe, int32_t* sensors) {
         // Overwrites the third entry with a new sensor; the old third sensor still senses the
         // ground but is no longer checked.
         sensors[2] = s.AddSensor(probe);
         s.SetLineSensor(probe, sensors[2], {3, 0, 0}, {0, 0, -10});
       },
       {5, 5, 8}},
      {"removed",
       [](IPhysicsSimulator& s, PBodyHandle probe, int32_t* sensors) {
         // The removed sensor reports 0; the other two still read 5 from the ground.
         s.RemoveSensor(probe, sensors[0]);
       },
       {0, 5, 5}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    TestTerrain terrain;
    terrain.AddPlane(50);
    auto simulator = MakeTestSimulator(&terrain);
    MakeBox(*simulator, {2, 2, 6}, 0, {3, 0, 0});
    const PBodyHandle probe = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, 5});
    int32_t sensors[3] = {};
    for (int32_t& sensor : sensors) {
      sensor = simulator->AddSensor(probe);
      simulator->SetLineSensor(probe, sensor, {0, 0, 0}, {0, 0, -10});
    }
    // A first step fills results before the change, so the change is made between steps.
    Steps(*simulator, 1);
    change.apply(*simulator, probe, sensors);
    Steps(*simulator, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(simulator->GetSensorResult(probe, sensors[i]).depth, change.depths[i], 1e-3f)
          << "sensor " << i;
    }
  }
}

// ---- inactive bodies ----

TEST(PhysicsKit, InactiveBodyNeitherMovesNorCollidesNorIsSensed) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle sleeper = MakeBox(*simulator, {2, 2, 2}, 1, {0, 0, 3});
  // The velocity is set before the body is deactivated, so an exact unchanged position shows it
  // was not integrated.
  simulator->SetVelocity(sleeper, {1, 0, 0});
  simulator->Active(sleeper, false);
  EXPECT_FALSE(simulator->IsActive(sleeper));
  const PBodyHandle faller = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 6});
  // The probe's line at (0.8, 0.8) misses the faller's 1-wide footprint but crosses the sleeper's
  // 2-wide one.
  const PBodyHandle probe = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0.8f, 0.8f, 8});
  const int32_t sensor = simulator->AddSensor(probe);
  simulator->SetLineSensor(probe, sensor, {0, 0, 0}, {0, 0, -10});
  Steps(*simulator, 450);
  EXPECT_EQ(simulator->GetPos(sleeper), PVector3(0, 0, 3));
  EXPECT_NEAR(simulator->GetPos(faller).z, 0.5f, 0.03f);
  // The line passes through the inactive sleeper to the ground 8 below the probe, leaving 2 of its
  // 10.
  EXPECT_NEAR(simulator->GetSensorResult(probe, sensor).depth, 2, 1e-3f);
  EXPECT_EQ(simulator->GetSensorResult(probe, sensor).rigidBody, 0u);

  // Active again: it falls onto the box on the ground.
  simulator->SetVelocity(sleeper, {});
  simulator->Active(sleeper, true);
  Steps(*simulator, 450);
  // It lands on the faller's top at z = 1 and rests with its centre 1 higher, at 2.
  EXPECT_NEAR(simulator->GetPos(sleeper).z, 2, 0.05f);
}

// ---- the collision table ----

struct TableCase {
  const char* name;
  // A response bit mask; the cases use ignore, impulse, callback, and impulse with callback.
  int32_t response;
  float restZ;  // of the falling box
  bool reported;
};

TEST(PhysicsKit, CollisionTableIgnoresPushesOrReportsWithEachGeometrysMaterial) {
  const TableCase cases[] = {
      {"ignore: falls through to the ground", kResponseIgnore, 0.5f, false},
      {"impulse: lands on the block", kResponseImpulse, 2.5f, false},
      {"callback only: falls through, reported", kResponseCallback, 0.5f, true},
      {"both: lands and is reported", kResponseImpulse | kResponseCallback, 2.5f, true},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerrain terrain;
    terrain.AddPlane(50);
    auto simulator = MakeTestSimulator(&terrain);
    simulator->SetCollisionResponse(4, 7, c.response);
    // The response set for the pair (4, 7) is read back for (7, 4), so the pair's order does not
    // matter.
    EXPECT_EQ(simulator->GetCollisionResponse(7, 4), c.response);
    // An immovable block of two geometries: material 2 below, 5 on top.
    const PBodyHandle block = simulator->CreateRigidBody();
    for (int32_t g = 0; g < 2; ++g) {
      simulator->AddGeometry(block);
      simulator->SetBoxSize(block, g, {2, 2, 1});
      // Offsets of -0.5 and 0.5 stack the two unit-high geometries, so the block set at z = 1
      // spans z 0 to 2.
      simulator->SetGeometryTransform(block, g, {}, {0, 0, float(g) - 0.5f});
      simulator->SetMaterialIndex(block, g, g == 0 ? 2 : 5);
    }
    simulator->UpdateBoundingInfo(block);
    // Mass 0 makes the block immovable, so only the falling box moves.
    simulator->SetMass(block, 0);
    simulator->SetPos(block, {0, 0, 1});
    simulator->SetCollisionID(block, 7);
    // User data with high bits set, so the reports must carry all 64 bits.
    simulator->SetUserData(block, 0xFFFF'FFFF'0000'0007ull);
    // The falling box uses material 3; a box landing on the block's top at 2 rests at 2.5, and one
    // falling through rests at 0.5 on the ground.
    const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 4}, 3);
    simulator->SetCollisionID(box, 4);
    simulator->SetUserData(box, 0x8000'0000'0000'0004ull);
    std::vector<PCollisionReport> reports;
    simulator->SetCollisionCallback([&](const PCollisionReport& r) { reports.push_back(r); });
    Steps(*simulator, 450);
    EXPECT_NEAR(simulator->GetPos(box).z, c.restZ, 0.03f);
    // ASSERT ends the test when reports arrive against the case or fail to arrive, which also
    // keeps reports.back() below from running on an empty vector.
    ASSERT_EQ(!reports.empty(), c.reported);
    for (const PCollisionReport& r : reports) {
      // Either body may come first in a report, so each field is read from the side that belongs
      // to the box.
      const bool boxFirst = r.bodyA == box;
      EXPECT_EQ(boxFirst ? r.bodyB : r.bodyA, block);
      EXPECT_EQ(boxFirst ? r.userDataB : r.userDataA, 0xFFFF'FFFF'0000'0007ull);
      EXPECT_EQ(boxFirst ? r.userDataA : r.userDataB, 0x8000'0000'0000'0004ull);
      EXPECT_EQ(boxFirst ? r.materialA : r.materialB, 3);
      EXPECT_EQ(r.typeA, EBodyType::kRigid);
      EXPECT_EQ(r.typeB, EBodyType::kRigid);
    }
    // Only this case both lands the box and reports it, so only here must the last report come
    // from the resting contact.
    if (c.response == (kResponseImpulse | kResponseCallback)) {
      // Resting on the upper geometry: its material.
      const PCollisionReport& last = reports.back();
      EXPECT_EQ(last.bodyA == box ? last.materialB : last.materialA, 5);
    }
  }
}

TEST(PhysicsKit, TerrainContactsAreReportedWithTheTerrainsMaterial) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  for (auto& t : terrain.triangles) {
    t.materialIndex = 4;
  }
  auto simulator = MakeTestSimulator(&terrain);
  // The box keeps collision ID 0, and this pair with the terrain's ID reports terrain contacts.
  simulator->SetCollisionResponse(0, kTerrainCollisionId, kResponseImpulse | kResponseCallback);
  const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 1}, 1);
  std::vector<PCollisionReport> reports;
  simulator->SetCollisionCallback([&](const PCollisionReport& r) { reports.push_back(r); });
  Steps(*simulator, 150);
  ASSERT_FALSE(reports.empty());
  const PCollisionReport& r = reports.back();
  const bool boxFirst = r.bodyA == box;
  // Terrain is reported with body handle 0 and type kTerrain.
  EXPECT_EQ(boxFirst ? r.bodyB : r.bodyA, 0u);
  EXPECT_EQ(boxFirst ? r.typeB : r.typeA, EBodyType::kTerrain);
  EXPECT_EQ(boxFirst ? r.materialB : r.materialA, 4);
  EXPECT_EQ(boxFirst ? r.materialA : r.materialB, 1);
}

TEST(PhysicsKit, TrianglesNamingAMissingVertexAreSkippedAndTheRestHold) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  // Index 99 is past the four vertices of the first plane.
  terrain.AddTriangle(0, 1, 99);
  // A negative index names no vertex either.
  terrain.AddTriangle(-1, 2, 3);
  terrain.AddPlane(50);
  // Cutting the vertices back to the first plane's four leaves the second plane's triangles naming
  // vertices 4 to 7, which no longer exist.
  terrain.vertices.resize(4);  // the second plane's triangles now name missing vertices
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 1}, 1);
  Steps(*simulator, 150);
  // The box still rests at 0.5 on the first plane's valid triangles.
  EXPECT_NEAR(simulator->GetPos(box).z, 0.5f, 0.03f);
}

// ---- rigid particles ----

TEST(PhysicsKit, RigidParticlesPassThroughEachOtherButNotTheGroundOrBodies) {
  struct Case {
    const char* name;
    bool lowerIsParticle;
    float upperRestZ;
  };
  const Case cases[] = {
      {"particle on particle: both on the ground", true, 0.5f},
      {"particle on rigid body: stacked", false, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerrain terrain;
    terrain.AddPlane(50);
    auto simulator = MakeTestSimulator(&terrain);
    const PBodyHandle lower =
        c.lowerIsParticle ? simulator->CreateRigidParticle() : simulator->CreateRigidBody();
    MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 0.5f}, 1, lower);
    const PBodyHandle upper =
        MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 3}, 1, simulator->CreateRigidParticle());
    Steps(*simulator, 450);
    EXPECT_NEAR(simulator->GetPos(lower).z, 0.5f, 0.03f);
    // A particle passes through another particle and ends on the ground at 0.5, but stacks on a
    // rigid body at 1.5.
    EXPECT_NEAR(simulator->GetPos(upper).z, c.upperRestZ, 0.03f);
  }
}

// ---- damping ----

TEST(PhysicsKit, DampingActsOncePerStep) {
  struct Case {
    float linear, angular;
    int steps;
  };
  // Each case gives linear damping, angular damping and a step count; damping 1.0 stops the spin
  // in a single step.
  const Case cases[] = {{0.001f, 0.0025f, 150}, {0.1f, 0.2f, 10}, {0, 0, 50}, {0.5f, 1.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linear << " " << c.angular << " x" << c.steps);
    // No terrain, so the body falls freely; gravity acts only on z, and the checks read x and the
    // spin about z.
    auto simulator = MakeTestSimulator(nullptr);
    const PBodyHandle body = MakeBox(*simulator, {1, 1, 1}, 2, {0, 0, 100});
    simulator->SetLinearDamping(body, c.linear);
    simulator->SetAngularDamping(body, c.angular);
    simulator->SetVelocity(body, {4, 0, 0});
    // A cube: angular momentum L gives angular velocity L / (m / 6).
    simulator->SetAngularMomentum(body, {0, 0, 2.0f / 6 * 3});
    EXPECT_NEAR(simulator->GetAngularVelocity(body).z, 3, 1e-4f);
    Steps(*simulator, c.steps);
    // Each step scales the velocity by (1 - damping) once: 4 * 0.9^10 is about 1.39 for the second
    // case.
    EXPECT_NEAR(simulator->GetVelocity(body).x, 4 * std::pow(1 - c.linear, c.steps), 1e-4f);
    EXPECT_NEAR(simulator->GetAngularVelocity(body).z, 3 * std::pow(1 - c.angular, c.steps), 1e-4f);
  }
}

// ---- impulses and momentum ----

TEST(PhysicsKit, ImpulseAtAWorldPointGivesVelocityAndSpin) {
  auto simulator = MakeTestSimulator(nullptr);
  const PBodyHandle body = MakeBox(*simulator, {2, 2, 2}, 3, {5, 0, 0});
  // Inertia of the cube: 3 * 8 / 12 = 2 on every axis.
  simulator->ApplyImpulse(body, {0, 6, 0}, {6, 0, 0});
  EXPECT_NEAR(simulator->GetVelocity(body).y, 2, 1e-5f);
  EXPECT_NEAR(simulator->GetAngularVelocity(body).z, 3, 1e-5f);
  // The expected 5 = 2 + 3 * 1 fits (1, 0, 0) taken as an offset from the body's centre, where the
  // impulse struck.
  const PVector3 atTip = simulator->GetVelocityAtPoint(body, {1, 0, 0});
  EXPECT_NEAR(atTip.y, 5, 1e-5f);
}

// ---- animated bodies ----

TEST(PhysicsKit, AnimatedBodyPushesARigidOne) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  // Material 1, used by the pushed box, gets friction 0.2 and no bounce.
  simulator->SetMaterial(1, 0.2f, 0);
  const PBodyHandle pusher = simulator->CreateAnimatedBody();
  // The pusher is a 1 by 2 by 2 box of material 3 on the animated body, resting on the ground with
  // its centre at z = 1.
  MakeBox(*simulator, {1, 2, 2}, -1, {-3, 0, 1}, 3, pusher);
  simulator->SetCollisionID(pusher, 2);
  const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 0.5f});
  // Thirty steps let the box settle before the pusher moves.
  Steps(*simulator, 30);
  for (int i = 1; i <= 300; ++i) {
    // The pusher moves 0.02 along x per step, 6 in all over 300 steps, from -3 to 3.
    simulator->SetPos(pusher, {-3 + 0.02f * i, 0, 1});
    Steps(*simulator, 1);
  }
  // The pusher's face ends at x = 3.5; the box stays ahead of it.
  EXPECT_GT(simulator->GetPos(box).x, 3.4f);
  // Stepping does not move the animated body; it stays where the last SetPos put it.
  EXPECT_EQ(simulator->GetPos(pusher), PVector3(3, 0, 1));
}

// ---- controllers and persistent forces ----

class CountingController : public IPhysicsController {
 public:
  // Counts calls and keeps the last step length; the force is set on the first call only.
  void OnControl(IPhysicsControllerContext& context, float step) override {
    ++calls;
    lastStep = step;
    if (calls == 1) {
      // Set once here; the test checks that it still acts on later steps.
      context.SetControllerForce(force);
    }
  }
  int calls = 0;
  float lastStep = 0;
  PVector3 force;
};

TEST(PhysicsKit, ControllersRunByPeriodAndTheirForcesPersist) {
  // Pairs of period and expected calls over 10 steps: period p runs on every (p + 1)-th step
  // starting with the first, so period 2 runs on steps 0, 3, 6 and 9.
  const std::pair<int32_t, int> periods[] = {{0, 10}, {1, 5}, {2, 4}, {9, 1}};
  for (const auto& [period, calls] : periods) {
    SCOPED_TRACE(period);
    auto simulator = MakeTestSimulator(nullptr);
    const PBodyHandle body = MakeBox(*simulator, {1, 1, 1}, 2, {0, 0, 0});
    CountingController controller;
    // Set once, it holds the body against gravity on every later step.
    controller.force = {0, 0, 2 * 9.8f};
    simulator->AddController(body, &controller, period);
    Steps(*simulator, 10);
    EXPECT_EQ(controller.calls, calls);
    // Even a controller run once in 10 steps gets the single step length, 1/150.
    EXPECT_FLOAT_EQ(controller.lastStep, 1.0f / 150);
    // The body never moves, so the force must act from the very first step.
    EXPECT_NEAR(simulator->GetPos(body).z, 0, 1e-5f);
  }
}

TEST(PhysicsKit, SetForceAndTorqueActUntilSetAgain) {
  auto simulator = MakeTestSimulator(nullptr);
  const PBodyHandle body = MakeBox(*simulator, {1, 1, 1}, 2, {0, 0, 0});
  // The force of (4, 0, 19.6) on mass 2 gives 2 along x and cancels gravity.
  simulator->SetForce(body, {4, 0, 2 * 9.8f}, {0, 0, 0});
  Steps(*simulator, 150);
  // Over 150 steps, one second, an acceleration of 2 gives a velocity of 2.
  EXPECT_NEAR(simulator->GetVelocity(body).x, 2, 1e-3f);
  EXPECT_NEAR(simulator->GetVelocity(body).z, 0, 1e-3f);
  simulator->SetForce(body, {}, {});
  Steps(*simulator, 15);
  // With the force cleared, 15 steps (0.1 s) of gravity give -0.98.
  EXPECT_NEAR(simulator->GetVelocity(body).z, -0.98f, 1e-3f);
}

// ---- changes made inside a step ----

TEST(PhysicsKit, BodiesMadeOrFreedInsideAStepJoinOrLeaveAfterIt) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  simulator->SetCollisionResponse(0, kTerrainCollisionId, kResponseImpulse | kResponseCallback);
  // Box-box and box-terrain contacts both push and report, so the callback runs inside the first
  // step.
  simulator->SetCollisionResponse(0, 0, kResponseImpulse | kResponseCallback);
  const PBodyHandle doomed = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 0.5f});
  // The second box sits on the first, offset 0.2 in x, and must fall to the ground once the first
  // is freed.
  const PBodyHandle other = MakeBox(*simulator, {1, 1, 1}, 1, {0.2f, 0, 1.5f});
  std::vector<PBodyHandle> spawned;
  bool sawStep = false;
  simulator->SetCollisionCallback([&](const PCollisionReport& r) {
    // Records whether the callback ran while the simulator was inside its step.
    sawStep = simulator->IsInStep();
    // At most five debris boxes are made, at x = 5, 7, 9, 11 and 13, clear of the two boxes.
    if (spawned.size() < 5) {
      const PBodyHandle debris =
          MakeBox(*simulator, {0.3f, 0.3f, 0.3f}, 0.5f, {float(spawned.size()) * 2 + 5, 0, 3});
      // An upward impulse of 2 on mass 0.5 gives 4 up; applied at the centre it gives no spin.
      simulator->ApplyImpulse(debris, {0, 0, 2}, {float(spawned.size()) * 2 + 5, 0, 3});
      spawned.push_back(debris);
    }
    // Freed in every callback, so the later calls name an already freed handle.
    simulator->FreeRigidBody(doomed);
  });
  Steps(*simulator, 1);
  EXPECT_TRUE(sawStep);
  // After the step has returned, the body freed inside it is gone.
  EXPECT_FALSE(simulator->IsBody(doomed));
  ASSERT_FALSE(spawned.empty());
  // The pushed debris rises: it is in the world and kept its impulse.
  const float before = simulator->GetPos(spawned[0]).z;
  Steps(*simulator, 5);
  EXPECT_GT(simulator->GetPos(spawned[0]).z, before);
  Steps(*simulator, 600);
  for (PBodyHandle debris : spawned) {
    // Each 0.3 debris box ends on the ground at 0.15.
    EXPECT_NEAR(simulator->GetPos(debris).z, 0.15f, 0.03f);
  }
  EXPECT_NEAR(simulator->GetPos(other).z, 0.5f, 0.03f);
}

// ---- handles ----

TEST(PhysicsKit, FreedOrOrphanedHandlesFindNothing) {
  auto simulator = MakeTestSimulator(nullptr);
  const PBodyHandle body = MakeBox(*simulator, {1, 1, 1}, 1, {1, 2, 3});
  // A full 64-bit value, so a shortened store would not match.
  simulator->SetUserData(body, 0xDEAD'BEEF'CAFE'F00Dull);
  EXPECT_EQ(simulator->GetUserData(body), 0xDEAD'BEEF'CAFE'F00Dull);
  simulator->FreeRigidBody(body);
  EXPECT_FALSE(simulator->IsBody(body));
  // Calls on a freed handle are ignored: the position stays at zero and the impulse has no effect.
  simulator->SetPos(body, {5, 5, 5});
  simulator->ApplyImpulse(body, {1, 1, 1}, {});
  EXPECT_EQ(simulator->GetPos(body), PVector3());
  EXPECT_EQ(simulator->GetUserData(body), 0u);
  // AddGeometry returns -1 for a handle that names no body.
  EXPECT_EQ(simulator->AddGeometry(body), -1);
  // Freeing the same handle twice is ignored.
  simulator->FreeRigidBody(body);

  const PBodyHandle kept = MakeBox(*simulator, {1, 1, 1}, 1, {1, 2, 3});
  // Destroying the simulator leaves kept as an orphaned handle.
  simulator.reset();
  auto next = MakeTestSimulator(nullptr);
  const PBodyHandle fresh = next->CreateRigidBody();
  // A new simulator's handle does not equal one from the old simulator, and no old handle names a
  // body in it.
  EXPECT_NE(fresh, kept);
  EXPECT_FALSE(next->IsBody(kept));
  EXPECT_FALSE(next->IsBody(body));
}

TEST(PhysicsKit, MassZeroIsImmovable) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle slab = MakeBox(*simulator, {4, 4, 1}, 0, {0, 0, 3});
  // An impulse on a mass-0 body leaves it where it is.
  simulator->ApplyImpulse(slab, {0, 0, 100}, {0, 0, 3});
  const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 5});
  Steps(*simulator, 450);
  EXPECT_EQ(simulator->GetPos(slab), PVector3(0, 0, 3));
  // The box lands on the slab's top at 3.5 and rests with its centre at 4.
  EXPECT_NEAR(simulator->GetPos(box).z, 4, 0.03f);
  // Given a mass later, it falls.
  simulator->SetInertiaTensor(slab, BoxInertiaTensor({4, 4, 1}, 5));
  // With inertia and a mass of 5 the slab falls and rests on the ground at 0.5.
  simulator->SetMass(slab, 5);
  Steps(*simulator, 450);
  EXPECT_NEAR(simulator->GetPos(slab).z, 0.5f, 0.03f);
}

// A body with neither a shape nor a mass is kept out of the simulation (many
// such bodies at one point made each new body's placement visit them all); it
// joins as soon as it gets a shape or a mass, and then acts as any other.
TEST(PhysicsKit, ShapelessBodiesJoinWhenTheyGetAShapeOrAMass) {
  TestTerrain terrain;
  terrain.AddPlane(50);
  auto simulator = MakeTestSimulator(&terrain);
  std::vector<PBodyHandle> shapeless;
  // Two thousand bodies at one point with no geometry and mass 0.
  for (int i = 0; i < 2000; ++i) {
    shapeless.push_back(simulator->CreateRigidBody());
    simulator->SetMass(shapeless.back(), 0);
    simulator->SetPos(shapeless.back(), {0, 0, 3});
  }
  // A slab that gets its shape after it was made holds a box dropped on it.
  const PBodyHandle slab = shapeless.front();
  const int32_t geometry = simulator->AddGeometry(slab);
  simulator->SetBoxSize(slab, geometry, {4, 4, 1});
  // The bounding info is updated after the new geometry, as for any shaped body.
  simulator->UpdateBoundingInfo(slab);
  const PBodyHandle box = MakeBox(*simulator, {1, 1, 1}, 1, {0, 0, 5});
  // A shapeless body given a mass falls.
  const PBodyHandle weight = shapeless.back();
  simulator->SetInertiaTensor(weight, BoxInertiaTensor({1, 1, 1}, 1));
  simulator->SetMass(weight, 1);
  Steps(*simulator, 300);
  EXPECT_NEAR(simulator->GetPos(box).z, 4, 0.03f);
  // The weight has a mass but no shape, so nothing stops it and it falls below the ground.
  EXPECT_LT(simulator->GetPos(weight).z, 0);
  // The untouched shapeless bodies stay exactly where they were placed.
  EXPECT_EQ(simulator->GetPos(shapeless[1]), PVector3(0, 0, 3));
}

// ---- determinism ----

std::vector<float> RunScene() {
  TestTerrain terrain;
  terrain.AddPlane(50, 0.1f);
  auto simulator = MakeTestSimulator(&terrain);
  std::vector<PBodyHandle> bodies;
  for (int i = 0; i < 12; ++i) {
    const PBodyHandle body =
        MakeBox(*simulator, {1 + 0.1f * i, 1, 0.5f}, 1 + i, {float(i % 3), float(i / 3), 1.0f + i});
    simulator->SetRotation(body, AxisAngle({1, 1, 0}, 17.0f * i));
    bodies.push_back(body);
  }
  Steps(*simulator, 400);
  std::vector<float> poses;
  for (PBodyHandle body : bodies) {
    // Each body gives nine floats: its position, its x axis and its z axis.
    const PBodyTransform t = simulator->GetTransform(body);
    poses.insert(poses.end(), {t.position.x, t.position.y, t.position.z, t.axisX.x, t.axisX.y,
                               t.axisX.z, t.axisZ.x, t.axisZ.y, t.axisZ.z});
  }
  return poses;
}

TEST(PhysicsKit, SameInputsGiveTheSamePoses) {
  const std::vector<float> first = RunScene();
  const std::vector<float> second = RunScene();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // Exact float equality: the two runs must agree to the bit.
    EXPECT_EQ(first[i], second[i]) << i;
  }
}

// Terrain kept between steps for a body with sensors (as a car keeps it)
// collides as terrain asked anew: two worlds of sliding bodies, one of three
// boxes (each box asks on its own), keep the same poses to the bit, though in
// one the query's answers repeat while the bodies stay within their cells and
// in the other they never repeat.
TEST(PhysicsKit, TerrainKeptBetweenStepsCollidesAsTerrainAskedAnew) {
  const auto run = [](bool vary) {
    // The bumpy ground answered through GridQuery instead of TestTerrain's single list.
    TestTerrain terrain = BumpyGround();
    GridQuery grid(&terrain);
    auto simulator = MakeTestSimulator(nullptr);
    // Terrain comes only through the grid query, and vary decides whether its answers ever repeat.
    simulator->SetCustomTerrainTriangleQuery(grid.Query(vary));
    // Slippery, so that they slide over many cells' borders.
    constexpr int32_t kIce = 5;
    simulator->SetMaterial(kIce, 0.02f, 0);
    const PBodyHandle three =
        MakeBox(*simulator, {0.8f, 0.6f, 0.4f}, 3, {-7, -6, GroundHeight(-7, -6) + 1}, kIce);
    for (const float x : {-0.9f, 0.9f}) {
      // Two more rotated boxes 0.9 to each side, so this body has three geometries.
      const int32_t geometry = simulator->AddGeometry(three);
      simulator->SetBoxSize(three, geometry, {0.5f, 0.5f, 0.3f});
      simulator->SetGeometryTransform(three, geometry, AxisAngle({0, 0, 1}, 20), {x, 0, -0.1f});
      simulator->SetMaterialIndex(three, geometry, kIce);
    }
    simulator->UpdateBoundingInfo(three);
    simulator->SetVelocity(three, {4, 3, 0});
    const PBodyHandle one =
        MakeBox(*simulator, {1, 1, 1}, 2, {5, -8, GroundHeight(5, -8) + 2}, kIce);
    simulator->SetRotation(one, AxisAngle({1, 1, 0}, 30));
    simulator->SetVelocity(one, {-2, 5, 0});
    for (const PBodyHandle body : {three, one}) {
      // A sensor on each body; the index AddSensor returns is used directly.
      simulator->SetLineSensor(body, simulator->AddSensor(body), {0, 0, 0}, {0, 0, -2});
    }
    std::vector<float> poses;
    for (int step = 0; step < 450; ++step) {
      Steps(*simulator, 1);
      for (const PBodyHandle body : {three, one}) {
        const PBodyTransform t = simulator->GetTransform(body);
        poses.insert(poses.end(), {t.position.x, t.position.y, t.position.z, t.axisX.x, t.axisX.y,
                                   t.axisX.z, t.axisZ.x, t.axisZ.y, t.axisZ.z});
      }
    }
    return poses;
  };
  const std::vector<float> kept = run(false);
  const std::vector<float> asked = run(true);
  ASSERT_EQ(kept.size(), asked.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    // Two bodies of nine floats make 18 values per step; ASSERT stops at the first difference.
    ASSERT_EQ(kept[i], asked[i]) << "step " << i / 18 << ", value " << i % 18;
  }
}

// ---- recording ----

TEST(PhysicsKit, RecordingSimulatorWritesCallsAndForwardsThem) {
  std::vector<std::string> calls;
  auto simulator = CreateRecordingSimulator(MakeTestSimulator(nullptr), &calls);
  const PBodyHandle body = simulator->CreateRigidBody();
  // AddGeometry runs before SetBoxSize, so the calls are recorded as CreateRigidBody, AddGeometry,
  // SetBoxSize and SetMass.
  simulator->SetBoxSize(body, simulator->AddGeometry(body), {1, 2, 3});
  simulator->SetMass(body, 4);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "CreateRigidBody -> " + std::to_string(body));
  // The geometry index 0 and the sizes 1, 2 and 3 follow the body handle, separated by spaces.
  EXPECT_EQ(calls[2], "SetBoxSize " + std::to_string(body) + " 0 1 2 3");
  // Calls are forwarded, so the inner simulator holds the mass set through the recorder.
  EXPECT_EQ(simulator->GetMass(body), 4);
}

}  // namespace
