// The demo's weapons as the game puts them together: the demo car's model
// with its weapon parts, the demo catalogue, starting setup and weapons file,
// the level's ray tests and the player factory. The player's car takes its
// machine gun, fires it down the track over the demo's road and hills and
// hits a crate ahead, which jolts and is told of the damage; its rocket
// launcher's rockets strike and throw debris about.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "engine/script/PScriptManager.h"
#include "level/PVehicleFactory.h"
#include "support/BuildPaths.h"
#include "vehicles/PVehicle.h"
#include "weapons/PGibShot.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

using namespace levelfixture;

namespace {

class DemoWeaponsTest : public LevelTestBase {
 protected:
  void SetUp() override {
    LevelTestBase::SetUp();
    g_Settings.weight_div = 1;
    const std::filesystem::path game = std::filesystem::path(BuiltGameDir()) / "Data";
    const auto copy = [&game](const std::string& from, const std::string& to) {
      std::filesystem::copy_file(game / from, to,
                                 std::filesystem::copy_options::overwrite_existing);
    };
    CopyDemoCar(BuiltGameDir());
    // The demo's road and hills (whole and in chunks): their boxes reach
    // from the ground to the highest hill, so a shot fired above the road
    // must fly on.
    for (const char* mesh : {"road.rdf", "road1.msh", "hills.rdf", "hills1.msh", "hills1_ia.rdf",
                             "hills1_ia.msh", "hills1_ib.rdf", "hills1_ib.msh"}) {
      copy(std::string("Meshes/") + mesh, std::string("data/meshes/") + mesh);
    }
    copy("weapons.dat", "data/weapons.dat");
    copy("catalogue.txt", "data/catalogue.txt");
    copy("player.dat", "data/player.dat");
    for (const char* model : {"rocket", "crate_piece", "barrel_piece"}) {
      copy(std::string("Meshes/") + model + ".rdf", std::string("data/meshes/") + model + ".rdf");
      copy(std::string("Meshes/") + model + ".p3d", std::string("data/meshes/") + model + ".p3d");
    }
    // The crates tell their script of every hit, and so does the car's body
    // (its script is "jeep"). A computer car is the demo car too.
    WriteModel("crate.rdf", "mesh = crate.p3d\n[crate]\nscript = target\n");
    std::filesystem::copy_file("data/meshes/car.rdf", "data/meshes/uaz_enemy.rdf",
                               std::filesystem::copy_options::overwrite_existing);
    TempDir::WriteFile("data/scripts/target.lua", "while true do Update() end");
    TempDir::WriteFile("data/scripts/jeep.lua", "while true do Update() end");
    TempDir::WriteFile("data/scripts/list.dat", "target t_level\njeep t_level\n");
    ASSERT_TRUE(m_scripts.LoadList());
    m_target = m_scripts.GetScript("target");
    m_target->Start();
    m_target->Update();
    m_carScript = m_scripts.GetScript("jeep");
    m_carScript->Start();
    m_carScript->Update();
    m_gameData.LoadCatalogues();
    m_gameData.LoadPlayer();
    ASSERT_TRUE(m_weapons.Start()) << m_log.Text();
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    LevelTestBase::TearDown();
    CPLevel::SetPlayerFactory(nullptr);
  }

  // Frames of 1/60 s in the kernel's order: the script's aim, the shots,
  // the physics world, the level's step (which drives the car).
  void Run(CPLevel* level, CPVehicle* car, int frames) {
    g_FrameTime = 1.0f / 60;
    for (int i = 0; i < frames; ++i) {
      m_clock.AdvanceMilliseconds(17);
      ++g_FrameCount;
      level->SetWeaponPos(car->GetPosition() + PVector3(100, 0, 0), nullptr);
      m_weapons.Update();
      m_physics.Update();
      level->Update();
    }
  }

  // The level "range": the player's car at the origin facing +x, then the
  // objects; started, and the car after `frames` frames.
  CPVehicle* StartRange(std::vector<levelgen::ObjectRecord> objects, int frames) {
    return StartRange(std::move(objects), {}, frames);
  }
  CPVehicle* StartRange(std::vector<levelgen::ObjectRecord> objects,
                        std::vector<levelgen::ObjectRecord> after, int frames) {
    auto player = Record("player1", 0, 0, 1);
    player.rotation[2] = 0.70710677f;
    player.rotation[3] = 0.70710677f;
    objects.insert(objects.begin(), player);
    objects.insert(objects.end(), after.begin(), after.end());
    levelgen::LevelFile file;
    file.objects = std::move(objects);
    m_level = LoadLevel("range", file);
    m_level->Start();
    auto* car = dynamic_cast<CPVehicle*>(m_level->GetPlayerObject());
    if (car) {
      Run(m_level, car, frames);
    }
    return car;
  }

  CPLevel* m_level = nullptr;
  CPScriptManager m_scripts;
  CPSmartPtr<CPLuaScript> m_target;
  CPSmartPtr<CPLuaScript> m_carScript;
  CPGameData m_gameData;
  CPWeaponsSystem m_weapons;
  CPVehiclePlayerFactory m_factory;
};

TEST_F(DemoWeaponsTest, TheDemoCarsMachineGunHitsACrateAhead) {
  // The demo's impact sparks are read like every other line.
  EXPECT_FALSE(m_log.Contains("skipped")) << m_log.Text();
  ASSERT_NE(m_weapons.FindPool("sparks"), nullptr);
  EXPECT_NE(m_weapons.FindPool("sparks")->front().Get(), nullptr);
  // The hills whole, and the two chunks of them the track runs between.
  CPVehicle* car =
      StartRange({Record("crate1", 12, 0, 0), Record("road1", 0, 0, 0), Record("hills1", 0, 0, 0),
                  Record("hills1_ia", 50, -100, 0), Record("hills1_ib", 50, 100, 0)},
                 120);
  ASSERT_NE(car, nullptr);

  // The setup's second slot is the machine gun; its four flares are parts of
  // the car model, hidden until it fires.
  car->SelectNextWeapon();
  EXPECT_EQ(car->GetWeapons().GetName(), "mgun");
  ASSERT_NE(car->GetWeapons().GetModel(), nullptr);
  EXPECT_TRUE(car->GetWeapons().GetModel()->IsVisible());
  for (const auto& flare : car->GetWeapons().GetFlares()) {
    ASSERT_NE(flare, nullptr);
    EXPECT_FALSE(flare->IsVisible());
  }
  EXPECT_FALSE(car->GetWeapons().IsEmpty());

  CPGameObject* crate = nullptr;
  for (const auto& object : m_level->GetActiveObjects()) {
    crate = object->GetName() == "crate" ? object.Get() : crate;
  }
  ASSERT_NE(crate, nullptr) << "the crate ahead is streamed in";
  const PVector3 before = crate->GetPosition();
  car->GetWeapons().SetTrigger(true);
  Run(m_level, car, 60);
  // Ten shots a second of the machine gun's load of 400.
  EXPECT_NEAR(car->GetWeapons().GetLoad(1), 1 - 10 * 0.0025f, 2 * 0.0025f);
  int hits = 0;
  while (m_target->NextCommand()) {
    hits += m_target->GetCurrentCommand()->command == "damage" ? 1 : 0;
  }
  EXPECT_GT(hits, 3);
  EXPECT_GT(crate->GetPosition().x, before.x + 0.05f) << "the crate jolts along the shots";
}

TEST_F(DemoWeaponsTest, TheDemoCarsRocketsStrikeAndThrowDebris) {
  CPVehicle* car = StartRange({Record("road1", 0, 0, 0), Record("hills1", 0, 0, 0)}, 60);
  ASSERT_NE(car, nullptr);
  // The setup's third slot is the rocket launcher on the roof.
  car->SelectNextWeapon();
  car->SelectNextWeapon();
  EXPECT_EQ(car->GetWeapons().GetName(), "rlauncher");
  ASSERT_NE(car->GetWeapons().GetModel(), nullptr);
  EXPECT_TRUE(car->GetWeapons().GetModel()->IsVisible());

  // Each name seen live, and the most debris pieces on bodies at once.
  std::set<std::string> seen;
  size_t thrown = 0;
  car->GetWeapons().SetTrigger(true);
  for (int frame = 0; frame < 240; ++frame) {
    Run(m_level, car, 1);
    size_t pieces = 0;
    for (const auto& shot : m_weapons.GetLiveShots()) {
      seen.insert(shot->GetPrototypeName());
      if (auto* piece = dynamic_cast<CPDebrisShot*>(shot.Get())) {
        pieces += piece->GetPhysicData() && piece->GetPhysicData()->HasBody() ? 1 : 0;
      }
    }
    thrown = std::max(thrown, pieces);
  }
  EXPECT_TRUE(seen.count("rocket1")) << "rockets fly";
  EXPECT_TRUE(seen.count("rocket_hit")) << "and strike";
  EXPECT_GE(thrown, 2u) << "their explosions throw planks";
}

TEST_F(DemoWeaponsTest, AComputerCarWithItsTriggerHeldFiresAtThePlayersCar) {
  // The computer car 20 m behind the player's, both facing +x: only a held
  // trigger makes it aim and fire, and its tracers reach the player's car.
  const struct { bool held; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held ? "held" : "released");
    auto opponent = Record("enemy_uaz2", -20, 0, 0);
    opponent.rotation[2] = 0.70710677f;
    opponent.rotation[3] = 0.70710677f;
    CPVehicle* player =
        StartRange({Record("road1", 0, 0, 0), Record("hills1", 0, 0, 0)}, {opponent}, 60);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(m_level->GetCars().size(), 1u);
    auto* car = dynamic_cast<CPVehicle*>(m_level->GetCars()[0].Get());
    ASSERT_NE(car, nullptr);
    car->SelectNextWeapon();
    ASSERT_EQ(car->GetWeapons().GetName(), "mgun");
    ASSERT_NE(car->GetWeapons().GetModel(), nullptr);
    while (m_carScript->NextCommand()) {
    }
    car->GetWeapons().SetTrigger(c.held);

    bool enemyTracers = false;
    bool playerTracers = false;
    for (int frame = 0; frame < 60; ++frame) {
      Run(m_level, player, 1);
      for (const auto& shot : m_weapons.GetLiveShots()) {
        enemyTracers = enemyTracers || shot->GetPrototypeName() == "trasser21";
        playerTracers = playerTracers || shot->GetPrototypeName() == "trasser11";
      }
    }
    int hits = 0;
    while (m_carScript->NextCommand()) {
      hits += m_carScript->GetCurrentCommand()->command == "damage" ? 1 : 0;
    }
    EXPECT_FALSE(playerTracers) << "the computer car's tracers are the enemy side's";
    if (c.held) {
      EXPECT_TRUE(enemyTracers);
      EXPECT_LT(car->GetWeapons().GetLoad(1), 1 - 5 * 0.0025f);
      EXPECT_GT(hits, 3) << "its tracers strike the player's car";
    } else {
      EXPECT_FALSE(enemyTracers);
      EXPECT_EQ(car->GetWeapons().GetLoad(1), 1.0f);
      EXPECT_EQ(hits, 0);
    }
  }
}

}  // namespace
