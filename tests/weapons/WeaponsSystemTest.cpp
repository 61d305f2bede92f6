// The weapons system's pools and live list: clones, reuse of finished shots
// (the last finished first), repeated prototype names, names without a line,
// abandoning live shots, recalling them to their pools, shots launched during
// the update walk and the bound on shots in flight there, the launch
// orientation, a pool's growth and bound and the world-space quads of copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Render/PRenderObject.h"
#include "ShotScene.h"
#include "engine/PEventCounts.h"
#include "support/TempDir.h"
#include "weapons/PTrasserShot.h"

namespace {

// Speed 1000 at frames of 0.1 s: it flies two frames, fades for eight and
// finishes in the ninth of them (nothing in its way).
const std::string kFast = "fast trasser player;1000;5;0.1;t.tga;a.fx;25;none;10;none\n";
constexpr float kFrame = 0.1f;

int FramesUntilFinished(ShotScene& scene, const CPShot* shot) {
  for (int frame = 1; frame < 100; ++frame) {
    scene.Frame(kFrame);
    bool live = false;
    for (const auto& entry : scene.weapons.GetLiveShots()) {
      live = live || entry.Get() == shot;
    }
    if (!live) {
      return frame;
    }
  }
  return -1;
}

TEST(WeaponsSystemTest, TheFirstShotIsACloneAndAFinishedShotIsLaunchedAgain) {
  ShotScene scene;
  scene.Load(kFast);
  const CPShot* prototype = scene.weapons.FindPool("fast")->front().Get();
  scene.weapons.CreateShot("fast", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
  auto* first = OnlyLiveShot<CPTrasserShot>(scene.weapons);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, prototype);
  EXPECT_EQ(first->GetPrototypeName(), "fast");
  EXPECT_EQ(FramesUntilFinished(scene, first), 10);
  ASSERT_EQ(scene.weapons.FindPool("fast")->size(), 2u);

  // Relaunched, not cloned: the same object, its flight started afresh.
  scene.weapons.CreateShot("fast", {5, 5, 5}, {0, 1, 0}, -1, {}, 0);
  auto* again = OnlyLiveShot<CPTrasserShot>(scene.weapons);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetState(), CPTrasserShot::kFlying);
  EXPECT_FLOAT_EQ(again->GetHeadTravelled(), 0);
  EXPECT_EQ(again->GetTail(), PVector3(5, 5, 5));
  EXPECT_EQ(scene.weapons.FindPool("fast")->size(), 1u);
}

TEST(WeaponsSystemTest, ShotsFinishedAThenBAreReusedBThenA) {
  ShotScene scene;
  scene.Load(kFast);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  const CPShot* a = scene.weapons.GetLiveShots().back().Get();
  scene.Frame(kFrame);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  const CPShot* b = scene.weapons.GetLiveShots().back().Get();
  ASSERT_NE(a, b);
  // A is one frame ahead: it finishes first.
  for (int i = 0; i < 20 && !scene.weapons.GetLiveShots().empty(); ++i) {
    scene.Frame(kFrame);
  }
  const auto* pool = scene.weapons.FindPool("fast");
  ASSERT_EQ(pool->size(), 3u);
  EXPECT_EQ((*pool)[1].Get(), a);
  EXPECT_EQ((*pool)[2].Get(), b);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), 2u);
  EXPECT_EQ(scene.weapons.GetLiveShots().front().Get(), b);
  EXPECT_EQ(scene.weapons.GetLiveShots().back().Get(), a);
  // The pool never shrinks below its peak once the shots are back.
  for (int i = 0; i < 20; ++i) {
    scene.Frame(kFrame);
  }
  EXPECT_EQ(scene.weapons.FindPool("fast")->size(), 3u);
}

// A pool keeps every shot of the most that flew at once, so a second burst as
// large as the first makes no new shot.
TEST(WeaponsSystemTest, APoolGrowsToTheMostShotsAliveAtOnceAndKeepsThem) {
  ShotScene scene;
  scene.Load(kFast);
  const size_t launched = CPWeaponsSystem::kMaxLiveShots;
  for (size_t i = 0; i < launched; ++i) {
    scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  }
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), launched);
  std::set<uint64_t> first;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    first.insert(shot->GetSerial());
  }
  for (int i = 0; i < 20 && !scene.weapons.GetLiveShots().empty(); ++i) {
    scene.Frame(kFrame);
  }
  ASSERT_TRUE(scene.weapons.GetLiveShots().empty());
  const auto* pool = scene.weapons.FindPool("fast");
  EXPECT_EQ(pool->size(), 1 + launched);
  FlushDeferredDeletes();
  for (size_t i = 0; i < launched; ++i) {
    scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  }
  std::set<uint64_t> second;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    second.insert(shot->GetSerial());
  }
  EXPECT_EQ(second, first);
  EXPECT_EQ(pool->size(), 1u);
}

// Only extra lines of a name can take a pool past its bound: the shots past
// it go at the end of their pass.
TEST(WeaponsSystemTest, APoolKeepsAtMostItsBoundOfFinishedShots) {
  ShotScene scene;
  std::string lines;
  for (size_t i = 0; i < CPWeaponsSystem::kMaxPooledShots + 2; ++i) {
    lines += kFast;
  }
  scene.Load(lines);
  const auto* pool = scene.weapons.FindPool("fast");
  ASSERT_EQ(pool->size(), 2 + CPWeaponsSystem::kMaxPooledShots);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  const uint64_t kept = scene.weapons.GetLiveShots().front()->GetSerial();
  const uint64_t dropped = scene.weapons.GetLiveShots().back()->GetSerial();
  for (int i = 0; i < 20 && !scene.weapons.GetLiveShots().empty(); ++i) {
    scene.Frame(kFrame);
  }
  ASSERT_TRUE(scene.weapons.GetLiveShots().empty());
  // The prototype and the bound's worth of finished shots; the rest went at
  // the end of their pass.
  EXPECT_EQ(pool->size(), 1 + CPWeaponsSystem::kMaxPooledShots);
  FlushDeferredDeletes();
  EXPECT_TRUE(IsLiveSerial(kept));
  EXPECT_FALSE(IsLiveSerial(dropped));
  // The next launches take the pooled shots, the last finished first.
  const CPShot* last = pool->back().Get();
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_EQ(scene.weapons.GetLiveShots().back().Get(), last);
}

TEST(WeaponsSystemTest, ASecondLineOfANameIsLaunchedFirstThenTheFirstIsCloned) {
  ShotScene scene;
  scene.Load(kFast + "fast trasser player;500;5;0.1;t.tga;a.fx;25;none;10;none\n");
  const auto* pool = scene.weapons.FindPool("fast");
  ASSERT_EQ(pool->size(), 2u);
  const CPShot* second = (*pool)[1].Get();
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), 2u);
  EXPECT_EQ(scene.weapons.GetLiveShots().front().Get(), second);
  const auto* clone = dynamic_cast<const CPTrasserShot*>(scene.weapons.GetLiveShots().back().Get());
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(clone->GetSpeed(), 1000);
  // The second prototype joins the pool as an ordinary shot when it ends.
  for (int i = 0; i < 40; ++i) {
    scene.Frame(kFrame);
  }
  EXPECT_EQ(pool->size(), 3u);
}

TEST(WeaponsSystemTest, ANameWithoutALineLaunchesNothingAndAddsNothing) {
  ShotScene scene;
  scene.Load(kFast);
  for (int i = 0; i < 100; ++i) {
    scene.weapons.CreateShot("nothing" + std::to_string(i), {}, {1, 0, 0}, -1, {}, 0);
  }
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(scene.weapons.FindPool("nothing0"), nullptr);
}

TEST(WeaponsSystemTest, ClearShotsAbandonsTheLiveShotsAndKeepsThePools) {
  ShotScene scene;
  scene.Load(kFast);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  const uint64_t finished = scene.weapons.GetLiveShots().back()->GetSerial();
  for (int i = 0; i < 20; ++i) {
    scene.Frame(kFrame);
  }
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  const uint64_t flying = scene.weapons.GetLiveShots().back()->GetSerial();
  EXPECT_EQ(scene.weapons.GetLiveShots().front()->GetSerial(), finished);
  const size_t before = GetLiveObjectCount();

  scene.weapons.ClearShots();
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(scene.weapons.FindPool("fast")->size(), 1u);
  // The abandoned shots (and what they own) go at the end of the pass.
  EXPECT_TRUE(IsLiveSerial(flying));
  FlushDeferredDeletes();
  EXPECT_FALSE(IsLiveSerial(flying));
  EXPECT_FALSE(IsLiveSerial(finished));
  EXPECT_LT(GetLiveObjectCount(), before);
  // Later launches clone anew.
  scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_EQ(scene.weapons.GetLiveShots().size(), 1u);
}

TEST(WeaponsSystemTest, RecalledShotsJoinTheirPoolsAndAreLaunchedAgainWithoutAClone) {
  ShotScene scene;
  scene.Load(kFast);
  std::set<uint64_t> flying;
  for (int i = 0; i < 3; ++i) {
    scene.weapons.CreateShot("fast", {}, {1, 0, 0}, -1, {}, 0);
    flying.insert(scene.weapons.GetLiveShots().back()->GetSerial());
  }
  scene.Frame(kFrame);
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), 3u);

  scene.weapons.RecallShots();
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(scene.weapons.FindPool("fast")->size(), 4u);
  FlushDeferredDeletes();
  const size_t objects = GetLiveObjectCount();
  std::set<uint64_t> again;
  for (int i = 0; i < 3; ++i) {
    scene.weapons.CreateShot("fast", {5, 5, 5}, {0, 1, 0}, -1, {}, 0);
    again.insert(scene.weapons.GetLiveShots().back()->GetSerial());
  }
  EXPECT_EQ(again, flying);
  EXPECT_EQ(GetLiveObjectCount(), objects);
  // Started afresh: the full flight and fade again.
  auto* shot = dynamic_cast<CPTrasserShot*>(scene.weapons.GetLiveShots().back().Get());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetState(), CPTrasserShot::kFlying);
  EXPECT_EQ(shot->GetTail(), PVector3(5, 5, 5));
  EXPECT_EQ(FramesUntilFinished(scene, shot), 10);
}

TEST(WeaponsSystemTest, AShotLaunchedDuringTheWalkIsUpdatedInTheSameWalk) {
  ShotScene scene;
  // The computer's "first" hits the player's car at once; its impact, the
  // player's "second", flies back from the car (which it passes through).
  scene.Load(
      "first trasser enemy;100;5;0.1;t.tga;a.fx;25;second;10;none\n"
      "second trasser player;60;5;0.1;t.tga;a.fx;25;none;10;none\n");
  scene.level.player = scene.Box("car", {1, 0, 0}, {0.5f, 5, 5}, false);
  scene.weapons.CreateShot("first", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
  scene.Frame(0.1f);
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), 2u);
  const auto* second =
      dynamic_cast<const CPTrasserShot*>(scene.weapons.GetLiveShots().back().Get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPrototypeName(), "second");
  EXPECT_FLOAT_EQ(second->GetHeadTravelled(), 6);
  EXPECT_NEAR(second->GetHead().x, 0.5f - 6, 1e-4f);
}

// The bound on shots in flight counts them at the moment of a launch during
// the walk: a shot that finished earlier in the walk has made room, one still
// to be updated has not. The walk starts full, its first shot a spark (which
// finishes in its first update) or a tracer that flies on, its last a
// computer's tracer that hits the player's car and launches its impact.
TEST(WeaponsSystemTest, ALaunchDuringTheWalkIsBoundByTheShotsStillInFlight) {
  const struct {
    const char* firstShot;
    bool impactLaunched;
  } kCases[] = {{"spark", true}, {"idle", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.firstShot);
    ShotScene scene;
    scene.Load(
        "spark sparks iskra3;0;0.2;6;30;1;0.6;none\n"
        "idle trasser player;1;5;0.1;t.tga;a.fx;25;none;10;none\n"
        "first trasser enemy;100;5;0.1;t.tga;a.fx;25;second;10;none\n"
        "second trasser player;60;5;0.1;t.tga;a.fx;25;none;10;none\n");
    scene.level.player = scene.Box("car", {1, 0, 0}, {0.5f, 5, 5}, false);
    const size_t bound = CPWeaponsSystem::kMaxLiveShots;
    scene.weapons.CreateShot(c.firstShot, {0, 20, 0}, {0, 1, 0}, -1, {}, 0);
    for (size_t i = 2; i < bound; ++i) {
      scene.weapons.CreateShot("idle", {0, 20, 0}, {0, 1, 0}, -1, {}, 0);
    }
    scene.weapons.CreateShot("first", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
    ASSERT_EQ(scene.weapons.GetLiveShots().size(), bound);

    scene.Frame(kFrame);
    const auto& live = scene.weapons.GetLiveShots();
    ASSERT_EQ(live.size(), bound);
    EXPECT_EQ(live.front()->GetPrototypeName(), "idle");
    EXPECT_EQ(live.back()->GetPrototypeName(), c.impactLaunched ? "second" : "first");
  }
}

// The play's event counts go by the kind word of a shot's line, which clones
// and relaunched shots keep. A strike counts where the target took damage or
// a push: a hit on a box that nothing answers for (no script, no body, no
// enemy) is none. A kind with a kind-name answer counts it once, when the
// factory makes its prototype, not at each launch.
TEST(WeaponsSystemTest, LaunchesAndStrikesAreCountedByTheKindWord) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "a box with a script" : "a box that nothing answers for");
    TempDir dir;
    ShotScene scene;
    CPEventCounts::Start("counts.txt");
    scene.Load(
        "first trasser player;100;5;0.1;t.tga;a.fx;25;none;10;none\n"
        "beam gauss player;100;7;0.2;g.tga;a.fx;25;none;none\n");
    CPGameObject* wall = scene.Box("wall", {3, 0, 0}, {0.5f, 5, 5});
    if (!answered) {
      wall->SetScript(nullptr);
    }
    // A clone, then the same shot relaunched from its pool.
    for (int shot = 0; shot < 2; ++shot) {
      scene.weapons.CreateShot("first", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
      for (int frame = 0; frame < 20; ++frame) {
        scene.Frame(0.1f);
      }
    }
    scene.weapons.CreateShot("beam", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
    scene.Frame(0.1f);
    const std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
    CPEventCounts::Finish();
    std::map<std::string, int64_t> expected{
        {"kindname.simple", 1}, {"launched.gauss", 1}, {"launched.trasser", 2}};
    if (answered) {
      expected["struck.gauss"] = 1;
      expected["struck.trasser"] = 2;
    }
    EXPECT_EQ(counts, expected);
  }
}

TEST(WeaponsSystemTest, TheLaunchTurnsTheObjectsMinusYOntoTheDirection) {
  const PVector3 directions[] = {{1, 0, 0},     {-1, 0, 0}, {0, -1, 0},    {0, 1, 0},
                                 {0, 0, 1},     {0, 0, -1}, {1, 1, 1},     {-0.3f, 0.9f, 0.1f},
                                 {0, 1e-9f, 0}, {0, 5, 0},  {0.001f, 1, 0}};
  for (const PVector3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    const PQuaternion q = ShotOrientation(d);
    EXPECT_NEAR(QuaternionLength(q), 1, 1e-5f);
    const PVector3 turned = Vec3TransformNormal(PVector3(0, -1, 0), MatrixRotationQuaternion(q));
    const PVector3 expected = Vec3Normalize(d);
    EXPECT_NEAR(turned.x, expected.x, 1e-4f);
    EXPECT_NEAR(turned.y, expected.y, 1e-4f);
    EXPECT_NEAR(turned.z, expected.z, 1e-4f);
  }
  // No direction: the object keeps its pose.
  const PQuaternion none = ShotOrientation(PVector3());
  EXPECT_EQ(none.w, 1);
  EXPECT_EQ(none.x, 0);
}

bool SameVertices(const std::vector<CPVertex>& a, const std::vector<CPVertex>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CPVertex)) == 0;
}

// A streak, a beam and a ball draw quads placed in world space each frame.
// Two copies in flight draw their own corners, which the frame's buffer gets;
// the prototype's quad stays as it was made, and the copies read its corner
// list rather than each making one of their own.
TEST(WeaponsSystemTest, CopiesDrawQuadsOfTheirOwnAndLeaveThePrototypesQuadAsItWas) {
  const std::string lines = kFast + "beam gauss player;100;7;0.2;g.tga;a.fx;25;none;none\n" +
                            "ball s_plazma player;20;5;0.5;b.tga;a.fx;25;1;1;1;6;0.25;none;none\n";
  for (const char* name : {"fast", "beam", "ball"}) {
    SCOPED_TRACE(name);
    ShotScene scene;
    scene.Load(lines);
    CPRenderObject* made = scene.weapons.FindPool(name)->front()->GetMesh();
    ASSERT_NE(made, nullptr);
    const std::vector<CPVertex> local = made->ReadLocalVertices();
    const std::vector<CPVertex> drawn = made->GetWorldVertices();
    scene.weapons.CreateShot(name, {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
    scene.weapons.CreateShot(name, {0, 5, 0}, {0, 1, 0}, -1, {}, 0);
    scene.Frame(kFrame);
    scene.Frame(kFrame);
    ASSERT_EQ(scene.weapons.GetLiveShots().size(), 2u);
    CPVertex filled[2][4];
    uint16_t indices[6];
    int copy = 0;
    for (const auto& shot : scene.weapons.GetLiveShots()) {
      CPRenderObject* quad = shot->GetMesh();
      ASSERT_NE(quad, nullptr);
      EXPECT_NE(quad, made);
      EXPECT_EQ(quad->ReadLocalVertices().data(), made->ReadLocalVertices().data());
      quad->Fill(filled[copy], indices, 0, false);
      EXPECT_EQ(std::memcmp(filled[copy], quad->GetWorldVertices().data(), sizeof filled[copy]), 0);
      ++copy;
    }
    // Launched along x and along y from 5 apart: no corner in common.
    for (int i = 0; i < 4; ++i) {
      EXPECT_NE(PVector3(filled[0][i].x, filled[0][i].y, filled[0][i].z),
                PVector3(filled[1][i].x, filled[1][i].y, filled[1][i].z));
      EXPECT_NE(filled[0][i].x, drawn[size_t(i)].x);
    }
    EXPECT_TRUE(SameVertices(made->ReadLocalVertices(), local));
    EXPECT_TRUE(SameVertices(made->GetWorldVertices(), drawn));
  }
}

// A finished streak launched again draws its new flight from its first frame,
// nothing of the corners it last drew.
TEST(WeaponsSystemTest, AStreakLaunchedAgainDrawsOnlyItsNewFlight) {
  ShotScene scene;
  scene.Load(kFast);
  scene.weapons.CreateShot("fast", {0, 0, 0}, {1, 0, 0}, -1, {}, 0);
  const CPShot* shot = scene.weapons.GetLiveShots().back().Get();
  ASSERT_EQ(FramesUntilFinished(scene, shot), 10);
  scene.weapons.CreateShot("fast", {0, 50, 0}, {0, 1, 0}, -1, {}, 0);
  ASSERT_EQ(OnlyLiveShot<CPTrasserShot>(scene.weapons), shot);
  scene.Frame(kFrame);
  CPVertex filled[4];
  uint16_t indices[6];
  shot->GetMesh()->Fill(filled, indices, 0, false);
  // Tail at 70, head at 150 along y, 0.1 to either side.
  for (const CPVertex& v : filled) {
    EXPECT_NEAR(v.x * v.x + v.z * v.z, 0.01f, 1e-4f);
    EXPECT_TRUE(v.y == 70 || v.y == 150) << v.y;
  }
  EXPECT_FLOAT_EQ(filled[1].tu0, 1);
}

}  // namespace
