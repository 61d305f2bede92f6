// The armed vehicle's weapons: choosing a weapon, aiming it, the muzzles,
// cooldown and load of its shots by family, the flame thrower's burning,
// cartridge cases, an emptied weapon among full ones, catalogue records that
// cannot fire, armour damage and death.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CarScene.h"
#include "engine/Helpers.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/QuitSignal.h"
#include "support/LogCapture.h"
#include "support/ScriptTestSupport.h"
#include "support/TempDir.h"
#include "weapons/PRocketShot.h"
#include "weapons/PSPlazmaShot.h"
#include "weapons/PShotLevel.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsSystem.h"

namespace {

// name;text;price;pellets;number;integer;damage;number;full load;shots per second;...
const char* const kCatalogue =
    "[weapons]\n"
    "mgun;t;1;1;0;0;4;0;4;4;0;t2;1\n"
    "shotgun;t;1;3;0;0;2;0;12;2;0;t2;1\n"
    "hmgun;t;1;1;0;0;6;0;100;10;0;t2;1\n"
    "firethrower;t;1;1;0;0;3;0;100;10;0;t2;1\n"
    "lgun2x;t;1;1;0;0;1;0;100;10;0;t2;1\n"
    "rlauncher;t;1;1;0;0;40;0;10;1;0;t2;1\n"
    "plasma;t;1;1;0;0;15;0;10;1;0;t2;1\n"
    "dud;t;1;1;0;0;4;0;0;4;0;t2;1\n"
    "jam;t;1;1;0;0;4;0;4;0;0;t2;1\n"
    "[mines]\n"
    "contact;t;1;2;0;0;0;0;3;0;t2;1\n"
    "[armor]\n"
    "steel;t;1;400;t2;1\n"
    "paper;t;1;0;t2;1\n";

const char* const kShots =
    "trasser11 trasser player;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "trasser12 trasser player;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "trasser13 trasser player;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "trasser21 trasser enemy;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "trasser22 trasser enemy;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "trasser23 trasser enemy;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "rocket1 rocket none.rdf;player;17;40;none;none;1;1;1;0;none\n"
    "plazma plazma 0.5;2;4;10;p.tga;a.fx;0.3;1;1;0.125;plazma_shot;none\n"
    "plazma_shot s_plazma player;60;25;0.5;p.tga;a.fx;5;1;1;1;8;0.3;none;none\n"
    "plazma_shot2 s_plazma enemy;40;15;0.5;p.tga;a.fx;5;1;1;1;8;0.3;none;none\n"
    "contact mine none;10;contact;none\n";

// The tests' level: the objects the flame thrower can touch.
class FlameLevel : public IPShotLevel {
 public:
  bool TestShotRay(CPRay& ray, EShotRayTargets) override {
    bool hit = false;
    for (CPGameObject* object : objects) {
      hit = object->RayTest(ray) || hit;
    }
    return hit;
  }
  void QueryObjectsInSphere(const PVector3& centre, float radius,
                            std::vector<CPGameObject*>& out) const override {
    for (CPGameObject* object : objects) {
      if (object->GetQueryBox().IntersectsSphere(centre, radius)) {
        out.push_back(object);
      }
    }
  }
  void CollectObjectsBetweenLines(const PVector3&, const PVector3&,
                                  std::vector<CPGameObject*>&) const override {}
  bool GetViewPosition(PVector3*) const override { return false; }
  CPGameObject* GetShotPlayer() const override { return nullptr; }
  void AddPlayerArmour(float) override {}

  std::vector<CPGameObject*> objects;
};

class VehicleWeaponsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameTime = 1.0f / 60;
    SRand(3);
    WriteScript("gamemenu", "while true do Update() end");
    WriteScript("main", "while true do Update() end");
    WriteScript("crate", "while true do Update() end");
    // A second script of the group "main", which hears what the group hears.
    WriteScript("race", "while true do Update() end");
    WriteList("gamemenu t_system\nmain t_system main\ncrate t_level\nrace t_level main\n");
    ASSERT_TRUE(m_scripts.LoadList());
    for (const char* name : {"gamemenu", "main", "crate", "race"}) {
      m_scripts.GetScript(name)->Start();
      m_scripts.GetScript(name)->Update();
    }
    const std::string catalogue = kCatalogue;
    m_gameData.ReadCatalogues(catalogue.data(), catalogue.size(), "catalogue");
    m_weapons.LoadPrototypes(kShots, std::string(kShots).size(), "weapons.dat");
    TempDir::WriteFile("Data/particles.dat",
                       "gilze spark.tga a.fx 1 1 0 0 2\nfirethrower fire.tga a.fx 1 1 0 0 3\n");
    TempDir::WriteFile("Data/spots.dat", "scorch scorch.tga a.fx 1 1 0 0 0\n");
    TempDir::WriteFile("Data/particlesystems.dat", "");
    TempDir::WriteFile("Data/flames.dat", "");
    ASSERT_TRUE(m_particles.Start()) << m_log.Text();
    SetShotLevel(&m_level);

    NewCar();
  }
  void TearDown() override {
    m_car.reset();
    SetShotLevel(nullptr);
    FlushDeferredDeletes();
    g_FrameTime = 0;
  }

  // The player's car at the origin facing +x, its weapons on the front
  // bumper: a new one has full loads, no cooldown, no trigger held.
  void NewCar() {
    m_car = std::make_unique<CPVehicle>();
    m_car->SetFlags(kVehiclePlayer | kVehicleLightSide);
    m_car->SetPosition(PVector3(0, 0, 0));
    m_car->SetOrientation(TrackFacing());
    for (const char* weapon : {"mgun", "shotgun", "hmgun", "firethrower", "rlauncher", "plasma",
                               "dud", "jam", "unknown"}) {
      AddWeapon(weapon, true);
    }
    AddWeapon("lgun2x", false);
    m_car->UpdateTransform();
  }

  // A weapon child of the car with (optionally) its four flares at the
  // muzzle, 0.5 ahead of the mount; the heavy gun gets its barrels "stvol".
  void AddWeapon(const std::string& name, bool flares) {
    auto* weapon = new CPGameObject(name);
    weapon->SetPosition(PVector3(0, -2, 0.5f));
    weapon->SetVisible(false);
    m_car->AddChild(weapon);
    if (name == "hmgun") {
      weapon->AddChild(new CPGameObject("stvol"));
    }
    const char* suffixes[] = {"", "_01", "_02", "_03"};
    for (int i = 0; flares && i < 4; ++i) {
      auto* flare = new CPGameObject("flare_" + name + suffixes[i]);
      flare->SetPosition(PVector3(0.1f * float(i), -0.5f, 0));
      weapon->AddChild(flare);
    }
  }

  void Equip(const std::string& first, const std::string& second = "",
             const std::string& third = "") {
    CPCarSetup setup;
    setup.weapon1 = first;
    setup.weapon2 = second;
    setup.weapon3 = third;
    m_gameData.SetCarSetup(setup);
    m_gameData.CommitCarSetup();
  }

  // Frames of the vehicle (its cooldown runs down) each followed by the
  // script's aim, ahead of the car down the track.
  void Run(int frames, const PVector3& aim = PVector3(100, 0, 0.5f),
           CPGameObject* target = nullptr) {
    for (int i = 0; i < frames; ++i) {
      ++g_FrameCount;
      m_car->Update();
      m_car->UpdateWeapon(aim, target);
    }
  }

  void Hold(bool on) { Armament().SetTrigger(on); }
  CPVehicleWeapons& Armament() { return m_car->GetWeapons(); }

  size_t Shots() const { return m_weapons.GetLiveShots().size(); }
  size_t Particles(const char* type) const {
    const CPParticleType* found = m_particles.FindType(type);
    return found ? found->GetParticleCount() : 0;
  }
  std::vector<std::string> Commands(const char* script) {
    std::vector<std::string> taken;
    auto inbox = m_scripts.GetScript(script);
    while (inbox->NextCommand()) {
      taken.push_back(inbox->GetCurrentCommand()->command);
    }
    return taken;
  }

  TempDir m_dir;
  LogCapture m_log;
  CPScriptManager m_scripts;
  CPGameData m_gameData;
  CPWeaponsSystem m_weapons;
  CPParticlesManager m_particles;
  FlameLevel m_level;
  std::unique_ptr<CPVehicle> m_car;
};

TEST_F(VehicleWeaponsTest, SelectionStepsOverEmptySlotsAndShowsTheWeaponWithItsFlaresHidden) {
  Equip("mgun", "", "shotgun");
  struct Step {
    bool next;
    int32_t index;
    const char* weapon;
    EWeaponKind kind;
  };
  const Step steps[] = {{true, 2, "shotgun", WEAPON_SHOTGUN},
                        {true, 0, "mgun", WEAPON_MACHINE_GUN},
                        {false, 2, "shotgun", WEAPON_SHOTGUN},
                        {false, 0, "mgun", WEAPON_MACHINE_GUN}};
  CPGameObject* previous = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.weapon);
    step.next ? m_car->SelectNextWeapon() : m_car->SelectPrevWeapon();
    EXPECT_EQ(Armament().GetIndex(), step.index);
    EXPECT_EQ(Armament().GetName(), step.weapon);
    EXPECT_EQ(Armament().GetKind(), step.kind);
    ASSERT_NE(Armament().GetModel(), nullptr);
    EXPECT_EQ(Armament().GetModel()->GetName(), step.weapon);
    EXPECT_TRUE(Armament().GetModel()->IsVisible());
    if (previous) {
      EXPECT_FALSE(previous->IsVisible());
    }
    for (const auto& flare : Armament().GetFlares()) {
      ASSERT_NE(flare, nullptr);
      EXPECT_FALSE(flare->IsVisible());
    }
    EXPECT_EQ(Armament().GetMuzzleIndex(), 3);
    EXPECT_FALSE(Armament().IsEmpty());
    previous = Armament().GetModel();
  }
  // One weapon: the index stays.
  Equip("", "shotgun");
  m_car->SelectNextWeapon();
  m_car->SelectNextWeapon();
  EXPECT_EQ(Armament().GetIndex(), 1);
  // None at all: no weapon.
  Equip("");
  m_car->SelectPrevWeapon();
  EXPECT_EQ(Armament().GetIndex(), -1);
  EXPECT_EQ(Armament().GetModel(), nullptr);
  m_car->SelectNextWeapon();
  EXPECT_EQ(Armament().GetIndex(), -1);
}

TEST_F(VehicleWeaponsTest, TheMachineGunFiresItsLoadFromItsMuzzlesInTurnAtItsRate) {
  Equip("mgun");
  Armament().Select(0);
  Hold(true);
  ASSERT_TRUE(Armament().IsTriggerHeld());
  // 4 shots a second at 60 frames a second: a shot every 15 frames or so.
  std::vector<int> frames;
  std::vector<int> muzzles;
  for (int frame = 1; frame <= 120; ++frame) {
    const size_t before = Shots();
    Run(1);
    if (Shots() > before) {
      frames.push_back(frame);
      muzzles.push_back(Armament().GetMuzzleIndex());
      // The shot leaves the shown flare along the aim.
      const auto* shot = dynamic_cast<const CPTrasserShot*>(m_weapons.GetLiveShots().back().Get());
      const CPGameObject* flare = Armament().GetFlares()[size_t(Armament().GetMuzzleIndex())].Get();
      EXPECT_TRUE(flare->IsVisible());
      const PMatrix& world = flare->GetWorldMatrix();
      EXPECT_NEAR(shot->GetTail().x, world.m[3][0], 1e-4f);
      EXPECT_NEAR(shot->GetTail().y, world.m[3][1], 1e-4f);
      EXPECT_NEAR(shot->GetLaunchDirection().x, 1, 1e-3f);
      EXPECT_NEAR(shot->GetLaunchDirection().z, 0, 1e-6f);
      EXPECT_FLOAT_EQ(shot->GetDamage(), 4);
    }
  }
  // A full load of 4 at one pellet a shot: exactly four shots, at least a
  // quarter of a second apart, from muzzles 0, 1, 2, 3.
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GE(frames[i] - frames[i - 1], 15);
    EXPECT_LE(frames[i] - frames[i - 1], 16);
  }
  EXPECT_EQ(muzzles, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Particles("gilze"), 4u);
  // The fourth shot emptied it: 0 left is below the cost of 0.25.
  EXPECT_TRUE(Armament().IsEmpty());
  EXPECT_FLOAT_EQ(Armament().GetLoad(0), 0);
  EXPECT_EQ(Commands("gamemenu"), std::vector<std::string>(4, "update_game_interface"));
}

// One press of each weapon: the player's car fires the player's shots, a
// computer car those of the enemy side (which can hit the player), as many as
// its pellets, with a cartridge case each where the weapon throws them.
TEST_F(VehicleWeaponsTest, EachWeaponFiresItsRowsShotsForTheCarsSide) {
  struct Case {
    const char* weapon;
    bool player;
    std::vector<std::string> shots;
    size_t casings;
  };
  const Case cases[] = {
      {"mgun", true, {"trasser11"}, 1},
      {"mgun", false, {"trasser21"}, 1},
      {"lgun2x", false, {"trasser21"}, 1},
      {"hmgun", true, {"trasser12"}, 1},
      {"hmgun", false, {"trasser22"}, 1},
      {"shotgun", true, {"trasser13", "trasser13", "trasser13"}, 3},
      {"shotgun", false, {"trasser23", "trasser23", "trasser23"}, 3},
      // The player's plasma charge, a computer car's plasma ball.
      {"plasma", true, {"plazma"}, 0},
      {"plasma", false, {"plazma_shot2"}, 0},
      // The flame thrower throws flames, no shot.
      {"firethrower", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weapon) + (c.player ? " player" : " computer"));
    m_weapons.ClearShots();
    FlushDeferredDeletes();
    m_particles.ClearAll();
    NewCar();
    m_car->SetFlags(c.player ? kVehiclePlayer : kVehicleDarkSide);
    Equip(c.weapon);
    Armament().Select(0);
    Hold(true);
    Run(1);
    Hold(false);
    std::vector<std::string> shots;
    for (const auto& shot : m_weapons.GetLiveShots()) {
      shots.push_back(shot->GetPrototypeName());
    }
    EXPECT_EQ(shots, c.shots);
    EXPECT_EQ(Particles("gilze"), c.casings);
  }
}

// A computer car's plasma ball leaves the shown flare along the aim, as its
// bullets do; only the player's charge gathers in the flare's own frame.
TEST_F(VehicleWeaponsTest, AComputerCarsPlasmaBallLeavesTheMuzzleAlongTheAim) {
  m_car->SetFlags(kVehicleDarkSide);
  Equip("plasma");
  Armament().Select(0);
  Hold(true);
  // The mount stands at (2, 0, 0.5); the aim lies to its left (+y).
  Run(1, PVector3(2, 50, 0.5f));
  ASSERT_EQ(Shots(), 1u);
  const auto* ball = dynamic_cast<const CPSPlazmaShot*>(m_weapons.GetLiveShots().back().Get());
  ASSERT_NE(ball, nullptr);
  const PMatrix& flare =
      Armament().GetFlares()[size_t(Armament().GetMuzzleIndex())]->GetWorldMatrix();
  EXPECT_NEAR(ball->GetBallPosition().x, flare.m[3][0], 1e-4f);
  EXPECT_NEAR(ball->GetBallPosition().y, flare.m[3][1], 1e-4f);
  EXPECT_NEAR(ball->GetBallPosition().z, flare.m[3][2], 1e-4f);
  EXPECT_NEAR(ball->GetLaunchDirection().x, 0, 1e-4f);
  EXPECT_NEAR(ball->GetLaunchDirection().y, 1, 1e-4f);
  EXPECT_NEAR(ball->GetLaunchDirection().z, 0, 1e-4f);
}

TEST_F(VehicleWeaponsTest, AnEmptiedWeaponDoesNotKeepTheOthersFromFiring) {
  Equip("mgun", "shotgun");
  Armament().Select(0);
  Hold(true);
  Run(120);
  ASSERT_TRUE(Armament().IsEmpty());
  const size_t machineGunShots = Shots();
  // The shotgun's load is its own: it fires, three pellets a shot, a case each.
  m_car->SelectNextWeapon();
  EXPECT_EQ(Armament().GetName(), "shotgun");
  EXPECT_FALSE(Armament().IsEmpty());
  Hold(true);
  Run(1);
  EXPECT_EQ(Shots(), machineGunShots + 3);
  EXPECT_EQ(Particles("gilze"), 4u + 3u);
  // Back on the emptied machine gun: empty again, and the trigger refused.
  m_car->SelectPrevWeapon();
  EXPECT_TRUE(Armament().IsEmpty());
  Hold(true);
  EXPECT_FALSE(Armament().IsTriggerHeld());
}

// The quit flag stays raised for the process: the shot is fired in a child,
// whose status is the number of pellets that flew.
TEST_F(VehicleWeaponsTest, AQuitSignalStopsTheShotgunsPellets) {
  Equip("shotgun");
  Armament().Select(0);
  EXPECT_EXIT(
      {
        InstallQuitSignalHandlers();
        raise(SIGTERM);
        Hold(true);
        Run(1);
        std::_Exit(int(Shots()));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(VehicleWeaponsTest, ARecordThatCannotFireLeavesTheWeaponEmptyWithoutNotANumber) {
  struct Case {
    const char* weapon;
    const char* log;
  };
  const Case cases[] = {
      {"dud", "The weapon \"dud\" has a full load of 0 and 4 shots per second"},
      {"jam", "The weapon \"jam\" has a full load of 4 and 0 shots per second"},
      {"unknown", "The weapon \"unknown\" is not in the weapon catalogue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    // The trigger held on a loaded weapon stays held on the one chosen next.
    Hold(false);
    Equip(c.weapon, "mgun");
    Armament().Select(1);
    Hold(true);
    Armament().Select(0);
    EXPECT_TRUE(Armament().IsEmpty());
    EXPECT_TRUE(m_log.Contains(c.log)) << m_log.Text();
    ASSERT_TRUE(Armament().IsTriggerHeld());
    Run(30);
    EXPECT_EQ(Shots(), 0u);
    EXPECT_TRUE(std::isfinite(Armament().GetCooldown()));
    EXPECT_FLOAT_EQ(Armament().GetLoad(0), 1);
  }
}

TEST_F(VehicleWeaponsTest, AWeaponWithoutMuzzleFlaresFiresFromItsMount) {
  Equip("lgun2x");
  Armament().Select(0);
  EXPECT_EQ(Armament().GetKind(), WEAPON_TWIN_GUN);
  Hold(true);
  Run(1);
  ASSERT_EQ(Shots(), 1u);
  const auto* shot = dynamic_cast<const CPTrasserShot*>(m_weapons.GetLiveShots().back().Get());
  const PMatrix& mount = Armament().GetModel()->GetWorldMatrix();
  EXPECT_NEAR(shot->GetTail().x, mount.m[3][0], 1e-4f);
  EXPECT_NEAR(shot->GetTail().y, mount.m[3][1], 1e-4f);
}

TEST_F(VehicleWeaponsTest, TheWeaponTurnsToTheAimAndRisesToATargetWithABody) {
  Equip("mgun");
  Armament().Select(0);
  // The mount stands at (2, 0, 0.5) in the world; an aim to the left (+y).
  Run(1, PVector3(2, 50, 0.5f));
  const PVector3 forward =
      Vec3TransformNormal(PVector3(0, -1, 0), Armament().GetModel()->GetWorldMatrix());
  EXPECT_NEAR(forward.x, 0, 1e-4f);
  EXPECT_NEAR(forward.y, 1, 1e-4f);
  // A target with a body: the shot climbs to the middle of its box.
  CPGameObject target("target");
  target.AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
  auto* data = new CPPhysicData(&target);
  target.SetPhysicData(data);
  data->SetRigidBody(1);
  target.SetPosition(PVector3(12, 0, 10.5f));
  target.UpdateTransform();
  Hold(true);
  Run(1, PVector3(12, 0, 0), &target);
  data->SetRigidBody(0);
  ASSERT_EQ(Shots(), 1u);
  const PVector3 along = m_weapons.GetLiveShots().back()->GetLaunchDirection();
  // From the mount (2, 0, 0.5) to the box's middle (12, 0, 10.5).
  EXPECT_NEAR(along.x, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(along.z, std::sqrt(0.5f), 1e-3f);
}

TEST_F(VehicleWeaponsTest, TheRocketLauncherRisesToTheHighArcThatReachesTheAim) {
  struct Case {
    float distance;  // from the mount, straight ahead
    float elevation;
  };
  // The high arc at a launch speed of 17: pi/2 - asin(9.8 d / 289) / 2,
  // and 45 degrees beyond the farthest reach.
  const Case cases[] = {
      {10, kPi / 2 - 0.5f * std::asin(9.8f * 10 / 289)},
      {25, kPi / 2 - 0.5f * std::asin(9.8f * 25 / 289)},
      {40, kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    m_weapons.ClearShots();
    Equip("rlauncher");
    NewCar();
    Armament().Select(0);
    Hold(true);
    // The mount stands at (2, 0, 0.5).
    Run(1, PVector3(2 + c.distance, 0, 0.5f));
    // The launcher's barrel points along the track and up by the elevation.
    const PVector3 barrel = Vec3Normalize(
        Vec3TransformNormal(PVector3(0, -1, 0), Armament().GetModel()->GetWorldMatrix()));
    EXPECT_NEAR(barrel.x, std::cos(c.elevation), 1e-4f);
    EXPECT_NEAR(barrel.z, std::sin(c.elevation), 1e-4f);
    // The rocket flies the arc at 17 a second.
    ASSERT_EQ(Shots(), 1u);
    const auto* rocket = dynamic_cast<const CPRocketShot*>(m_weapons.GetLiveShots().back().Get());
    ASSERT_NE(rocket, nullptr);
    const PVector3 start = rocket->ArcPoint(0);
    const PVector3 second = rocket->ArcPoint(1);
    EXPECT_NEAR(second.x - start.x, 17 * std::cos(c.elevation), 1e-3f);
    EXPECT_NEAR(second.z - start.z, 17 * std::sin(c.elevation) - 4.9f, 1e-3f);
  }
}

TEST_F(VehicleWeaponsTest, ACartridgeCaseIsThrownOutSidewaysAndUpAndFalls) {
  Equip("mgun");
  Armament().Select(0);
  Hold(true);
  Run(1);
  ASSERT_EQ(Particles("gilze"), 1u);
  const CPParticle& casing = m_particles.FindType("gilze")->GetParticles().front();
  // From the gun's mount at (2, 0, 0.5), along its (-1, 0, 2): on a car
  // facing +x that is (0, -1, 2), 4 to 5 times over; it falls at 24.8.
  EXPECT_NEAR(casing.position.x, 2, 1e-4f);
  EXPECT_NEAR(casing.position.z, 0.5f, 1e-4f);
  const float scale = casing.velocity.z / 2;
  EXPECT_GE(scale, 4);
  EXPECT_LE(scale, 5);
  EXPECT_NEAR(casing.velocity.x, 0, 1e-4f);
  EXPECT_NEAR(casing.velocity.y, -scale, 1e-4f);
  EXPECT_NEAR(casing.acceleration.z, -24.8f, 1e-4f);
  EXPECT_NEAR(casing.size, 0.2f, 1e-4f);
  EXPECT_GE(casing.lifetime, 1);
  EXPECT_LE(casing.lifetime, 2);
}

TEST_F(VehicleWeaponsTest, SpreadShotsStayWithinTheirConeAlsoAlongTheAxes) {
  struct Case {
    const char* weapon;
    PVector3 aim;
    float cone;
  };
  const Case cases[] = {{"hmgun", {100, 0, 0.5f}, 0.1f},
                        {"hmgun", {2, 100, 0.5f}, 0.1f},
                        {"hmgun", {2, -100, 0.5f}, 0.1f},
                        // Its turn takes the aim's height as -0.2: the pellets
                        // leave a little below the aim.
                        {"shotgun", {100, 0, 0.5f}, 0.61f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    NewCar();
    Equip(c.weapon);
    Armament().Select(0);
    m_weapons.ClearShots();
    FlushDeferredDeletes();
    Hold(true);
    Run(1, c.aim);
    ASSERT_FALSE(m_weapons.GetLiveShots().empty());
    const PVector3 aim = Vec3Normalize(PVector3(c.aim.x - 2, c.aim.y, 0));
    for (const auto& shot : m_weapons.GetLiveShots()) {
      const PVector3 along = shot->GetLaunchDirection();
      EXPECT_TRUE(std::isfinite(along.x) && std::isfinite(along.y) && std::isfinite(along.z));
      EXPECT_LT(SafeAcos(Vec3Dot(Vec3Normalize(along), aim)), c.cone);
    }
  }
  // The heavy gun's barrels spin while the trigger is held.
  NewCar();
  Equip("hmgun");
  Armament().Select(0);
  Hold(true);
  Run(6);
  EXPECT_NEAR(Armament().GetBarrelAngle(), 6 * 10.5f / 60, 1e-4f);
  const PQuaternion spin = Armament().GetModel()->GetChild("stvol")->GetOrientation();
  EXPECT_NEAR(spin.y, std::sin(Armament().GetBarrelAngle() / 2), 1e-4f);
}

TEST_F(VehicleWeaponsTest, TheFlameThrowerBurnsWhatItsFlamesTouchOnTheNextUpdate) {
  auto crateScript = m_scripts.GetScript("crate");
  CPGameObject crate("crate");
  crate.AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
  crate.SetScript(crateScript);
  crate.SetPosition(PVector3(4, 0, 0.5f));
  crate.UpdateTransform();
  m_level.objects.push_back(&crate);

  Equip("firethrower");
  Armament().Select(0);
  Hold(true);
  Run(1);
  ASSERT_EQ(Particles("firethrower"), 1u);
  // The flame reaches the crate within a few particle frames and ends there.
  for (int i = 0; i < 20 && Armament().GetBurning().empty(); ++i) {
    m_particles.Update();
  }
  ASSERT_EQ(Armament().GetBurning().size(), 1u);
  EXPECT_EQ(Armament().GetBurning().front().Get(), &crate);
  // The next update bites: damage to the crate, and the set is emptied.
  // Pressed and let go: the flame thrower's bite is due at once.
  Hold(true);
  Hold(false);
  Run(1);
  EXPECT_TRUE(Armament().GetBurning().empty());
  bool damaged = false;
  while (crateScript->NextCommand()) {
    damaged = damaged || crateScript->GetCurrentCommand()->command == "damage";
  }
  EXPECT_TRUE(damaged);
}

// Records the order in which the objects it is given to take their damage.
class DamageOrder : public CPEnemyLink {
 public:
  DamageOrder(std::vector<std::string>& order, std::string name)
      : m_order(order), m_name(std::move(name)) {}
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "DamageOrder"; }
  void OnAnimationStopped() override {}
  void Think() override {}
  void Damage(const PVector3&, const PVector3&, float, bool, bool) override {
    m_order.push_back(m_name);
  }
  void SetBurstsIntoGibs(bool) override {}

 private:
  std::vector<std::string>& m_order;
  std::string m_name;
};

TEST_F(VehicleWeaponsTest, TheFlameBitesWhatItTouchedInTheOrderItTouchedIt) {
  Equip("firethrower");
  Armament().Select(0);
  // Three crates, touched the middle one first, then the far one, then the
  // near one, and the middle one again.
  std::vector<std::string> order;
  std::vector<std::unique_ptr<CPGameObject>> crates;
  for (const char* name : {"near", "middle", "far"}) {
    crates.push_back(std::make_unique<CPGameObject>(name));
    crates.back()->SetEnemy(new DamageOrder(order, name));
  }
  for (const size_t touched : {1, 2, 0, 1}) {
    Armament().Burn(crates[touched].get());
  }
  Hold(true);
  Hold(false);
  Run(1);
  EXPECT_EQ(order, (std::vector<std::string>{"middle", "far", "near"}));
}

TEST_F(VehicleWeaponsTest, ABurningObjectDeletedBeforeTheBiteIsSkipped) {
  Equip("firethrower");
  Armament().Select(0);
  auto* gone = new CPGameObject("gone");
  Armament().Burn(gone);
  delete gone;
  Hold(true);
  Hold(false);
  Run(1);
  EXPECT_TRUE(Armament().GetBurning().empty());
}

TEST_F(VehicleWeaponsTest, ALongFrameBitesAFewTimesNotForEver) {
  Equip("firethrower");
  Armament().Select(0);
  g_FrameTime = 1e9f;
  m_car->UpdateWeapon(PVector3(100, 0, 0), nullptr);
  EXPECT_GT(Armament().GetFlameTickTimer(), 0);
}

TEST_F(VehicleWeaponsTest, ArmourDamageWarnsOnceAndReportsDeathOnce) {
  m_car->armour = 25;
  struct Step {
    float amount;
    bool alive;
    float armour;
    std::vector<std::string> main;
    // The death goes to every script of the group "main".
    std::vector<std::string> group;
  };
  const Step steps[] = {
      {5, true, 20, {"say_critical"}, {}},
      {1, true, 19, {}, {}},
      {10, true, 9, {}, {}},
      {20, false, 0, {"player_dead"}, {"player_dead"}},
      {5, false, 0, {}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.amount);
    EXPECT_EQ(m_car->Damage(step.amount), step.alive);
    EXPECT_FLOAT_EQ(m_car->armour, step.armour);
    EXPECT_EQ(Commands("main"), step.main);
    EXPECT_EQ(Commands("race"), step.group);
    EXPECT_EQ(Commands("gamemenu"), std::vector<std::string>{"update_game_interface"});
  }
  // The game data's damage factor scales it.
  const std::string coefficients = "1\n2\n1\n1\n";
  m_gameData.ReadDifficulty(coefficients.data(), coefficients.size());
  m_car->armour = 100;
  m_car->Damage(10);
  EXPECT_FLOAT_EQ(m_car->armour, 80);
}

TEST_F(VehicleWeaponsTest, AWreckedVehicleNeitherSelectsNorFires) {
  Equip("mgun");
  m_car->wrecked = true;
  m_car->SelectNextWeapon();
  EXPECT_EQ(Armament().GetModel(), nullptr);
  Armament().SetModel("mgun");
  Hold(true);
  Run(30);
  EXPECT_EQ(Shots(), 0u);
}

}  // namespace

// A slot's load stays between spent (0) and full (1): a cost it cannot pay,
// one below 0 or not a number takes nothing, nor does a slot out of range.
TEST(VehicleLoadTest, ASlotsLoadStaysBetweenSpentAndFull) {
  CPVehicle vehicle;
  CPVehicleWeapons& weapons = vehicle.GetWeapons();
  struct Step {
    int32_t slot;
    float cost;
    bool paid;
    float load;  // of slot 0 after the step
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Step steps[] = {{0, 0.25f, true, 0.75f}, {0, 1, false, 0.75f},    {0, -0.5f, false, 0.75f},
                        {0, nan, false, 0.75f},  {3, 0.1f, false, 0.75f}, {-1, 0.1f, false, 0.75f},
                        {0, 0.75f, true, 0},     {0, 0, true, 0},         {0, 0.01f, false, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.slot << " " << step.cost);
    EXPECT_EQ(weapons.Spend(step.slot, step.cost), step.paid);
    EXPECT_FLOAT_EQ(weapons.GetLoad(0), step.load);
    EXPECT_FLOAT_EQ(weapons.GetLoad(1), 1);
  }
  EXPECT_EQ(weapons.GetLoad(3), 0);
  EXPECT_EQ(weapons.GetLoad(-1), 0);
}

TEST(VehicleKillTest, AKilledVehicleIsHiddenUnhittableAndOutOfThePhysicsWorld) {
  CarScene scene;
  scene.StartLevel();
  CPVehicle* vehicle = scene.AddVehicle({0, 0, 0.6f});
  ASSERT_TRUE(GetPhysics()->IsRegistered(vehicle));
  ASSERT_TRUE(vehicle->GetPhysicData()->HasBody());
  vehicle->Kill();
  EXPECT_FALSE(vehicle->IsVisible());
  EXPECT_FALSE(vehicle->GetCollision());
  EXPECT_FALSE(GetPhysics()->IsRegistered(vehicle));
  CPRay ray;
  ray.origin = vehicle->GetPosition() - PVector3(5, 0, 0);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 10;
  EXPECT_FALSE(vehicle->RayTest(ray));
}

TEST_F(VehicleWeaponsTest, MinesDropOneAPressBehindTheCarUntilTheRackIsEmpty) {
  CPCarSetup setup;
  setup.mine = "contact";
  m_gameData.SetCarSetup(setup);
  m_gameData.CommitCarSetup();
  Armament().TakeMines();
  EXPECT_TRUE(Armament().AreMinesReady());
  EXPECT_FALSE(Armament().AreMinesEmpty());
  EXPECT_EQ(Armament().GetMineItem(), "contact");
  EXPECT_EQ(Armament().GetMineCount(), 2);
  // Held for several frames, a press drops one mine; the third finds the
  // rack empty.
  for (int press = 0; press < 3; ++press) {
    Armament().SetMineTrigger(true);
    Run(3);
  }
  EXPECT_EQ(Shots(), 2u);
  for (const auto& mine : m_weapons.GetLiveShots()) {
    EXPECT_EQ(mine->GetPrototypeName(), "contact");
    // The car faces +x: behind it is -x.
    EXPECT_LT(mine->GetPosition().x, -3);
  }
  EXPECT_EQ(Armament().GetMineCount(), 0);
  EXPECT_TRUE(Armament().AreMinesEmpty());
  // A setup without a mine leaves the rack empty and not ready.
  Equip("mgun");
  Armament().TakeMines();
  EXPECT_FALSE(Armament().AreMinesReady());
  EXPECT_TRUE(Armament().AreMinesEmpty());
}

// The player's car takes the armour of what was bought: its catalogue value,
// the bare body's without armour (or with one of no value).
TEST_F(VehicleWeaponsTest, TheCarTakesTheArmourOfItsSetup) {
  struct Case {
    const char* armor;
    float expected;
  };
  const Case cases[] = {
      {"steel", 400}, {"", kBareArmour}, {"paper", kBareArmour}, {"unknown", kBareArmour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.armor);
    CPCarSetup setup;
    setup.armor = c.armor;
    m_gameData.SetCarSetup(setup);
    m_gameData.CommitCarSetup();
    m_car->armour = 5;
    m_car->TakeArmour();
    EXPECT_FLOAT_EQ(m_car->armour, c.expected);
    EXPECT_FLOAT_EQ(m_car->maxArmour, c.expected);
  }
}
