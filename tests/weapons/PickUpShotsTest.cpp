// The pick-up, the pulse and the splash: collection by horizontal reach, each
// pick-up kind's effect, the slow motion eased in and out by real time and
// undone when the level ends early, the vanishing, the pulse's damage by
// depth (once per object) and its light, and the splash's one update.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ShotScene.h"
#include "Sound/NSound.h"
#include "engine/PEventCounts.h"
#include "support/AnimatedTestObject.h"
#include "weapons/PBonusShot.h"
#include "weapons/PEmpShot.h"
#include "weapons/PSplashShot.h"
#include "world/PGameData.h"

namespace {

// Each pick-up lies 10 s; its effects are tracers that barely move.
std::string Lines() {
  std::string lines = "spark trasser player;0.001;0;0.1;t.tga;a.fx;25;none;0;none\n";
  for (const char* kind : {"time", "money", "armor", "super"}) {
    lines += std::string("bonus_") + kind + " bonus box;spark;spark;spark;10;" + kind + ";none\n";
  }
  return lines + "pulse emp emp;2;0.5,0.5,1;5;1.5;none\n" + "oil oil oil1;oil2;3;0.5;1;40;none\n";
}

class PickUpShotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_scene.Load(Lines());
    m_player = m_scene.Box("PLAYER", {50, 0, 0}, {1, 1, 1}, false);
    m_scene.level.player = m_player;
  }
  void TearDown() override {
    g_TimeScale = 1.0f;
    CNSound::SetGlobalRateFactor(1.0f);
  }

  CPBonusShot* Drop(const std::string& kind, const PVector3& at = {}) {
    m_scene.weapons.CreateShot("bonus_" + kind, at, {0, 0, 1}, -1, {}, 0);
    for (const auto& shot : m_scene.weapons.GetLiveShots()) {
      if (auto* bonus = dynamic_cast<CPBonusShot*>(shot.Get())) {
        return bonus;
      }
    }
    return nullptr;
  }
  int Sparks() const {
    int count = 0;
    for (const auto& shot : m_scene.weapons.GetLiveShots()) {
      count += shot->GetPrototypeName() == "spark";
    }
    return count;
  }
  bool Live(const CPShot* shot) const {
    for (const auto& live : m_scene.weapons.GetLiveShots()) {
      if (live.Get() == shot) {
        return true;
      }
    }
    return false;
  }
  void DriveTo(const PVector3& at) {
    m_player->SetPosition(at);
    m_player->UpdateTransform();
  }

  ShotScene m_scene;
  CPGameObject* m_player = nullptr;
  CPGameData m_data;
};

TEST_F(PickUpShotsTest, ItIsCollectedWithinTwoUnitsWhateverTheHeight) {
  CPBonusShot* bonus = Drop("money");
  ASSERT_NE(bonus, nullptr);
  EXPECT_EQ(Sparks(), 1) << "the appear effect";
  // Exactly 2 units away: not yet.
  DriveTo({2, 0, 0});
  m_scene.Frame();
  EXPECT_TRUE(bonus->IsAvailable());
  DriveTo({1.9f, 0, 30});
  m_scene.Frame();
  EXPECT_FALSE(bonus->IsAvailable());
  EXPECT_FALSE(bonus->IsVisible());
  EXPECT_EQ(Sparks(), 2) << "the pick-up effect";
}

TEST_F(PickUpShotsTest, EachKindActsOnceCollected) {
  m_data.SetMoney(10);
  CPCarSetup setup = m_data.GetWorkingCarSetup();
  setup.superWeaponCount = 2;
  m_data.SetCarSetup(setup);
  m_data.CommitCarSetup();
  DriveTo({});
  // Each tells the panel: the new money, or to show the armour and charges
  // again (also when the charges were full).
  const struct {
    const char* kind;
    const char* told;
  } kinds[] = {{"money", "change_money(110.00)"},
               {"armor", "update_game_interface()"},
               {"super", "update_game_interface()"},
               {"super", "update_game_interface()"}};
  m_scene.TakeCommands("gamemenu");
  CPEventCounts::Start("counts.txt");
  for (const auto& k : kinds) {
    CPBonusShot* bonus = Drop(k.kind);
    m_scene.Frame();
    m_scene.Frame();
    EXPECT_FALSE(Live(bonus)) << k.kind;
    EXPECT_EQ(m_scene.TakeCommands("gamemenu"), std::vector<std::string>{k.told}) << k.kind;
  }
  const std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
  CPEventCounts::Finish();
  EXPECT_FLOAT_EQ(m_data.GetMoney(), 110);
  EXPECT_FLOAT_EQ(m_scene.level.armourAdded, 50);
  EXPECT_EQ(m_data.GetWorkingCarSetup().superWeaponCount, 3) << "three charges at most";
  // Struck where it gave something: the charge past the third is none.
  EXPECT_EQ(counts.at("launched.bonus"), 4);
  EXPECT_EQ(counts.at("struck.bonus"), 3);
}

TEST_F(PickUpShotsTest, LeftLyingItVanishesAfterItsLifetime) {
  CPBonusShot* bonus = Drop("money");
  for (int i = 0; i < 9; ++i) {
    m_scene.Frame(1);
  }
  EXPECT_TRUE(Live(bonus));
  m_scene.Frame(1);
  EXPECT_FALSE(Live(bonus));
  EXPECT_EQ(Sparks(), 2) << "appear and vanish";
}

TEST_F(PickUpShotsTest, SlowMotionEasesToHalfSpeedHoldsAndComesBackToExactlyOne) {
  CPBonusShot* bonus = Drop("time");
  DriveTo({});
  m_scene.Frame(0.1f);
  // The car stops; the frame time the timer gives carries the time scale.
  float realSeconds = 0;
  int frames = 0;
  while (Live(bonus) && frames < 10000) {
    m_scene.Frame(0.1f * g_TimeScale);
    realSeconds += 0.1f;
    ++frames;
    if (realSeconds > 3 && realSeconds < 17) {
      EXPECT_FLOAT_EQ(g_TimeScale, 0.5f);
      EXPECT_FLOAT_EQ(g_soundRate, 0.5f);
    }
  }
  EXPECT_FALSE(Live(bonus));
  EXPECT_NEAR(realSeconds, 20, 0.15f);
  EXPECT_EQ(g_TimeScale, 1.0f);
  EXPECT_EQ(g_soundRate, 1.0f);
}

TEST_F(PickUpShotsTest, SlowMotionCutShortByTheLevelEndingGivesNormalSpeedBack) {
  Drop("time");
  DriveTo({});
  for (int i = 0; i < 40; ++i) {
    m_scene.Frame(0.1f * g_TimeScale);
  }
  ASSERT_FLOAT_EQ(g_TimeScale, 0.5f);
  m_scene.weapons.ClearShots();
  FlushDeferredDeletes();
  EXPECT_EQ(g_TimeScale, 1.0f);
  EXPECT_EQ(g_soundRate, 1.0f);
}

// The pause screen stops the game's time (a scale of 0): the slow motion
// neither sets its own scale then nor ages, and goes on where it was once
// the time runs again.
TEST_F(PickUpShotsTest, SlowMotionWaitsWhileTheTimeStandsStill) {
  CPBonusShot* bonus = Drop("time");
  DriveTo({});
  m_scene.Frame(0.1f);
  float realSeconds = 0;
  for (; realSeconds < 5; realSeconds += 0.1f) {
    m_scene.Frame(0.1f * g_TimeScale);
  }
  ASSERT_FLOAT_EQ(g_TimeScale, 0.5f);
  g_TimeScale = 0;
  for (int frame = 0; frame < 300; ++frame) {
    m_scene.Frame(0.1f * g_TimeScale);
    ASSERT_EQ(g_TimeScale, 0.0f) << "frame " << frame;
  }
  g_TimeScale = 1;
  int frames = 0;
  while (Live(bonus) && frames++ < 10000) {
    m_scene.Frame(0.1f * g_TimeScale);
    realSeconds += 0.1f;
    if (realSeconds < 17) {
      ASSERT_FLOAT_EQ(g_TimeScale, 0.5f) << realSeconds;
    }
  }
  // 20 s of slow motion in all, the pause not counted (the first frame after
  // it ran at the scale the pause set back).
  EXPECT_NEAR(realSeconds, 20, 0.35f);
  EXPECT_EQ(g_TimeScale, 1.0f);
}

TEST_F(PickUpShotsTest, AnUnknownKindOrAMissingLifetimeIsRefused) {
  ShotScene scene;
  scene.Load("b1 bonus box;;;;10;speed;none\nb2 bonus box;;;;;time;none\n");
  EXPECT_EQ(scene.weapons.FindPool("b1"), nullptr);
  EXPECT_EQ(scene.weapons.FindPool("b2"), nullptr);
  EXPECT_TRUE(scene.log.Contains("\"speed\" is none of"));
}

TEST_F(PickUpShotsTest, ThePulseDamagesByDepthOnceAndLightsForItsDuration) {
  // Radius 5, strength 2: depth 3 gives 6; the rim 0; beyond it nothing.
  m_scene.Box("crate", {0, 2, 0}, {0.5f, 0.5f, 0.5f});
  m_scene.Box("crate", {5, 0, 0}, {0.1f, 0.1f, 0.1f});
  m_scene.Box("crate", {0, 0, 9}, {0.5f, 0.5f, 0.5f});
  // The fake level names the near crate twice.
  m_scene.level.scenery.push_back(m_scene.level.scenery.front());
  m_scene.weapons.CreateShot("pulse", {}, {0, 0, 2}, -1, {}, 0);
  auto* pulse = OnlyLiveShot<CPEmpShot>(m_scene.weapons);
  ASSERT_NE(pulse, nullptr);
  std::vector<std::string> commands = m_scene.TakeCommands();
  std::sort(commands.begin(), commands.end());
  EXPECT_EQ(commands, (std::vector<std::string>{"damage(0.00)", "damage(6.00)"}));
  EXPECT_FLOAT_EQ(pulse->GetLight().range, 150);
  EXPECT_FLOAT_EQ(pulse->GetLight().position.z, 1);
  EXPECT_FLOAT_EQ(pulse->GetLight().diffuse.b, 20);
  // Lit for 1.5 s of game time.
  for (int i = 0; i < 3; ++i) {
    m_scene.Frame(0.5f);
  }
  EXPECT_NE(OnlyLiveShot<CPEmpShot>(m_scene.weapons), nullptr);
  m_scene.Frame(0.5f);
  EXPECT_TRUE(m_scene.weapons.GetLiveShots().empty());
}

TEST_F(PickUpShotsTest, ThePulseDamagesWhatItReachesInTheOrderTheObjectsWereMade) {
  // The first made lies nearer (6 of damage), the second farther (2), and
  // behind the first in memory.
  BoxesAgainstTheirSerials boxes(m_scene, {0, 2, 0}, {0, 4, 0}, {0.5f, 0.5f, 0.5f});
  m_scene.weapons.CreateShot("pulse", {}, {0, 0, 2}, -1, {}, 0);
  EXPECT_EQ(m_scene.TakeCommands(), (std::vector<std::string>{"damage(6.00)", "damage(2.00)"}));
}

TEST_F(PickUpShotsTest, ThePulsePlaysItsModelsExpAnimationOnceAndAgainAtEachLaunch) {
  // The pulse's model: an animated mesh with an idle and an "exp" play of
  // four frames of an eighth of a second.
  CPAnimationManager animations;
  auto* animated = new CPAnimatedObject(nullptr);
  AddTestPlays(*animated, animations, {"idle", "exp"}, 125, "pulse");
  CPShot* prototype = m_scene.weapons.FindPool("pulse")->front().Get();
  animated->SetOwner(prototype);
  prototype->SetRenderObject(RENDERKIND_ANIMATED, animated);
  g_GameTime = 10;
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    m_scene.weapons.CreateShot("pulse", {}, {0, 0, 1}, -1, {}, 0);
    auto* pulse = OnlyLiveShot<CPEmpShot>(m_scene.weapons);
    ASSERT_NE(pulse, nullptr);
    const auto* played = dynamic_cast<const CPAnimatedObject*>(pulse->GetRenderObject());
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->GetCurrentName(), "exp");
    EXPECT_FLOAT_EQ(played->GetSpeed(), 1.5f);
    EXPECT_FALSE(played->IsStopped());
    // One pass of its 0.5 s at one and a half times the speed, then it stops.
    g_GameTime += 0.4;
    animations.Update();
    EXPECT_TRUE(played->IsStopped());
    while (!m_scene.weapons.GetLiveShots().empty()) {
      m_scene.Frame(0.5f);
    }
  }
  g_GameTime = 0;
}

TEST_F(PickUpShotsTest, ASplashIsDoneAtItsFirstUpdate) {
  m_scene.weapons.CreateShot("oil", {}, {1, 0, 0}, -1, {}, 0);
  ASSERT_NE(OnlyLiveShot<CPSplashShot>(m_scene.weapons), nullptr);
  m_scene.Frame();
  EXPECT_TRUE(m_scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(m_scene.weapons.FindPool("oil")->size(), 2u);
}

}  // namespace
