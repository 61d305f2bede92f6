// Line sensors that share a start point (a wheel's fan) are sensed together;
// each line must still find what a ray cast through a bare Bullet world
// holding the same ground and boxes finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/physics/PhysicsKit.h"
#include "platform/physics/PhysicsTestScene.h"
#include "support/BulletReferenceWorld.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;
constexpr float kLineLength = 1.5f;
constexpr int kFanLines = 9;

struct Obstacle {
  PVector3 size;
  PVector3 position;
};

struct Probe {
  float x, y;
  float yawDegrees;
};

TEST(SensorFans, EachLineFindsWhatARayThroughABareWorldFinds) {
  TestTerrain terrain = BumpyGround();
  auto simulator = MakeTestSimulator(&terrain);
  auto reference =
      CreateBulletReferenceWorld(terrain.vertices, terrain.triangles, {0, 0, -9.8f}, 1, 0);
  // Low boxes under some wheels, and one across a fan's forward lines.
  const Obstacle obstacles[] = {
      {{3, 1, 0.6f}, {0.8f, 1.3f, GroundHeight(0.8f, 1.3f) + 0.2f}},
      {{1, 1, 1}, {6.5f, -3.0f, GroundHeight(6.5f, -3.0f) + 0.5f}},
      {{0.5f, 4, 2}, {-4.0f, 4.4f, GroundHeight(-4.0f, 4.4f) + 0.8f}},
  };
  std::vector<PBodyHandle> boxes;
  for (const Obstacle& o : obstacles) {
    boxes.push_back(MakeBox(*simulator, o.size, 0, o.position));
    reference->AddBox(o.size, 0, o.position, 1, 0);
  }
  // Still bodies with four fans each, as a car's wheels: from forward
  // (local -y) through straight down to backward.
  const Probe probes[] = {{0, 0, 0}, {6, -2.1f, 30}, {-4, 3, 95}, {9.3f, 8.7f, 250}};
  const PVector3 wheels[] = {
      {-0.8f, -1.3f, 0}, {0.8f, -1.3f, 0}, {-0.8f, 1.3f, 0}, {0.8f, 1.3f, 0}};
  struct Line {
    PBodyHandle body;
    int32_t sensor;
    PVector3 from, to;
  };
  std::vector<Line> lines;
  for (const Probe& p : probes) {
    const PVector3 at(p.x, p.y, GroundHeight(p.x, p.y) + 1.0f);
    const PQuaternion yaw = QuaternionRotationAxis({0, 0, 1}, p.yawDegrees * kHalfTurn / 180);
    const PBodyHandle body = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, at);
    simulator->SetRotation(body, yaw);
    const PMatrix pose = MatrixRotationQuaternion(yaw) * MatrixTranslation(at.x, at.y, at.z);
    for (const PVector3& wheel : wheels) {
      for (int k = 0; k < kFanLines; ++k) {
        const float a = float(k) * kHalfTurn / 8;
        const PVector3 line = PVector3(0, -std::cos(a), -std::sin(a)) * kLineLength;
        const int32_t sensor = simulator->AddSensor(body);
        simulator->SetLineSensor(body, sensor, wheel, line);
        lines.push_back({body, sensor, Vec3TransformCoord(wheel, pose),
                         Vec3TransformCoord(wheel + line, pose)});
      }
    }
  }
  Steps(*simulator, 1);

  int groundHits = 0, boxHits = 0, misses = 0;
  for (const Line& line : lines) {
    SCOPED_TRACE(testing::Message() << "body " << line.body << ", sensor " << line.sensor);
    const IReferenceWorld::RayHit expected = reference->CastRay(line.from, line.to);
    const PSensorResult result = simulator->GetSensorResult(line.body, line.sensor);
    EXPECT_NEAR(result.depth, kLineLength * (1 - expected.fraction), 1e-4f);
    EXPECT_EQ(result.rigidBody, expected.box >= 0 ? boxes[size_t(expected.box)] : 0u);
    if (expected.fraction >= 1) {
      ++misses;
      continue;
    }
    ++(expected.box >= 0 ? boxHits : groundHits);
    for (const auto& [got, want] :
         {std::pair{result.normal, expected.normal}, {result.contactPoint, expected.point}}) {
      EXPECT_NEAR(got.x, want.x, 1e-4f);
      EXPECT_NEAR(got.y, want.y, 1e-4f);
      EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
  }
  // The fixture reaches every case.
  EXPECT_GT(groundHits, 0);
  EXPECT_GT(boxHits, 0);
  EXPECT_GT(misses, 0);
}

void ExpectSameResult(const PSensorResult& got, const PSensorResult& want) {
  EXPECT_EQ(got.depth, want.depth);
  for (const auto& [g, w] : {std::pair{got.normal, want.normal},
                             {got.contactPoint, want.contactPoint},
                             {got.linePos, want.linePos}}) {
    EXPECT_EQ(g.x, w.x);
    EXPECT_EQ(g.y, w.y);
    EXPECT_EQ(g.z, w.z);
  }
  EXPECT_EQ(got.rigidBody, want.rigidBody);
  EXPECT_EQ(got.animatedBody, want.animatedBody);
}

// A line stands for what the last step sensed, however late it is read: the
// world changed after the step (the probe moved, a box put under it, a line
// set anew) and lines read in another order change nothing until the next
// step, which senses the change.
TEST(SensorFans, ALineReadLateReportsWhatTheStepSensed) {
  struct Change {
    const char* name;
    void (*apply)(IPhysicsSimulator&, PBodyHandle probe, int32_t sensor);
  };
  const Change changes[] = {
      {"none", [](IPhysicsSimulator&, PBodyHandle, int32_t) {}},
      {"probe moved",
       [](IPhysicsSimulator& s, PBodyHandle probe, int32_t) {
         s.SetPos(probe, {3, 2, GroundHeight(3, 2) + 0.5f});
       }},
      {"box put under the fan",
       [](IPhysicsSimulator& s, PBodyHandle, int32_t) {
         MakeBox(s, {3, 3, 0.6f}, 0, {1, 1, GroundHeight(1, 1) + 0.2f});
       }},
      {"line set anew",
       [](IPhysicsSimulator& s, PBodyHandle probe, int32_t sensor) {
         s.SetLineSensor(probe, sensor, {0, 0, 0}, {0, 0, -0.1f});
       }},
  };
  const PVector3 at(1, 1, GroundHeight(1, 1) + 1.0f);
  const auto makeFan = [&at](IPhysicsSimulator& simulator, std::vector<int32_t>* sensors) {
    const PBodyHandle probe = MakeBox(simulator, {0.2f, 0.2f, 0.2f}, 0, at);
    for (int k = 0; k < kFanLines; ++k) {
      const float a = float(k) * kHalfTurn / 8;
      sensors->push_back(simulator.AddSensor(probe));
      simulator.SetLineSensor(probe, sensors->back(), {0, 0, 0},
                              PVector3(0, -std::cos(a), -std::sin(a)) * kLineLength);
    }
    return probe;
  };
  TestTerrain terrain = BumpyGround();
  // Read as soon as sensed.
  auto early = MakeTestSimulator(&terrain);
  std::vector<int32_t> earlySensors;
  const PBodyHandle earlyProbe = makeFan(*early, &earlySensors);
  Steps(*early, 1);
  std::vector<PSensorResult> sensed;
  int hits = 0;
  for (const int32_t sensor : earlySensors) {
    sensed.push_back(early->GetSensorResult(earlyProbe, sensor));
    hits += sensed.back().depth > 0;
  }
  // The fan reaches the ground with some lines and not all.
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, kFanLines);

  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    auto late = MakeTestSimulator(&terrain);
    std::vector<int32_t> sensors;
    const PBodyHandle probe = makeFan(*late, &sensors);
    Steps(*late, 1);
    // The straight-down line is read first, then the change made, then the
    // rest read from the last line back.
    const size_t down = size_t(kFanLines / 2);
    ExpectSameResult(late->GetSensorResult(probe, sensors[down]), sensed[down]);
    change.apply(*late, probe, sensors[down + 1]);
    for (size_t k = sensors.size(); k-- > 0;) {
      SCOPED_TRACE(testing::Message() << "line " << k);
      ExpectSameResult(late->GetSensorResult(probe, sensors[k]), sensed[k]);
    }
    // The next step senses the changed world.
    Steps(*late, 1);
    bool changed = false;
    for (size_t k = 0; k < sensors.size(); ++k) {
      const PSensorResult now = late->GetSensorResult(probe, sensors[k]);
      changed = changed || now.depth != sensed[k].depth || now.linePos != sensed[k].linePos;
    }
    EXPECT_EQ(changed, change.apply != changes[0].apply);
  }
}

// A fan moved a little at each step, over cell borders and far within
// cells, senses at every step what a fan first set down there senses: what
// a step keeps from the steps before changes nothing.
TEST(SensorFans, AFanMovedStepByStepSensesWhatAFanSetDownThereSenses) {
  TestTerrain terrain = BumpyGround();
  GridQuery grid(&terrain);
  const PQuaternion yaw = QuaternionRotationAxis({0, 0, 1}, 0.5f);
  const auto placeFan = [&](IPhysicsSimulator& simulator, std::vector<int32_t>* sensors) {
    simulator.SetCustomTerrainTriangleQuery(grid.Query());
    const PBodyHandle probe = MakeBox(simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, 0});
    simulator.SetRotation(probe, yaw);
    for (int k = 0; k < kFanLines; ++k) {
      const float a = float(k) * kHalfTurn / 8;
      sensors->push_back(simulator.AddSensor(probe));
      simulator.SetLineSensor(probe, sensors->back(), {0.3f, 0, 0},
                              PVector3(0, -std::cos(a), -std::sin(a)) * kLineLength);
    }
    return probe;
  };
  const auto at = [](int step) {
    const float x = -7.3f + 0.13f * float(step), y = -6.1f + 0.09f * float(step);
    return PVector3(x, y, GroundHeight(x, y) + 0.9f);
  };
  auto moving = MakeTestSimulator(nullptr);
  std::vector<int32_t> movingSensors;
  const PBodyHandle movingProbe = placeFan(*moving, &movingSensors);
  int hits = 0, misses = 0;
  for (int step = 0; step < 90; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    moving->SetPos(movingProbe, at(step));
    Steps(*moving, 1);
    auto placed = MakeTestSimulator(nullptr);
    std::vector<int32_t> placedSensors;
    const PBodyHandle placedProbe = placeFan(*placed, &placedSensors);
    placed->SetPos(placedProbe, at(step));
    Steps(*placed, 1);
    for (int k = 0; k < kFanLines; ++k) {
      SCOPED_TRACE(testing::Message() << "line " << k);
      const PSensorResult want = placed->GetSensorResult(placedProbe, placedSensors[size_t(k)]);
      ExpectSameResult(moving->GetSensorResult(movingProbe, movingSensors[size_t(k)]), want);
      ++(want.depth > 0 ? hits : misses);
    }
  }
  EXPECT_GT(hits, 0);
  EXPECT_GT(misses, 0);
}

// Terrain arrays changed in place and the query set again are sensed at the
// next step, though the query names the same triangle indices as before: a
// plane under the probe and one far off trade places.
TEST(SensorFans, LinesSenseTerrainChangedAndSetAgain) {
  TestTerrain terrain;
  terrain.AddPlane(5);
  terrain.AddPlane(5);
  const auto place = [&terrain](size_t plane, const PVector3& offset) {
    const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (size_t c = 0; c < 4; ++c) {
      terrain.vertices[plane * 4 + c] = {corners[c][0] + offset.x, corners[c][1] + offset.y,
                                         offset.z, 0};
    }
  };
  place(1, {100, 0, 0});
  auto simulator = MakeTestSimulator(&terrain);
  const PBodyHandle probe = MakeBox(*simulator, {0.2f, 0.2f, 0.2f}, 0, {0, 0, 2});
  const int32_t sensor = simulator->AddSensor(probe);
  simulator->SetLineSensor(probe, sensor, {0, 0, 0}, {0, 0, -3});
  Steps(*simulator, 1);
  EXPECT_NEAR(simulator->GetSensorResult(probe, sensor).depth, 1, 1e-5f);
  place(0, {100, 0, 0});
  place(1, {0, 0, 0.5f});
  simulator->SetCustomTerrainTriangleQuery(terrain.Query());
  Steps(*simulator, 1);
  EXPECT_NEAR(simulator->GetSensorResult(probe, sensor).depth, 1.5f, 1e-5f);
}

}  // namespace
