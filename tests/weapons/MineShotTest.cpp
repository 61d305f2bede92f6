// Mines: their catalogue record, the body they are thrown with, the trigger
// that only an animated enemy sets off, their lifetime with and without the
// timer, and the refusal of a mine the catalogue does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShotScene.h"
#include "vehicles/PPhysics.h"
#include "weapons/PMineShot.h"
#include "weapons/PSimpleShot.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

namespace {

// A controller that does nothing: its presence marks an animated enemy.
class StillEnemy : public CPEnemyLink {
 public:
  // Every override is empty or returns a fixed value, so the enemy never moves or reacts by
  // itself; a zombie changes place only where a test moves it.
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "StillEnemy"; }
  void OnAnimationStopped() override {}
  void Think() override {}
  void Damage(const PVector3&, const PVector3&, float, bool, bool) override {}
  void SetBurstsIntoGibs(bool) override {}
};

// The contact mine's seventh number, its trigger radius, is 3.
const char kCatalogue[] =
    "[mines]\n"
    "contact;mine_basic;200;5;3;30;0;20;3;0;mine_basic_info;1\n"
    "clock;mine_timer;300;5;3;30;0;20;3;0;mine_timer_info;1\n";

// Two mines, with lifetimes 10 and 2, that both name "boom" as their explosion (the second with
// the timer), and the simple shot "boom" itself.
std::string MineLines() {
  return "contact mine boom;10;contact;none\n"
         "clock mine boom;2;timer;none\n"
         "boom simple boom.rdf;player;0;0;;none\n";
}

class MineShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size leaves out the array's closing null, so the reader gets only the text's characters.
    ASSERT_TRUE(data.ReadCatalogues(kCatalogue, sizeof(kCatalogue) - 1, "catalogue"));
  }

  // Returns the newest live shot as a mine, or null if it is some other shot; this expects
  // CreateShot to have put a live shot at the end of the list.
  CPMineShot* Drop(const std::string& name, const PVector3& at,
                   const PVector3& throwing = PVector3(), float value = -1) {
    scene.weapons.CreateShot(name, at, throwing, value, {}, 0);
    return dynamic_cast<CPMineShot*>(scene.weapons.GetLiveShots().back().Get());
  }
  // The live simple shot named "boom", or null while none is live.
  const CPSimpleShot* Boom() const { return LiveShotNamed<CPSimpleShot>(scene, "boom"); }

  CPGameData data;
  ShotScene scene;
};

}  // namespace

TEST_F(MineShotTest, OnlyAnAnimatedEnemyWithinTheRadiusSetsItOff) {
  scene.Load(MineLines());
  // The value it is thrown with is not its explosion's.
  CPMineShot* mine = Drop("contact", {5, 0, 0}, {}, 50);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetRecord().textKey, "mine_basic");
  // The radius of 3 comes from the catalogue record, not from the weapon line.
  EXPECT_FLOAT_EQ(mine->GetTriggerRadius(), 3);
  // The player's car and a prop sit on it: nothing.
  scene.level.player = scene.Box("car", {5, 0, 0}, {1, 2, 1}, false);
  scene.Box("crate", {6, 0, 0}, {0.5f, 0.5f, 0.5f});
  CPGameObject* zombie = scene.Box("zombie", {10, 0, 0}, {0.5f, 0.5f, 1});
  zombie->SetEnemy(new StillEnemy);
  scene.Frame(0.1f);
  EXPECT_TRUE(IsLive(scene, mine));
  EXPECT_EQ(Boom(), nullptr);
  // The enemy walks within 3 units of it.
  zombie->SetPosition({7.8f, 0, 0});
  zombie->UpdateTransform();
  scene.Frame(0.1f);
  EXPECT_FALSE(IsLive(scene, mine));
  ASSERT_NE(Boom(), nullptr);
  ExpectNear(Boom()->GetPosition(), {5, 0, 0});
  ExpectNear(Boom()->GetLaunchDirection(), {0, 0, 5});
  // The 50 the mine was thrown with does not reach the explosion, which gets -1.
  EXPECT_FLOAT_EQ(Boom()->GetValue(), -1);
}

TEST_F(MineShotTest, ItsLifetimeEndsItSilentlyUnlessItIsATimerMine) {
  struct Case {
    const char* name;
    float lifetime;
    bool explodes;
  };
  for (const Case& c : {Case{"contact", 10, false}, Case{"clock", 2, true}}) {
    SCOPED_TRACE(c.name);
    ShotScene local;
    local.Load(MineLines());
    local.weapons.CreateShot(c.name, {1, 2, 0}, {}, -1, {}, 0);
    CPShot* mine = local.weapons.GetLiveShots().back().Get();
    // 40 frames for the contact mine and 8 for the clock: the mine must be live after all but the
    // last frame and gone after the last.
    const int frames = int(c.lifetime / 0.25f);
    for (int i = 0; i < frames - 1; ++i) {
      local.Frame(0.25f);
    }
    EXPECT_TRUE(IsLive(local, mine));
    local.Frame(0.25f);
    EXPECT_FALSE(IsLive(local, mine));
    const CPSimpleShot* boom = LiveShotNamed<CPSimpleShot>(local, "boom");
    EXPECT_EQ(boom != nullptr, c.explodes);
    if (boom) {
      ExpectNear(boom->GetPosition(), {1, 2, 0});
      ExpectNear(boom->GetLaunchDirection(), {0, 0, 1});
    }
  }
}

TEST_F(MineShotTest, ARecalledTimerMineGoesToItsPoolWithoutGoingOff) {
  scene.Load(MineLines());
  CPMineShot* mine = Drop("clock", {1, 2, 0});
  ASSERT_NE(mine, nullptr);
  scene.Frame(0.25f);
  // Recalling empties the live list without making the clock mine explode.
  scene.weapons.RecallShots();
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  // The recalled mine is back at the end of its pool, so the next Drop takes the same object.
  EXPECT_EQ(scene.weapons.FindPool("clock")->back().Get(), mine);
  // Dropped again, it counts its lifetime afresh.
  EXPECT_EQ(Drop("clock", {3, 0, 0}), mine);
  EXPECT_FLOAT_EQ(mine->GetAge(), 0);
  scene.Frame(0.25f);
  // A single 0.25 s frame is far short of the clock's 2 s lifetime, so nothing explodes.
  EXPECT_EQ(Boom(), nullptr);
}

TEST_F(MineShotTest, AMineTheCatalogueDoesNotKnowIsRefusedWithItsReason) {
  // The load logs the refusal and makes no pool for "ghost", so the creation below finds nothing
  // to launch.
  scene.Load("ghost mine boom;10;contact;none\nboom simple boom.rdf;player;0;0;;none\n");
  EXPECT_NE(scene.log.Text().find("no mine \"ghost\" in the catalogue"), std::string::npos);
  scene.weapons.CreateShot("ghost", {}, {}, -1, {}, 0);
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
}

TEST_F(MineShotTest, ItIsThrownAsABodyThatFollowsThePhysicsAndLeavesTheWorldWhenItEnds) {
  scene.Load(MineLines());
  CPPhysics physics;
  // The simulator factory must be set before Init, which builds the simulator from it.
  physics.SetSimulatorFactory(
      [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, 0)); });
  physics.Init();
  // The prototype's body description goes to every mine made from it.
  CPShot* prototype = scene.weapons.FindPool("contact")->front().Get();
  auto* shape = new CPPhysicData(prototype);
  shape->SetBox(0.5f, 0.2f, 0.5f, 2);
  shape->AddBox({}, {}, 0.5f, 0.2f, 0.5f, 2);
  // The box and its 2 kg mass are set on the prototype, so the mine copied from it gets a rigid
  // body when it is dropped.
  prototype->SetPhysicData(shape);

  CPMineShot* mine = Drop("contact", {0, 0, 1}, {0, 4, 0});
  CPPhysicData* data = mine->GetPhysicData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->GetRigidBody());
  EXPECT_TRUE(physics.IsRegistered(mine));
  // 4 along y on 2 kg.
  EXPECT_NEAR(physics.GetSimulator()->GetVelocity(data->GetRigidBody()).y, 2, 0.05f);
  g_FrameTime = 0.05f;
  for (int i = 0; i < 15; ++i) {
    // 15 steps of 0.05 s give 0.75 s of simulation, enough for the thrown body to carry the mine
    // off y = 0.
    physics.Update();
  }
  EXPECT_GT(mine->GetPosition().y, 0.01f);

  // A zombie placed on the mine's current position is within the trigger radius and sets it off.
  CPGameObject* zombie = scene.Box("zombie", mine->GetPosition(), {0.5f, 0.5f, 1});
  zombie->SetEnemy(new StillEnemy);
  scene.Frame(0.1f);
  EXPECT_FALSE(IsLive(scene, mine));
  // When the mine ends, its body is removed and the physics no longer lists it.
  EXPECT_FALSE(data->HasBody());
  EXPECT_FALSE(physics.IsRegistered(mine));
  physics.Shutdown();
}
