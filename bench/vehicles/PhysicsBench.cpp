// The cost of one 1/150 s step of the physics world: 200 boxes resting and 50
// boxes tossed about on a road mesh of 9000 triangles, stepped by the physics
// world task (terrain grid, kit rules, pose copy-back), beside the same scene
// stepped by bare Bullet in the same run, both in this thread's processor
// time. "ratio_step" is the world's step time / Bullet's; "ratio" adds the
// copy of the poses to the scene objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "SideBySide.h"
#include "ThreadClock.h"
#include "engine/PGlobalTimer.h"
#include "support/BulletReferenceWorld.h"
#include "vehicles/PPhysics.h"
#include "vehicles/RoadMesh.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

constexpr int kColumns = 150;
constexpr int kRows = 30;
constexpr float kQuad = 2.0f;
constexpr int kResting = 200;
constexpr int kMoving = 50;
constexpr int kTossEvery = 150;

float RoadHeight(float x, float y) {
  return 0.5f * std::sin(x * 0.1f) + 0.2f * std::sin(y * 0.3f);
}

struct BoxSpec {
  PVector3 size;
  PVector3 position;
};

std::vector<BoxSpec> SceneBoxes() {
  std::vector<BoxSpec> boxes;
  for (int i = 0; i < kResting; ++i) {
    const float x = 5 + float(i % 40) * 7, y = 5 + float(i / 40) * 10;
    boxes.push_back({{1, 1, 1}, {x, y, RoadHeight(x, y) + 0.8f}});
  }
  for (int i = 0; i < kMoving; ++i) {
    const float x = 8 + float(i % 25) * 11, y = 10 + float(i / 25) * 30;
    boxes.push_back({{0.8f, 0.8f, 0.8f}, {x, y, RoadHeight(x, y) + 3}});
  }
  return boxes;
}

PVector3 Toss(int box, int round) {
  return {float((box + round) % 5) - 2, float(box % 3) - 1, 4};
}

void BM_WorldStepBesideBullet(benchmark::State& state) {
  auto road = MakeRoad(0, 0, kColumns, kRows, kQuad, RoadHeight);
  CPPhysics physics;
  physics.BuildTerrainGrid(road.get());
  physics.Init();
  auto reference =
      CreateBulletReferenceWorld(physics.GetTerrainVertices(), physics.GetTerrainTriangles(),
                                 PVector3(0, 0, -9.8f), 1.0f, 1.0f);
  std::vector<std::unique_ptr<CPGameObject>> objects;
  for (const BoxSpec& spec : SceneBoxes()) {
    auto object = std::make_unique<CPGameObject>("box");
    object->SetPosition(spec.position);
    auto* data = new CPPhysicData(object.get());
    object->SetPhysicData(data);
    data->SetBox(spec.size.x, spec.size.y, spec.size.z, 10);
    data->AddBox({}, {}, spec.size.x, spec.size.y, spec.size.z, 10);
    data->Attach(4);
    physics.RegisterObject(object.get());
    objects.push_back(std::move(object));
    reference->AddBox(spec.size, 10, spec.position, 0.5f, 0.5f);
  }
  IPhysicsSimulator* simulator = physics.GetSimulator();
  const auto toss = [&](int round) {
    for (int i = kResting; i < kResting + kMoving; ++i) {
      simulator->SetVelocity(objects[size_t(i)]->GetPhysicData()->GetRigidBody(), Toss(i, round));
      reference->SetVelocity(size_t(i), Toss(i, round));
    }
  };
  // Settle the resting boxes (they fall asleep) before measuring.
  g_FrameTime = 1.0f / 300;
  for (int i = 0; i < 600; ++i) {
    physics.Update();
    reference->Step(kPhysicsStep);
  }
  // One iteration: one step, the pose copy-back to the 250 scene objects (the
  // rest of CPPhysics::Update), and the reference's step, each in this
  // thread's processor time.
  SideBySide sides;
  double stepUs = 0, copyUs = 0, moved = 0;
  int64_t iteration = 0;
  for (auto _ : state) {
    if (iteration % kTossEvery == 0) {
      toss(int(iteration / kTossEvery));
    }
    ++iteration;
    const double t0 = ThreadCpuMicroseconds();
    simulator->Advance(kPhysicsStep, 1);
    const double t1 = ThreadCpuMicroseconds();
    moved += double(simulator->GetBodiesMovedLastStep());
    physics.SyncObjects();
    const double t2 = ThreadCpuMicroseconds();
    reference->Step(kPhysicsStep);
    const double t3 = ThreadCpuMicroseconds();
    stepUs += t1 - t0;
    copyUs += t2 - t1;
    sides.Add(state, t2 - t0, t3 - t2);
  }
  // The world's step with the copy-back against bare Bullet ("ratio"), and
  // the step alone.
  sides.SetCounters(state, "world", "bullet");
  const double iterations = double(std::max<int64_t>(iteration, 1));
  state.counters["step_us"] = stepUs / iterations;
  state.counters["copy_us"] = copyUs / iterations;
  // The bodies awake, which each step moves.
  state.counters["moved"] = moved / iterations;
  state.counters["ratio_step"] = stepUs / iterations / state.counters["bullet_us"];
  state.counters["bodies"] = double(simulator->GetBodyCount());
  g_FrameTime = 0;
}

}  // namespace

BENCHMARK(BM_WorldStepBesideBullet)->UseManualTime()->Unit(benchmark::kMicrosecond);
