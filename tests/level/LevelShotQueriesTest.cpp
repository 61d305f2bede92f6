// What shots ask of the level: it is their level while it exists, tests
// their segments against the targets their side may hit, and tells where the
// viewer stands.
#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "Render/PBaseCamera.h"
#include "weapons/PShotLevel.h"

using namespace levelfixture;

namespace {

using LevelShotQueriesTest = LevelTestBase;

TEST_F(LevelShotQueriesTest, TheLevelIsTheShotsLevelWhileItExists) {
  EXPECT_EQ(GetShotLevel(), nullptr);
  CPLevel* level = LoadLevel("fixture", EveryKind());
  EXPECT_EQ(GetShotLevel(), static_cast<IPShotLevel*>(level));
  CPLevel::Destroy();
  EXPECT_EQ(GetShotLevel(), nullptr);
}

TEST_F(LevelShotQueriesTest, ASegmentThroughThePlayersCarHitsItByTheTargets) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  CPGameObject* player = level->GetPlayerObject();
  ASSERT_NE(player, nullptr);
  // Through the middle of its 2 m box.
  const PVector3 at = player->GetPosition() + PVector3(0, 0, 1);
  struct Case {
    EShotRayTargets targets;
    bool hitsThePlayer;
  };
  for (const Case& c :
       {Case{EShotRayTargets::kScenery, false}, Case{EShotRayTargets::kSceneryAndPlayer, true},
        Case{EShotRayTargets::kCars, true}}) {
    CPRay ray;
    ray.origin = at - PVector3(10, 0, 0);
    ray.direction = PVector3(1, 0, 0);
    ray.length = 20;
    const bool hit = level->TestShotRay(ray, c.targets);
    EXPECT_EQ(hit && ray.hitObject == player, c.hitsThePlayer) << int(c.targets);
    if (c.hitsThePlayer) {
      EXPECT_LT(ray.length, 10);
    }
  }
}

TEST_F(LevelShotQueriesTest, AWedgeCollectsWhatHomingShotsChaseButNeverThePlayer) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  CPGameObject* player = level->GetPlayerObject();
  ASSERT_NE(player, nullptr);
  CPGameObject ahead("ahead");
  ahead.SetPosition(player->GetPosition() + PVector3(20, 0, 0));
  CPGameObject aside("aside");
  aside.SetPosition(player->GetPosition() + PVector3(5, 20, 0));
  level->GetExtraObjects().push_back(&ahead);
  level->GetExtraObjects().push_back(&aside);
  // The quarter-turn wedge looking along +x from 10 behind the player: the
  // player and "ahead" lie in it, "aside" does not.
  const PVector3 p = player->GetPosition() - PVector3(10, 0, 0);
  const PVector3 d1(0.70710677f, 0.70710677f, 0);
  const PVector3 d2(0.70710677f, -0.70710677f, 0);
  std::vector<CPGameObject*> found;
  level->CollectObjectsBetweenLines(PVector3(d1.y, -d1.x, d1.x * p.y - d1.y * p.x),
                                    PVector3(d2.y, -d2.x, d2.x * p.y - d2.y * p.x), found);
  EXPECT_EQ(found, std::vector<CPGameObject*>{&ahead});
  level->GetExtraObjects().clear();
}

TEST_F(LevelShotQueriesTest, TheViewerStandsAtTheChaseCamerasEye) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  g_FrameTime = 1.0f / 60;
  level->Update();
  PVector3 eye;
  ASSERT_TRUE(level->GetViewPosition(&eye));
  EXPECT_EQ(eye, level->GetCameraObject()->GetViewCamera()->GetEye());
}

}  // namespace
