// The race trace's hashes of a level: each thing that moves, of every
// family, shows in its family's hash and in no other; the same race played
// again in the same process, with its objects at other addresses, hashes
// alike line for line.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "ai/AI_Enemy.h"
#include "level/PRaceTrace.h"
#include "level/PVehicleFactory.h"
#include "platform/Random.h"
#include "support/BuildPaths.h"
#include "vehicles/PVehicle.h"
#include "weapons/PLightningShot.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

using namespace levelfixture;

namespace {

// Each enumerator indexes one family's hash; kFamilies is the count, used for the array size and
// the loops over families.
enum Family { kCars, kProps, kEnemies, kShots, kPickUps, kPlayer, kFamilies };
// Kept in the enum's order so a failure names the family whose hash changed or stayed.
const std::array<const char*, kFamilies> kFamilyNames = {"cars",  "props",   "enemies",
                                                         "shots", "pickups", "player"};

// Lays the race state's six hashes out in the Family order so two states can be compared family by
// family.
std::array<uint64_t, kFamilies> Families(const CPRaceState& state) {
  return {state.cars, state.props, state.enemies, state.shots, state.pickups, state.player};
}

class RaceTraceTest : public LevelTestBase {
 protected:
  void SetUp() override {
    LevelTestBase::SetUp();
    g_Settings.weight_div = 1;
    const std::filesystem::path game = std::filesystem::path(BuiltGameDir()) / "Data";
    CopyDemoCar(BuiltGameDir());
    for (const char* file : {"weapons.dat", "catalogue.txt", "player.dat"}) {
      std::filesystem::copy_file(game / file, std::string("data/") + file);
    }
    // A rocket, the debris of its blast, a contact mine.
    for (const char* mesh : {"rocket.rdf", "rocket.p3d", "barrel_piece.rdf", "barrel_piece.p3d",
                             "crate_piece.rdf", "crate_piece.p3d", "contact.rdf", "contact.p3d"}) {
      std::filesystem::copy_file(game / "Meshes" / mesh, std::string("data/meshes/") + mesh);
    }
    m_gameData.LoadCatalogues();
    m_gameData.LoadPlayer();
    ASSERT_TRUE(m_weapons.Start()) << m_log.Text();
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    m_weapons.ClearShots();
    LevelTestBase::TearDown();
    CPLevel::SetPlayerFactory(nullptr);
  }

  // The player's car at the origin facing +x, a crate ahead (streamed into
  // the physics world), one far behind (left out of it), a nitro pick-up,
  // and an enemy standing ahead; started, the props streamed.
  CPLevel* StartRange() {
    // The player record sits 1 up in z; only its last two rotation components are set before the
    // level is built from the file.
    auto player = Record("player1", 0, 0, 1);
    player.rotation[2] = 0.70710677f;
    player.rotation[3] = 0.70710677f;
    levelgen::LevelFile file;
    file.objects = {player, Record("crate1", 12, 0, 0), Record("crate2", -500, 0, 0),
                    Record("bonus2", 20, 5, 0)};
    CPLevel* level = LoadLevel("range", file);
    level->Start();
    // Streams the props: the crate at x 12 lands among the active objects and the one at -500
    // among the passive ones, which the first test counts.
    level->UpdateObstacles(1);
    // The enemy is a tree model at x 30 given an AI enemy; if the model cannot be added, no enemy
    // is made and the extra-object count check fails.
    CPGameObject* model = level->AddExtraModel("tree.rdf", PVector3(30, 0, 0));
    if (model) {
      model->SetEnemy(new AI_Enemy(model, AI_EnemySetup()));
    }
    return level;
  }

  // A frame of 1/60 s in the kernel's order: the shots, the physics world,
  // the level's step.
  void Frame(CPLevel* level) {
    // Shots before physics before the level, so a frame here steps things as the game does.
    g_FrameTime = 1.0f / 60;
    m_clock.AdvanceMilliseconds(17);
    ++g_FrameCount;
    m_weapons.Update();
    m_physics.Update();
    level->Update();
  }

  // Builds a lightning shot from a parsed parameter list, launches it, and hands it to the weapons
  // system; the returned pointer lets a test step it by hand.
  CPLightningShot* StartLightning(const PVector3& from, const PVector3& direction) {
    auto* crack = new CPLightningShot("crack");
    const std::vector<std::string> list = {"enemy",          "10",  "1.5",    "1.5", "razlom.dds",
                                           "light_nofog.fx", "103", "sparks", "none"};
    CPShotParamReader params(list);
    EXPECT_TRUE(crack->SetParams(params));
    crack->Launch(from, direction, 10, {}, 0);
    m_weapons.KeepLightning(crack);
    return crack;
  }

  void SetBodyVelocity(const CPGameObject* object, const PVector3& velocity) {
    // A null object, or one without a rigid body, fails with its name; the assertion ends only
    // this helper, and the caller goes on.
    const CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
    ASSERT_TRUE(data && data->GetRigidBody()) << (object ? object->GetName() : "none");
    m_physics.GetSimulator()->SetVelocity(data->GetRigidBody(), velocity);
  }

  CPGameData m_gameData;
  CPWeaponsSystem m_weapons;
  CPVehiclePlayerFactory m_factory;
};

// The newest live shot.
CPShot* Newest(const CPWeaponsSystem& weapons) {
  // The last of the live shots is the one created most recently, so a change can act on the shot
  // thrown just before it.
  return weapons.GetLiveShots().empty() ? nullptr : weapons.GetLiveShots().back().Get();
}

TEST_F(RaceTraceTest, EachThingThatMovesShowsInItsFamilysHashAlone) {
  CPLevel* level = StartRange();
  auto* car = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(level->GetActiveObjects().size(), 1u);
  ASSERT_EQ(level->GetPassiveObjects().size(), 1u);
  ASSERT_EQ(level->GetBonuses().size(), 1u);
  ASSERT_EQ(level->GetExtraObjects().size(), 1u);
  CPGameObject* enemy = level->GetExtraObjects()[0].Get();
  CPGameObject* crate = level->GetActiveObjects().front().Get();
  CPGameObject* farCrate = level->GetPassiveObjects().front().Get();
  // Set by the "crack starts" change and used by "the crack grows", so those two must stay in that
  // order.
  CPLightningShot* crack = nullptr;

  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<Family> families;
  };
  // Run in order, each on what the earlier ones left: "the piece tumbles" and "the mine rolls" act
  // on the shot made in the step before them.
  const std::vector<Change> changes = {
      {"the player's car speeds up", [&] { SetBodyVelocity(car, PVector3(1, 0, 0)); }, {kCars}},
      {"the player's car is damaged", [&] { car->armour -= 5; }, {kCars, kPlayer}},
      {"the money", [&] { m_gameData.SetMoney(m_gameData.GetMoney() + 10); }, {kPlayer}},
      {"a prop in the world is pushed",
       [&] { SetBodyVelocity(crate, PVector3(0, 2, 0)); },
       {kProps}},
      {"a prop out of it is moved", [&] { farCrate->SetPosition(PVector3(-501, 0, 0)); }, {kProps}},
      {"an enemy steps", [&] { enemy->SetPosition(PVector3(31, 0, 0)); }, {kEnemies}},
      {"an enemy is hurt",
       [&] { enemy->Damage(PVector3(), PVector3(1, 0, 0), 10, true, false); },
       {kEnemies}},
      {"a rocket is launched",
       [&] { m_weapons.CreateShot("rocket1", PVector3(0, 0, 3), PVector3(1, 0, 0), -1, {}, 0); },
       {kShots}},
      {"a piece of debris is thrown",
       [&] { m_weapons.CreateShot("gib_sheet", PVector3(5, 5, 3), PVector3(0, 0, 1), -1, {}, 0); },
       {kShots}},
      {"the piece tumbles",
       [&] { SetBodyVelocity(Newest(m_weapons), PVector3(0, 0, -3)); },
       {kShots}},
      {"a mine is dropped",
       [&] { m_weapons.CreateShot("contact", PVector3(-5, 0, 1), PVector3(0, 0, 0), -1, {}, 0); },
       {kShots}},
      {"the mine rolls", [&] { SetBodyVelocity(Newest(m_weapons), PVector3(0, 1, 0)); }, {kShots}},
      {"a lightning crack starts",
       [&] { crack = StartLightning(PVector3(0, 10, 1), PVector3(1, 0, 0)); },
       {kShots}},
      {"the crack grows",
       [&] {
         CPGameObject* hit = nullptr;
         g_FrameTime = 1.0f / 60;
         // One step of 1/60 s grows the crack once, which must show in the shots hash alone.
         EXPECT_EQ(crack->Step(&hit), 1);
       },
       {kShots}},
      {"the nitro pick-up is taken",
       [&] { level->GetBonuses()[0]->SetVisible(false); },
       {kPickUps}},
      {"a contact pick-up is listed",
       [&] {
         // Lists the crate with a count of 2; cleared after the loop so the entry does not outlive
         // the test.
         m_gameData.bonusList.push_back({crate, 2});
       },
       {kPickUps}},
  };
  for (const Change& change : changes) {
    // Hashes are taken just before and just after each change, so earlier changes do not count.
    const std::array<uint64_t, kFamilies> before = Families(CPRaceTrace::HashLevel(*level));
    change.make();
    const std::array<uint64_t, kFamilies> after = Families(CPRaceTrace::HashLevel(*level));
    for (int family = 0; family < kFamilies; ++family) {
      // A family must change exactly when the change names it: damaging the car moves both the
      // cars and the player hashes, and no other.
      const bool expected = std::find(change.families.begin(), change.families.end(),
                                      Family(family)) != change.families.end();
      EXPECT_EQ(before[family] != after[family], expected)
          << change.what << ": " << kFamilyNames[family];
    }
  }
  m_gameData.bonusList.clear();
}

TEST_F(RaceTraceTest, TheSameRaceAtOtherAddressesHashesAlike) {
  // Two seconds of a fight: a rocket, debris, a mine and a crack, the
  // player's car driving and the crate pushed; the state after every frame.
  const auto play = [&] {
    // The level seeds the game's generator from the clock.
    m_clock.SetMilliseconds(0);
    CPLevel* level = StartRange();
    auto* car = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
    std::vector<uint64_t> states;
    // No car means an empty result, which the size check below then fails.
    if (!car) {
      return states;
    }
    car->SetDriveInput(1, 0.3f);
    SetBodyVelocity(level->GetActiveObjects().front().Get(), PVector3(0, 2, 0));
    m_weapons.CreateShot("rocket1", PVector3(0, 0, 3), PVector3(1, 0, 0), -1, {}, 0);
    m_weapons.CreateShot("gib_sheet", PVector3(5, 5, 3), PVector3(1, 0, 4), -1, {}, 0);
    m_weapons.CreateShot("contact", PVector3(-5, 0, 1), PVector3(0, 1, 1), -1, {}, 0);
    StartLightning(PVector3(0, 10, 1), PVector3(1, 0, 0));
    // 120 frames of 1/60 s make the two seconds, one combined hash per frame.
    for (int frame = 0; frame < 120; ++frame) {
      Frame(level);
      states.push_back(CPRaceTrace::HashLevel(*level).Combined());
    }
    // Shots, level, deferred deletes and physics world all go, so the second play starts from
    // nothing left by the first.
    m_weapons.ClearShots();
    CPLevel::Destroy();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    return states;
  };
  const std::vector<uint64_t> first = play();
  ASSERT_EQ(first.size(), 120u);
  // If nothing changed over the race, equal hashes between the two plays would prove nothing.
  EXPECT_NE(first.front(), first.back());
  // Odd sizes between what the second race allocates, held through it.
  std::vector<std::unique_ptr<char[]>> ballast;
  // Sizes run 1, 3, 5 … 193 and repeat every 97 blocks (i = 97 gives 1 again), so the second
  // race's objects are placed elsewhere in memory.
  for (size_t i = 0; i < 3000; ++i) {
    ballast.push_back(std::make_unique<char[]>(2 * (i % 97) + 1));
  }
  const std::vector<uint64_t> second = play();
  ASSERT_EQ(second.size(), first.size());
  // Stops at the first frame that differs and names it.
  for (size_t frame = 0; frame < first.size(); ++frame) {
    ASSERT_EQ(second[frame], first[frame]) << "frame " << frame;
  }
}

}  // namespace
