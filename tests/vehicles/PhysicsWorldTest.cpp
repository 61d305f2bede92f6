/*
 * Tests the physics world against a simulator that records every call as a text line in `m_calls`.
 * Each test builds a flat road into the terrain grid and calls Init; objects then attach bodies
 * through their physics data, and Update drives the fixed steps. The tests cover the step
 * accumulator, the graveyard where detached bodies wait to be freed, and shutdown. They also check
 * terrain-grid building, cell lookups and terrain queries, collision callbacks, and the ground
 * shadow that reads the grid. Globals `g_Settings` and `g_FrameTime` are reset around each test
 * because Update reads the frame time from them.
 */
#include "vehicles/PPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Render/PGroundShadow.h"
#include "RoadMesh.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "support/LogCapture.h"
#include "support/RecordingSimulator.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameTime = 0;
    // Each world the task creates wraps a real simulator with gravity of 9.8 down the z axis, so
    // bodies really fall and collide while every call is logged.
    m_physics.SetSimulatorFactory([this] {
      return CreateRecordingSimulator(
          CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)), &m_calls);
    });
  }
  void TearDown() override {
    // Objects are destroyed here, before the world member is torn down, so their physics data can
    // still leave the world.
    m_objects.clear();
    g_FrameTime = 0;
  }

  // A 100 x 40 flat road from (-50, -20).
  void StartLevel() {
    // Ten 10 m columns by four rows of flat road starting at (-50, -20).
    auto road = MakeRoad(-50, -20, 10, 4, 10);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    m_physics.Init();
  }

  // An object with a box description (width, height, depth; the box lies
  // along z by its third size), at `position`.
  CPGameObject* MakeObject(const std::string& name, const PVector3& size, float mass,
                           const PVector3& position) {
    // The fixture owns each object, so tests can destroy them all at once by clearing `m_objects`.
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    CPGameObject* object = m_objects.back().get();
    object->SetPosition(position);
    auto* data = new CPPhysicData(object);
    object->SetPhysicData(data);
    // SetBox gives the overall size and mass. The test cases show that a negative mass makes
    // Attach build an animated body and not a rigid one.
    data->SetBox(size.x, size.y, size.z, mass);
    data->AddBox({}, {}, size.x, size.y, size.z, mass);
    return object;
  }

  // Runs the task for `frames` frames of `frameTime` seconds.
  void Run(int frames, float frameTime = 1.0f / 60) {
    g_FrameTime = frameTime;
    for (int i = 0; i < frames; ++i) {
      m_physics.Update();
    }
  }

  // Counts recorded calls that start with `prefix`; `rfind(prefix, 0)` can only match at position
  // 0.
  int CountCalls(const std::string& prefix) const {
    return int(std::count_if(m_calls.begin(), m_calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

  std::vector<std::string> m_calls;
  CPPhysics m_physics;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

TEST_F(PhysicsWorldTest, InitSetsMaterialsAndCollisionResponses) {
  StartLevel();
  for (const char* material :
       {"SetMaterial 0 1 1", "SetMaterial 1 0 0", "SetMaterial 2 0.5 0.5", "SetMaterial 3 0 0",
        "SetMaterial 4 0.5 0.5", "SetMaterial 5 1 0.5"}) {
    // Each material must be set exactly once; a second Init or a repeated call would make the
    // count 2.
    EXPECT_EQ(CountCalls(material), 1) << material;
  }
  IPhysicsSimulator* simulator = m_physics.GetSimulator();
  const int32_t table[][3] = {{0, -1, 3}, {0, 0, 3}, {0, 1, 3}, {1, -1, 1}, {1, 2, 0},
                              {0, 2, 1},  {0, 3, 0}, {2, 3, 1}, {3, -1, 1}};
  for (const auto& row : table) {
    // The lookup takes its arguments in the order (row[1], row[0]), so each row lists the second
    // id first, then the expected response.
    EXPECT_EQ(simulator->GetCollisionResponse(row[1], row[0]), row[2]) << row[0] << "," << row[1];
  }
  EXPECT_EQ(CPPhysicsWorldLink::Get(), &m_physics);
  m_physics.Stop();
  // Stop clears the global link back to the world and marks the task killed.
  EXPECT_EQ(CPPhysicsWorldLink::Get(), nullptr);
  EXPECT_TRUE(m_physics.IsKilled());
}

TEST_F(PhysicsWorldTest, FixedStepsFedWithTwiceTheFrameTime) {
  struct Case {
    const char* name;
    std::vector<float> frames;
    int steps;
    float remainder;
  };
  const Case cases[] = {
      {"inactive application", {0, 0}, 0, 0},
      {"1/300 s: one step", {1.0f / 300}, 1, 0},
      {"12 ms: three steps", {0.012f}, 3, 0.024f - 3 * kPhysicsStep},
      {"remainder carries over", {0.002f, 0.002f}, 1, 0.008f - kPhysicsStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLevel();
    m_calls.clear();
    for (float frame : c.frames) {
      g_FrameTime = frame;
      m_physics.Update();
    }
    // The literal matches only steps of 0.00666667 s that advance once per call, so a step of
    // another length would not be counted.
    EXPECT_EQ(CountCalls("Advance 0.00666667 1"), c.steps);
    EXPECT_NEAR(m_physics.GetStepAccumulator(), c.remainder, 1e-5f);
  }
}

TEST_F(PhysicsWorldTest, ALongFrameFeedsTheStepsAsATenthOfASecond) {
  int steps[2];
  float remainder[2];
  const float frames[2] = {0.1f, 2.0f};
  // A 2 s frame must give the same steps and the same remainder as a 0.1 s one, so long frames are
  // capped before they are fed in. Fed twice over, 0.1 s gives 0.2 s, or about 30 steps; `>= 29`
  // allows for float rounding.
  for (int i = 0; i < 2; ++i) {
    StartLevel();
    m_calls.clear();
    g_FrameTime = frames[i];
    m_physics.Update();
    steps[i] = CountCalls("Advance ");
    remainder[i] = m_physics.GetStepAccumulator();
  }
  EXPECT_GE(steps[1], 29);
  EXPECT_EQ(steps[1], steps[0]);
  EXPECT_EQ(remainder[1], remainder[0]);
}

TEST_F(PhysicsWorldTest, BoxDroppedOnTheRoadRestsAndItsPoseIsCopiedBack) {
  StartLevel();
  struct Case {
    PVector3 size;
    float restZ;
  };
  // Each box rests at half its second size. The boxes start 0.2 m above that height and must
  // settle within 240 frames.
  const Case cases[] = {{{1, 1, 1}, 0.5f}, {{2, 0.6f, 1}, 0.3f}, {{2.5f, 3, 2.5f}, 1.5f}};
  float x = -30;
  for (const Case& c : cases) {
    // `x += 15` places the boxes at -15, 0 and 15, apart enough not to touch.
    CPGameObject* box = MakeObject("box", c.size, 10, {x += 15, 3, c.restZ + 0.2f});
    box->GetPhysicData()->Attach(4);
    m_physics.RegisterObject(box);
  }
  Run(240);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    CPGameObject* box = m_objects[i].get();
    // The description's height is its second size: it stands along z.
    EXPECT_NEAR(box->GetPosition().z, cases[i].restZ, 0.03f);
    EXPECT_NEAR(box->GetWorldMatrix().GetTranslation().z, cases[i].restZ, 0.03f);
    // A box at rest must have asked the terrain grid for triangles.
    EXPECT_GT(box->GetPhysicData()->GetTerrainCandidateCount(), 0);
  }
}

TEST_F(PhysicsWorldTest, DetachedBodiesAreParkedThenFreedOnTheThirdUpdate) {
  StartLevel();
  CPGameObject* box = MakeObject("box", {1, 1, 1}, 1, {0, 0, 3});
  CPPhysicData* data = box->GetPhysicData();
  data->Attach(4);
  const PBodyHandle body = data->GetRigidBody();
  IPhysicsSimulator* simulator = m_physics.GetSimulator();
  EXPECT_EQ(simulator->GetUserData(body), reinterpret_cast<uintptr_t>(box));
  data->Detach();
  EXPECT_FALSE(data->HasBody());
  // A detached body is parked below the world at the current graveyard height, which then drops by
  // 500 m.
  EXPECT_EQ(simulator->GetPos(body), PVector3(0, 0, -1000));
  EXPECT_FALSE(simulator->IsActive(body));
  EXPECT_EQ(m_physics.GetGraveyardHeight(), -1500);
  // A frame of zero time does not count down, so the body is still there after three calls in all.
  Run(1, 0);  // no time: the countdown waits
  Run(2);
  // Two timed updates leave the body; the third frees it and empties the free list.
  EXPECT_TRUE(simulator->IsBody(body));
  Run(1);
  EXPECT_FALSE(simulator->IsBody(body));
  EXPECT_TRUE(m_physics.GetFreeList().empty());
  // Attached again: a new body.
  data->Attach(4);
  EXPECT_NE(data->GetRigidBody(), body);
  // Reattaching must create a new body and not reuse the freed handle.
  EXPECT_NE(data->GetRigidBody(), 0u);
}

TEST_F(PhysicsWorldTest, GraveyardHeightWrapsBelowTheBottom) {
  StartLevel();
  CPGameObject* object = MakeObject("ghost", {1, 1, 1}, 1, {});
  std::vector<float> heights;
  for (int i = 0; i < 200; ++i) {
    m_physics.DetachObject(object->GetPhysicData());
    heights.push_back(m_physics.GetGraveyardHeight());
  }
  // Each detach lowers the height by 500 m from -1000, so detach 198 reaches -1500 - 197 * 500 =
  // -100000. The next one wraps back to -1000.
  EXPECT_EQ(heights[0], -1500);
  EXPECT_EQ(heights[197], -100000);
  EXPECT_EQ(heights[198], -1000);
  EXPECT_EQ(heights[199], -1500);
}

TEST_F(PhysicsWorldTest, ShutdownLeavesNoHandleBehind) {
  StartLevel();
  CPGameObject* box = MakeObject("box", {1, 1, 1}, 1, {0, 0, 3});
  // The mass of -1 gives the prop an animated body, so shutdown is checked on both kinds.
  CPGameObject* prop = MakeObject("prop", {1, 1, 1}, -1, {5, 0, 3});
  box->GetPhysicData()->Attach(4);
  prop->GetPhysicData()->Attach(2);
  m_physics.RegisterObject(box);
  m_physics.RegisterObject(prop);
  // Stop must release both bodies and the registration; otherwise a later SetPosition would reach
  // a destroyed simulator.
  m_physics.Stop();
  EXPECT_FALSE(box->GetPhysicData()->HasBody());
  EXPECT_FALSE(prop->GetPhysicData()->HasBody());
  EXPECT_FALSE(m_physics.IsRegistered(box));
  EXPECT_FALSE(box->GetPhysicData()->IsActive());
  // Moving the objects now touches no body; the next level attaches afresh.
  box->SetPosition({1, 1, 1});
  StartLevel();
  box->GetPhysicData()->Attach(4);
  EXPECT_TRUE(m_physics.GetSimulator()->IsBody(box->GetPhysicData()->GetRigidBody()));
}

// A level stops the world (the task is killed); the next level builds a new
// one before the kernel removes the killed task, which stops it once more:
// the new world stays.
TEST_F(PhysicsWorldTest, TheKernelsStopOfAKilledWorldLeavesTheNextLevelsWorld) {
  StartLevel();
  // The first Stop kills the task and drops its simulator.
  m_physics.Stop();
  EXPECT_EQ(m_physics.GetSimulator(), nullptr);
  StartLevel();
  CPGameObject* box = MakeObject("box", {1, 1, 1}, 1, {0, 0, 3});
  box->GetPhysicData()->Attach(4);
  // This is a second Stop on a task that was already killed. It must not touch the simulator that
  // the second StartLevel built.
  m_physics.Stop();
  ASSERT_NE(m_physics.GetSimulator(), nullptr);
  EXPECT_TRUE(m_physics.GetSimulator()->IsBody(box->GetPhysicData()->GetRigidBody()));
}

TEST_F(PhysicsWorldTest, DestroyedObjectsLeaveTheWorld) {
  StartLevel();
  CPGameObject* box = MakeObject("box", {1, 1, 1}, 1, {0, 0, 3});
  box->GetPhysicData()->Attach(4);
  m_physics.RegisterObject(box);
  m_physics.SetPlayerCar(box);
  const PBodyHandle body = box->GetPhysicData()->GetRigidBody();
  // Destroying the object unregisters it and queues its body on the free list, so the updates
  // below can free the body without the object.
  m_objects.clear();
  EXPECT_FALSE(m_physics.IsRegistered(box));
  EXPECT_EQ(m_physics.GetFreeList().size(), 1u);
  Run(5);  // the copy-back no longer reaches the object
  EXPECT_FALSE(m_physics.GetSimulator()->IsBody(body));
}

TEST_F(PhysicsWorldTest, BodiesFollowTheirDescription) {
  StartLevel();
  CPGameObject* prop = MakeObject("tunnel", {2, 1, 3}, -1, {1, 2, 3});
  prop->GetPhysicData()->AddCylinder({0, 1, 0}, {0, 0, 0, 1}, 0.5f, 2, 1);
  CPGameObject* debris = MakeObject("debris", {1, 1, 1}, 1, {0, 0, 5});
  debris->GetPhysicData()->SetParticle(true);
  m_calls.clear();
  prop->GetPhysicData()->Attach(2);
  debris->GetPhysicData()->Attach(5);
  // Handles become strings so that the expected call log can name them.
  const std::string a = std::to_string(prop->GetPhysicData()->GetAnimatedBody());
  const std::string d = std::to_string(debris->GetPhysicData()->GetRigidBody());
  const std::vector<std::string> expected = {
      "CreateAnimatedBody -> " + a,
      "AddGeometry " + a + " -> 0",
      "SetBoxSize " + a + " 0 2 3 1",  // width, depth, height
      "SetGeometryTransform " + a + " 0 0 0 0 1 0 0 0",
      "SetMaterialIndex " + a + " 0 3",
      "AddGeometry " + a + " -> 1",
      "SetCylinder " + a + " 1 0.5 2",
      "SetGeometryTransform " + a + " 1 0 0 0 1 0 1 0",
      "SetMaterialIndex " + a + " 1 3",
      "SetCollisionID " + a + " 2",
      "UpdateBoundingInfo " + a,
      "SetPos " + a + " 1 2 3",
      "SetRotation " + a + " 0 0 0 1",
      "SetUserData " + a,
      "CreateRigidParticle -> " + d,
      "AddGeometry " + d + " -> 0",
      "SetBoxSize " + d + " 0 1 1 1",
      "SetGeometryTransform " + d + " 0 0 0 0 1 0 0 0",
      "SetMaterialIndex " + d + " 0 5",
      "UpdateBoundingInfo " + d,
  };
  // Only the first calls are compared. Attach may make more calls after these, which this test
  // does not check.
  ASSERT_GE(m_calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(m_calls.begin(), m_calls.begin() + long(expected.size())),
            expected);
  // An animated body registered by mistake is skipped by the pose copy.
  m_physics.RegisterObject(prop);
  Run(3);
  // The animated body's pose is not copied back, so the prop keeps its own position.
  EXPECT_EQ(prop->GetPosition(), PVector3(1, 2, 3));
  m_physics.UnregisterObject(debris);
  // Unregistering a body deactivates it in the simulator.
  EXPECT_FALSE(m_physics.GetSimulator()->IsActive(debris->GetPhysicData()->GetRigidBody()));
}

TEST_F(PhysicsWorldTest, ANodesBodyIsBuiltWhereTheNodeStandsInTheWorld) {
  StartLevel();
  // A model at (20, 0, 0) turned a quarter about z, its node 5 along its
  // own x and 1 up: in the world at (20, 5, 1), turned the same.
  m_objects.push_back(std::make_unique<CPGameObject>("crate"));
  CPGameObject* model = m_objects.back().get();
  model->SetPosition({20, 0, 0});
  model->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  CPGameObject* node = MakeObject("lid", {1, 1, 1}, 2, {5, 0, 1});
  // The node becomes the model's child, so the fixture gives up ownership; clearing `m_objects`
  // then will not delete it.
  m_objects.back().release();
  model->AddChild(node);
  model->UpdateTransform();
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    if (animated) {
      // The second pass detaches and rebuilds with a negative mass, so the animated body is placed
      // the same way as the rigid one.
      node->GetPhysicData()->Detach();
      node->GetPhysicData()->SetBox(1, 1, 1, -1);
    }
    node->GetPhysicData()->Attach(2);
    const PBodyHandle body =
        animated ? node->GetPhysicData()->GetAnimatedBody() : node->GetPhysicData()->GetRigidBody();
    ASSERT_NE(body, 0u);
    const PVector3 at = m_physics.GetSimulator()->GetPos(body);
    EXPECT_NEAR(at.x, 20, 1e-4f);
    EXPECT_NEAR(at.y, 5, 1e-4f);
    EXPECT_NEAR(at.z, 1, 1e-4f);
    const PQuaternion turn = m_physics.GetSimulator()->GetRotationQ(body);
    // A quarter turn about z is the quaternion (0, 0, sqrt(0.5), sqrt(0.5)) up to sign, so
    // absolute values are compared.
    EXPECT_NEAR(std::fabs(turn.z), std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(std::fabs(turn.w), std::sqrt(0.5f), 1e-4f);
  }
}

// ---- the terrain grid ----

TEST_F(PhysicsWorldTest, GridSpansTheMeshsOwnBounds) {
  struct Case {
    const char* name;
    float x0, y0;
    int columns, rows;
    float cell;
    int32_t nx, ny;
  };
  // The grid origin is the mesh's own lowest corner, even 5000 m from the origin. The column and
  // row counts equal the road's squares, including 5 m squares that do not divide evenly into
  // whole cells.
  const Case cases[] = {
      {"far from the origin", 5000, -7000, 2, 1, 6.9f, 2, 1},
      {"around the origin", -35, -14, 10, 4, 6.9f, 10, 4},
      {"not a whole number of cells", 10, 10, 3, 3, 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto road = MakeRoad(c.x0, c.y0, c.columns, c.rows, c.cell);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    EXPECT_EQ(m_physics.GetGridOrigin().x, c.x0);
    EXPECT_EQ(m_physics.GetGridOrigin().y, c.y0);
    EXPECT_EQ(m_physics.GetGridColumns(), c.nx);
    EXPECT_EQ(m_physics.GetGridRows(), c.ny);
    // MakeRoad splits each square into two triangles.
    EXPECT_EQ(m_physics.GetTerrainTriangleCount(), size_t(c.columns * c.rows * 2));
  }
}

TEST_F(PhysicsWorldTest, TheTerrainHeightUnderAPointIsTheTriangleThere) {
  float height = 0;
  EXPECT_FALSE(m_physics.FindTerrainHeight(0, 0, &height)) << "no terrain yet";
  // A slope rising 0.5 per metre along x and 0.25 along y, and a wall of 30
  // at x >= 40: every triangle is flat, so heights between points are exact.
  auto road = MakeRoad(-50, -20, 10, 4, 10,
                       [](float x, float y) { return x >= 40 ? 30.0f : 0.5f * x + 0.25f * y; });
  ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
  struct Case {
    const char* name;
    float x, y;
    bool found;
    float height;
  };
  const Case cases[] = {
      {"inside a cell", -12.5f, 3.5f, true, -6.25f + 0.875f},
      {"on a grid point", 10, 10, true, 7.5f},
      {"on the mesh's corner", -50, -20, true, -30},
      {"on the wall's top", 45, 0, true, 30},
      {"off the mesh beside it", 0, 25, false, 0},
      {"off the mesh beyond its end", 60, 0, false, 0},
      {"not a number", NAN, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The height is set to -1 first, so a found case cannot pass on a stale value.
    height = -1;
    EXPECT_EQ(m_physics.FindTerrainHeight(c.x, c.y, &height), c.found);
    if (c.found) {
      EXPECT_NEAR(height, c.height, 1e-4f);
    }
  }
}

TEST_F(PhysicsWorldTest, EmptyOrHugeRoadMeshIsAFailedLoad) {
  LogCapture log;
  auto empty = MakeTriangles({});
  EXPECT_FALSE(m_physics.BuildTerrainGrid(empty.get()));
  EXPECT_TRUE(log.Contains("road mesh \"road\" has no triangles"));
  EXPECT_FALSE(m_physics.BuildTerrainGrid(nullptr));
  // A triangle spanning two million metres is rejected as too large for the grid.
  auto huge = MakeTriangles({{-1e6f, -1e6f, 0}, {1e6f, -1e6f, 0}, {0, 1e6f, 0}});
  EXPECT_FALSE(m_physics.BuildTerrainGrid(huge.get()));
  EXPECT_TRUE(log.Contains("too large for the terrain grid"));
  // A failed build leaves no triangles from any earlier attempt.
  EXPECT_EQ(m_physics.GetTerrainTriangleCount(), 0u);
  // A query on the empty grid finds nothing and does not fail.
  m_physics.Init();
  PTerrainAnswer answer;
  // A body handle of 0 is used for queries that belong to no object.
  m_physics.OnTerrainQuery({0, 0, 0}, {1, 1, 1}, &answer, 0);
  EXPECT_EQ(answer.candidateCount, 0);
}

TEST_F(PhysicsWorldTest, TrianglesAreListedInEveryCellTheyOverlap) {
  struct Case {
    const char* name;
    std::vector<PVector3> triangle;
    std::vector<std::pair<int, int>> cells;  // (column, row) listing triangle 1
  };
  // Triangle 0 fixes the grid: 4 x 3 cells from (0, 0).
  const std::vector<PVector3> frame = {{0, 0, 0}, {27.9f, 0, 0}, {0, 20.9f, 0}};
  const Case cases[] = {
      {"inside one cell", {{1, 1, 0}, {3, 1, 0}, {1, 3, 0}}, {{0, 0}}},
      {"across a cell edge", {{6, 1, 0}, {9, 1, 0}, {6, 3, 0}}, {{0, 0}, {1, 0}}},
      {"in the last column and row", {{22, 15, 0}, {27, 15, 0}, {27, 20, 0}}, {{3, 2}}},
      {"over many cells",
       {{1, 1, 0}, {26, 1, 0}, {1, 19, 0}},
       {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {3, 0}}},
      // No vertex in the cell (2, 0) and none of its corners inside.
      {"a thin sliver through a cell",
       {{10, 3, 0}, {27, 4, 0}, {10, 3.5f, 0}},
       {{1, 0}, {2, 0}, {3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PVector3> corners = frame;
    corners.insert(corners.end(), c.triangle.begin(), c.triangle.end());
    auto road = MakeTriangles(corners);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    ASSERT_EQ(m_physics.GetGridColumns(), 4);
    ASSERT_EQ(m_physics.GetGridRows(), 3);
    std::vector<std::pair<int, int>> listed;
    for (int col = 0; col < m_physics.GetGridColumns(); ++col) {
      for (int row = 0; row < m_physics.GetGridRows(); ++row) {
        if (CPPhysics::CellHasTriangle(1, m_physics.GetCell(col, row))) {
          listed.push_back({col, row});
        }
      }
    }
    EXPECT_EQ(listed, c.cells);
  }
}

TEST_F(PhysicsWorldTest, AFullCellKeepsItsFirstTrianglesAndItsNeighboursKeepTheirs) {
  // Triangle 0 fixes a 4 x 3 grid and lies in cells (0, 0) and (2, 1) among
  // others; 1001 more lie in cell (0, 0) alone, then one in cell (2, 1) alone.
  std::vector<PVector3> corners = {{0, 0, 0}, {27.9f, 0, 0}, {0, 20.9f, 0}};
  for (int i = 0; i < 1001; ++i) {
    // Each copy is raised by `i`, so the triangles are distinct but share one footprint in cell
    // (0, 0).
    corners.insert(corners.end(), {{1, 1, float(i)}, {3, 1, float(i)}, {1, 3, float(i)}});
  }
  corners.insert(corners.end(), {{15, 8, 0}, {17, 8, 0}, {15, 10, 0}});
  auto road = MakeTriangles(corners);
  LogCapture log;
  ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
  // Cell (0, 0) gets triangle 0 plus 1001 more, 1002 entries in all. Its limit of 1000 leaves two
  // out, triangles 1000 and 1001.
  EXPECT_TRUE(log.Contains("\"road\": 2 cell entries over 1000 per cell left out"));
  std::vector<int32_t> first(1000);
  std::iota(first.begin(), first.end(), 0);
  const std::span<const int32_t> full = m_physics.GetCell(0, 0);
  EXPECT_EQ(std::vector<int32_t>(full.begin(), full.end()), first);
  const std::span<const int32_t> last = m_physics.GetCell(2, 1);
  // Cell (2, 1) keeps triangle 0 and the last triangle, 1002, even though the full cell came
  // first.
  EXPECT_EQ(std::vector<int32_t>(last.begin(), last.end()), (std::vector<int32_t>{0, 1002}));
  // A column past the grid returns an empty span and not a read out of range.
  EXPECT_TRUE(m_physics.GetCell(4, 0).empty()) << "outside the grid";
}

TEST_F(PhysicsWorldTest, TerrainQueryJoinsTheCellsUnderTheBoxOnce) {
  // A 3 x 1 grid from (0, 0): each 7 x 7 square holds its own two triangles.
  auto road = MakeRoad(0, 0, 3, 1, 7);
  ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
  m_physics.Init();
  CPGameObject* car = MakeObject("car", {1, 1, 1}, 1, {});
  car->GetPhysicData()->Attach(1);
  m_physics.SetPlayerCar(car);
  const PBodyHandle body = car->GetPhysicData()->GetRigidBody();
  struct Case {
    PVector3 lo, hi;
    std::vector<int32_t> candidates;
  };
  // Cells hold the triangles of their square and those of the squares
  // touching it.
  const Case cases[] = {
      {{1, 1, 0}, {2, 2, 1}, {0, 1, 2, 3}},
      {{6, 1, 0}, {8, 2, 1}, {0, 1, 2, 3, 0, 1, 2, 3, 4, 5}},
      {{-50, -50, 0}, {-40, -40, 1}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    PTerrainAnswer answer;
    m_physics.OnTerrainQuery(c.lo, c.hi, &answer, body);
    EXPECT_EQ(std::vector<int32_t>(answer.candidates, answer.candidates + answer.candidateCount),
              c.candidates);
    EXPECT_EQ(answer.triangleCount, 6);
    EXPECT_EQ(answer.vertexCount, 8);
    // The query stores its candidate count on the body's physics data.
    EXPECT_EQ(car->GetPhysicData()->GetTerrainCandidateCount(), answer.candidateCount);
  }
  const std::span<const int32_t> under = m_physics.GetTrianglesUnder(car->GetPhysicData());
  EXPECT_EQ(under.size(), 4u);
  // The flat road under the car gives a ground height of 0.
  EXPECT_EQ(m_physics.GetGroundHeight(), 0);
}

TEST_F(PhysicsWorldTest, TerrainQueryVisitsTheCornersCellsThenTheCentres) {
  // A 3 x 3 grid of 7 x 7 squares from (0, 0).
  auto road = MakeRoad(0, 0, 3, 3, 7);
  ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
  struct Case {
    const char* name;
    PVector3 lo, hi;
    // Columns and rows of the cells, in the order visited.
    std::vector<std::pair<int32_t, int32_t>> cells;
  };
  // Cells are visited at the four corners of the box's x-y footprint, skipping a cell already
  // visited, and then at the centre. For (6, 1) to (15, 15) that gives (0, 0), (2, 0), (0, 2), (2,
  // 2), then the centre (10.5, 8) in cell (1, 1).
  const Case cases[] = {
      {"corners in four cells, centre in a fifth",
       {6, 1, 0},
       {15, 15, 1},
       {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 1}}},
      {"along a column", {1, 2, 0}, {3, 19, 1}, {{0, 0}, {0, 2}, {0, 1}}},
      {"along a row", {2, 15, 0}, {20, 16, 1}, {{0, 2}, {2, 2}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> want;
    for (const auto& [column, row] : c.cells) {
      const std::span<const int32_t> cell = m_physics.GetCell(column, row);
      // The expected list is built from the cells' own contents, so it follows whatever the grid
      // holds.
      want.insert(want.end(), cell.begin(), cell.end());
    }
    PTerrainAnswer answer;
    m_physics.OnTerrainQuery(c.lo, c.hi, &answer, 0);
    EXPECT_EQ(std::vector<int32_t>(answer.candidates, answer.candidates + answer.candidateCount),
              want);
  }
}

TEST_F(PhysicsWorldTest, TerrainQueryStopsBeforeAThousandCandidates) {
  // 600 triangles in each of two cells: both together would pass 999.
  std::vector<PVector3> corners;
  for (int i = 0; i < 600; ++i) {
    corners.insert(corners.end(), {{1, 1, float(i)}, {6, 1, float(i)}, {1, 6, float(i)}});
    corners.insert(corners.end(), {{1, 9, float(i)}, {6, 9, float(i)}, {1, 14, float(i)}});
  }
  corners.insert(corners.end(), {{20, 20, 0}, {21, 20, 0}, {20, 21, 0}});
  auto road = MakeTriangles(corners);
  ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
  PTerrainAnswer answer;
  // Even triangles lie in the lower cell and odd ones in the upper. A second cell would bring the
  // total to 1200, past 999, so only the first cell's 600 are kept; the last of them is 2 * 599 =
  // 1198.
  m_physics.OnTerrainQuery({1, 1, 0}, {1, 8, 0}, &answer, 0);
  EXPECT_EQ(answer.candidateCount, 600);
  EXPECT_EQ(answer.candidates[599], 1198);
}

// ---- collisions ----

TEST_F(PhysicsWorldTest, CollisionsReachTheCarAndTheExplosiveObstacle) {
  StartLevel();
  std::vector<CPGameObject*> touched, hit;
  // The first handler gets the car, which was attached with id 1; the second gets the obstacle,
  // attached with id 2. The crate, attached with id 4, must reach neither.
  m_physics.SetCollisionHandlers({[&](CPGameObject* car) { touched.push_back(car); },
                                  [&](CPGameObject* obstacle) { hit.push_back(obstacle); }});
  CPGameObject* car = MakeObject("car", {2, 1, 4}, 50, {0, 0, 0.6f});
  car->GetPhysicData()->Attach(1);
  CPGameObject* barrel = MakeObject("barrel", {1, 1, 1}, 5, {0, 0, 3});
  barrel->GetPhysicData()->Attach(2);
  CPGameObject* crate = MakeObject("crate", {1, 1, 1}, 5, {10, 0, 0.6f});
  crate->GetPhysicData()->Attach(4);
  Run(60);
  ASSERT_FALSE(touched.empty());
  EXPECT_TRUE(std::all_of(touched.begin(), touched.end(), [&](auto* o) { return o == car; }));
  ASSERT_FALSE(hit.empty());
  EXPECT_TRUE(std::all_of(hit.begin(), hit.end(), [&](auto* o) { return o == barrel; }));
}

TEST_F(PhysicsWorldTest, BodiesMadeByACollisionHandlerJoinAfterTheStep) {
  StartLevel();
  std::vector<CPGameObject*> debris;
  m_physics.SetCollisionHandlers(
      {{}, [&](CPGameObject* obstacle) {
         // Caps the debris at four, though the step must add only one.
         if (debris.size() >= 4) {
           return;
         }
         CPGameObject* piece = MakeObject("debris", {0.3f, 0.3f, 0.3f}, 1,
                                          obstacle->GetPosition() + PVector3(3, 0, 1));
         piece->GetPhysicData()->Attach(5);
         m_physics.RegisterObject(piece);
         piece->GetPhysicData()->ApplyImpulse(piece->GetPosition(), {0, 0, 3});
         // The handler creates and detaches bodies during the step. Both must take effect only
         // after it, so the step is not changed under itself.
         obstacle->GetPhysicData()->Detach();
         debris.push_back(piece);
       }});
  CPGameObject* car = MakeObject("car", {2, 1, 2}, 50, {0, 0, 0.6f});
  car->GetPhysicData()->Attach(1);
  CPGameObject* barrel = MakeObject("barrel", {1, 1, 1}, 5, {0, 0, 1.6f});
  barrel->GetPhysicData()->Attach(2);
  Run(6);
  ASSERT_EQ(debris.size(), 1u);
  EXPECT_FALSE(barrel->GetPhysicData()->HasBody());
  const float launched = debris[0]->GetPosition().z;
  Run(6);
  EXPECT_GT(debris[0]->GetPosition().z, launched);
  Run(300);
  // The debris settles at half its 0.3 m size on the flat road.
  EXPECT_NEAR(debris[0]->GetPosition().z, 0.15f, 0.03f);
}

// ---- the ground shadow reads the world's terrain ----

TEST_F(PhysicsWorldTest, GroundShadowLiesOnTheTrianglesUnderTheBody) {
  StartLevel();
  CPGameObject* car = MakeObject("car", {2, 1, 4}, 50, {0, 0, 2});
  car->GetPhysicData()->Attach(1);
  // Half a second lets the car drop from 2 m onto the road before the shadow is built.
  Run(30);
  CPGameObject shadow("shadow");
  auto* mesh = new CPRenderObject(&shadow);
  shadow.SetRenderObject(RENDERKIND_OBJECT, mesh);
  shadow.SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 2, 0.5f)));
  BuildGroundShadow(&shadow, car->GetWorldMatrix(), car->GetPhysicData(), m_physics);
  ASSERT_FALSE(mesh->GetLocalVertices().empty());
  // The shadow mesh is made of whole triangles, three vertices each.
  EXPECT_EQ(mesh->GetLocalVertices().size() % 3, 0u);
  EXPECT_FLOAT_EQ(mesh->GetLocalVertices()[0].z, 0.03f);
}

}  // namespace
