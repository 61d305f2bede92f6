// The vehicle's contacts with the bonus list: the reach of the box test, the
// pick-ups by side and by car, a missing sound, the ability limits, and the
// obstacles' push series, spin, stop and repulsion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CarScene.h"
#include "Render/PRender.h"
#include "ScriptInbox.h"
#include "Sound/NAudio.h"
#include "Sound/SoundFixtures.h"
#include "engine/PConfig.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

// Each axis is compared on its own, so the tolerance bounds every component separately and is not
// a length; a vector passes only if all three components pass.
void ExpectNear(const PVector3& a, const PVector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The members are built in the order they are declared, before SetUp runs, so the inbox's scripts
// are loaded and running before the scene starts its level and adds the vehicle.
class VehicleContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global, so they are reset to keep values from an earlier test out of this
    // one.
    g_Settings = CPSettings();
    std::string table;
    // These are "chik" and the four bonus sounds. Each gets a short tone file and a table line
    // "name;name.wav;3d", so the table read by Init must hold exactly five entries.
    for (const char* name : {"chik", "bonus_fast", "bonus_slow", "bonus_plus", "bonus_minus"}) {
      WriteTone(std::string("Data/Sounds/") + name + ".wav", 2000);
      table += std::string(name) + ";" + name + ".wav;3d\n";
    }
    TempDir::WriteFile("Data/Sounds/Sounds.dat", table);
    ASSERT_TRUE(m_audio.Init(nullptr));
    ASSERT_EQ(m_audio.GetSoundTableSize(), 5u);
    // On failure this prints the captured log, which shows why the sound table did not load.
    ASSERT_TRUE(m_audio.GetSound("chik")) << m_log.Text();
    m_scene.StartLevel();
    // The vehicle starts at (0, 0, 1) facing +x, which the speed-up test relies on.
    m_car = m_scene.AddVehicle({0, 0, 1});
  }

  // A pick-up or obstacle of half extent 1 at the position, in the list.
  CPGameObject* Place(const std::string& name, const PVector3& at, const char* child = nullptr) {
    // The fixture owns the placed objects, so the raw pointers in the bonus list stay valid for
    // the whole test. Clearing the list never deletes them.
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    CPGameObject* object = m_objects.back().get();
    // A box of half extent 1 about the object's origin; SetPosition below moves it to the given
    // point.
    object->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
    if (child) {
      // The child's name picks the kind. In these tests "glow4" adds an ability, "glow6" takes
      // one, "glow3" speeds up, "glow2" slows down, "portal_a" leads into the gloom and "v_bii"
      // spins.
      object->AddChild(new CPGameObject(child));
    }
    object->SetPosition(at);
    // Each placement is followed by UpdateTransform, so the new position is applied before
    // HandleContacts tests the boxes.
    object->UpdateTransform();
    GetGameData()->bonusList.push_back({object, 0});
    return object;
  }
  // A taken pick-up leaves the list, so a smaller size shows a touch, while obstacles stay.
  size_t ListSize() const { return GetGameData()->bonusList.size(); }
  // An object of the box half extents at the position, in the list, with
  // children of their own half extents (none: no box).
  CPGameObject* PlaceWith(const std::string& name, const PVector3& at, const PVector3& half,
                          const std::vector<std::pair<std::string, PVector3>>& children) {
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    CPGameObject* object = m_objects.back().get();
    object->SetBoundingBox(CPBoundingBox(PVector3(), half));
    for (const auto& [childName, childHalf] : children) {
      auto* child = new CPGameObject(childName);
      // A zero half extent means the child gets no box of its own, as the "sphera", "portal_a" and
      // "glow4" children are placed.
      if (childHalf != PVector3()) {
        child->SetBoundingBox(CPBoundingBox(PVector3(), childHalf));
      }
      object->AddChild(child);
    }
    object->SetPosition(at);
    object->UpdateTransform();
    GetGameData()->bonusList.push_back({object, 0});
    return object;
  }
  // The body's velocity, and its spin, since the car stands still.
  PVector3 Velocity() const {
    // No physics step runs between HandleContacts and this read, so the velocity is the impulse
    // divided by the mass. For example, a push of 5 gives v.x = 5 / Mass().
    return m_scene.Simulator()->GetVelocity(m_car->GetPhysicData()->GetRigidBody());
  }
  PVector3 Spin() const {
    return m_scene.Simulator()->GetAngularVelocity(m_car->GetPhysicData()->GetRigidBody());
  }
  float Mass() const { return m_car->GetPhysicData()->GetMass(); }

  // The inbox collects the commands sent to "game_interface" and "main". Take empties them, so
  // each case sees only its own commands.
  ScriptInbox m_inbox;
  LogCapture m_log;
  CNAudio m_audio;
  CarScene m_scene;
  CPVehicle* m_car = nullptr;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

// Take an example car half y of 2: the reach is (2 + 1) / 3.3 ≈ 0.91. One object just beyond it
// stays. One just within it stays too while the race is stopped, and is taken once the race runs,
// which leaves 1.
TEST_F(VehicleContactsTest, TheBoxesTouchWithinAThirdOfTheirReachAndOnlyWhileTheRaceRuns) {
  const PVector3 centre = m_car->GetCullBox().centre;
  // Reach along y: (car half + 1) / 3.3.
  const float reach = (m_car->GetCullBox().half.y + 1) / 3.3f;
  Place("bonus_remont", centre + PVector3(0, reach + 0.01f, 0));
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 1u);
  m_scene.level.raceRunning = false;
  Place("bonus_remont", centre + PVector3(0, reach - 0.01f, 0));
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 2u);
  m_scene.level.raceRunning = true;
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 1u);
}

// Each object carries the ability pick-up ("glow4"), so that a touch shows
// as the entry taken; its name or its other children choose its box and
// divisor. Offsets along y from the car's box centre, just within and just
// beyond the reach.
TEST_F(VehicleContactsTest, EachKindOfObjectTouchesWithinItsOwnReach) {
  const PVector3 car = m_car->GetCullBox().half;
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::pair<std::string, PVector3>> children;
    PVector3 reach;  // along x and y
  };
  // The reach is (car half + object half) / divisor on x and y. For example, with a car half x of
  // 2, "light" reaches (2 + 1) / 2 = 1.5 and "fake" reaches 3.
  const std::vector<Case> cases = {
      {"any other", "box", {}, (car + PVector3(1, 1, 1)) / 3.3f},
      {"fake", "fake", {}, (car + PVector3(1, 1, 1)) / 1.0f},
      {"light", "light", {}, (car + PVector3(1, 1, 1)) / 2.0f},
      // Its box a third as wide and long, the divisor 1.
      {"halo", "halo", {}, car + PVector3(1, 1, 1) / 3},
      // 3.5 across and along, whatever its own box.
      {"sphera", "ball", {{"sphera", PVector3()}}, (car + PVector3(3.5f, 3.5f, 1)) / 3.3f},
      // The box of its spinning part, the divisor 0.8.
      {"empty", "empty", {{"v_bii", PVector3(2, 2, 2)}}, (car + PVector3(2, 2, 2)) / 0.8f},
  };
  for (const Case& c : cases) {
    // Each kind is tried on x and on y, once 0.01 inside and once 0.01 outside. Inside, the
    // "glow4" entry is taken and the list empties; outside, it stays as the single entry.
    for (const PVector3 axis : {PVector3(1, 0, 0), PVector3(0, 1, 0)}) {
      for (const float beyond : {-0.01f, 0.01f}) {
        SCOPED_TRACE(std::string(c.what) + (axis.x > 0 ? " along x" : " along y") +
                     (beyond < 0 ? " within" : " beyond"));
        GetGameData()->bonusList.clear();
        // The ability count is reset so that each "glow4" touch starts from the same count.
        m_car->SetAbilityCount(0);
        std::vector<std::pair<std::string, PVector3>> children = c.children;
        children.push_back({"glow4", PVector3()});
        // The dot product with a unit axis picks that axis's component of the case's reach.
        const float reach = Vec3Dot(c.reach, axis) + beyond;
        PlaceWith(c.name, m_car->GetCullBox().centre + axis * reach, PVector3(1, 1, 1), children);
        m_car->HandleContacts();
        EXPECT_EQ(ListSize(), beyond < 0 ? 0u : 1u);
      }
    }
  }
}

TEST_F(VehicleContactsTest, AUazTouchesWithTheBoxOfItsCollisionBoxes) {
  // Collision boxes wider than its own box along y.
  m_car->AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 5, 1)));
  // The current position is applied again, so the transform, and with it the boxes read below, is
  // refreshed after the collision box is added.
  m_car->SetPosition(m_car->GetPosition());
  m_car->UpdateTransform();
  for (const char* model : {"car", "uaz"}) {
    SCOPED_TRACE(model);
    GetGameData()->bonusList.clear();
    m_car->SetModelName(model);
    // A "uaz" is measured from its query box, which takes in the half y of 5 from the collision
    // box; other models are measured from the cull box.
    const CPAxisBox& box = std::string(model) == "uaz" ? m_car->GetQueryBox() : m_car->GetCullBox();
    const float reach = (box.half.y + 1) / 3.3f;
    // One object sits just within on +y and one just beyond on -y. Exactly one is taken either
    // way, leaving one entry.
    PlaceWith("box", box.centre + PVector3(0, reach - 0.01f, 0), PVector3(1, 1, 1),
              {{"glow4", PVector3()}});
    PlaceWith("box", box.centre + PVector3(0, -reach - 0.01f, 0), PVector3(1, 1, 1),
              {{"glow4", PVector3()}});
    m_car->HandleContacts();
    EXPECT_EQ(ListSize(), 1u);
  }
}

// At most 20 damage is taken off: 10 falls to 0, and 30 falls to 10. Only the player gets the
// message, a dark car is still reported to "main", and a traffic car leaves the repair in the list
// untouched.
TEST_F(VehicleContactsTest, RepairTakesTwentyDamageAndTellsByCar) {
  const struct {
    int32_t flags;
    float damageBefore, damageAfter;
    bool consumed;
    std::vector<std::string> toInterface, toMain;
  } cases[] = {
      {kVehiclePlayer | kVehicleLightSide,
       10,
       0,
       true,
       {"show_message(remont!)"},
       {"update_bonus_list(repair)"}},
      {kVehicleDarkSide, 30, 10, true, {}, {"update_bonus_list(repair)"}},
      {kVehicleTraffic, 30, 30, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    GetGameData()->bonusList.clear();
    m_car->SetFlags(c.flags);
    m_car->damageLevel = c.damageBefore;
    Place("bonus_remont", m_car->GetCullBox().centre);
    m_car->HandleContacts();
    EXPECT_FLOAT_EQ(m_car->damageLevel, c.damageAfter);
    EXPECT_EQ(ListSize(), c.consumed ? 0u : 1u);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"), c.toMain);
  }
}

// With the sound table emptied, all three pick-ups are still removed and reported to "main" in
// list order, but the damage, slow-down and speed-up stay unchanged.
TEST_F(VehicleContactsTest, WithoutItsSoundAPickUpIsTakenButDoesNothing) {
  m_audio.ClearSoundTable();
  m_car->SetFlags(kVehiclePlayer | kVehicleLightSide);
  m_car->damageLevel = 50;
  Place("slow", m_car->GetCullBox().centre, "glow2");
  Place("bonus_remont", m_car->GetCullBox().centre);
  Place("fast", m_car->GetCullBox().centre, "glow3");
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 0u);
  EXPECT_FLOAT_EQ(m_car->damageLevel, 50);
  EXPECT_FALSE(m_car->slowed);
  EXPECT_FALSE(m_car->nitroHold);
  EXPECT_EQ(m_inbox.Take("main"),
            (std::vector<std::string>{"update_bonus_list(brake)", "update_bonus_list(repair)",
                                      "update_bonus_list(axel)"}));
  // The repair's and the speed-up's messages do not hang on their sounds.
  EXPECT_EQ(m_inbox.Take("game_interface"),
            (std::vector<std::string>{"show_message(remont!)", "show_message(uskorenie!)"}));
}

// The maximum is set to 2. The count moves by one within 0 to 2, and "redraw_abilities()" is sent
// only when the count actually changes, while the message and the removal happen every time.
TEST_F(VehicleContactsTest, AbilitiesStayBetweenNoneAndTheMaximumButThePickUpIsTaken) {
  GetGameData()->maxAbilityCount = 2;
  const struct {
    const char* child;
    int32_t before, after;
    std::vector<std::string> toInterface;
    const char* toMain;
  } cases[] = {
      {"glow4", 1, 2, {"redraw_abilities()", "show_message(sposobnost+1!)"}, "plus"},
      {"glow4", 2, 2, {"show_message(sposobnost+1!)"}, "plus"},
      {"glow6", 1, 0, {"redraw_abilities()", "show_message(sposobnost-1!)"}, "minus"},
      {"glow6", 0, 0, {"show_message(sposobnost-1!)"}, "minus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.child) + " " + std::to_string(c.before));
    m_car->SetAbilityCount(c.before);
    Place("ability", m_car->GetCullBox().centre, c.child);
    m_car->HandleContacts();
    EXPECT_EQ(m_car->GetAbilityCount(), c.after);
    EXPECT_EQ(ListSize(), 0u);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"),
              std::vector<std::string>{std::string("update_bonus_list(") + c.toMain + ")"});
  }
}

// The push along the front is 5, or 5 × 4.8 = 24 for "zil_130_". An unlocked car pushes forward
// even with throttle -1, while a locked car keeps its throttle of -1 and is pushed backwards.
TEST_F(VehicleContactsTest, SpeedUpPushesAlongTheCarsFrontAndATruckFiveTimesHarder) {
  struct Case {
    const char* model;
    float throttle;
    bool locked;  // a locked car keeps its throttle
    float strength;
  };
  const Case cases[] = {
      {"car", 1, false, 5},
      {"car", -1, false, 5},
      {"car", -1, true, -5},
      {"zil_130_", 1, false, 5 * 4.8f},
      {"zil_130_", -1, true, -5 * 4.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.throttle));
    GetGameData()->bonusList.clear();
    // Nitro, lock, throttle, model and velocity are reset, so each case's velocity comes only from
    // its own push.
    m_car->SetNitroHold(false);
    m_car->Lock(c.locked);
    m_car->throttle = c.throttle;
    m_car->SetModelName(c.model);
    m_scene.Simulator()->SetVelocity(m_car->GetPhysicData()->GetRigidBody(), PVector3());
    Place("fast", m_car->GetCullBox().centre, "glow3");
    m_car->HandleContacts();
    EXPECT_FLOAT_EQ(m_car->GetCar()->GetNitroStrength(), c.strength);
    EXPECT_FLOAT_EQ(m_car->GetCar()->GetNitroTime(), 2.5f);
    // The car faces +x.
    const PVector3 v = Velocity();
    EXPECT_NEAR(v.x, c.strength / Mass(), 1e-3f);
    EXPECT_NEAR(v.y, 0, 1e-3f);
    EXPECT_EQ(m_inbox.Take("game_interface"), std::vector<std::string>{"show_message(uskorenie!)"});
    EXPECT_EQ(m_inbox.Take("main"), std::vector<std::string>{"update_bonus_list(axel)"});
  }
}

// Each touch sets slowed and zeroes the slow timer. The right rear light goes out only if the left
// was already out, and a dark car gets no message.
TEST_F(VehicleContactsTest, SlowDownTakesTheRearLightsOnlyWhenTheLeftIsAlreadyOut) {
  struct Case {
    int32_t flags;
    bool leftLit, rightLitAfter;
    std::vector<std::string> toInterface;
  };
  const Case cases[] = {
      {kVehiclePlayer | kVehicleLightSide, true, true, {"show_message(zamedlenie!)"}},
      {kVehiclePlayer | kVehicleLightSide, false, false, {"show_message(zamedlenie!)"}},
      {kVehicleDarkSide, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.leftLit ? " lit" : " out"));
    m_car->SetFlags(c.flags);
    m_car->slowed = false;
    m_car->slowTimer = 3;
    m_car->GetChild("lflarerear")->SetVisible(c.leftLit);
    m_car->GetChild("rflarerear")->SetVisible(true);
    Place("slow", m_car->GetCullBox().centre, "glow2");
    m_car->HandleContacts();
    EXPECT_TRUE(m_car->slowed);
    EXPECT_FLOAT_EQ(m_car->slowTimer, 0);
    EXPECT_EQ(m_car->GetChild("rflarerear")->IsVisible(), c.rightLitAfter);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"), std::vector<std::string>{"update_bonus_list(brake)"});
  }
}

TEST_F(VehicleContactsTest, TheGloomTakesInEveryCarButTrafficBlurringOnlyThePlayersView) {
  // A local renderer, whose motion blur is reset to 0 each case, so a reading of 1 shows that this
  // touch turned the blur on.
  CPRender render;
  struct Case {
    int32_t flags;
    bool levelPlayer;
    bool inGloom, blur, visible, consumed;
    std::vector<std::string> toInterface;
  };
  const Case cases[] = {
      {kVehiclePlayer | kVehicleLightSide,
       true,
       true,
       true,
       true,
       true,
       {"show_message(uron_x2!)"}},
      // A computer car vanishes into it.
      {kVehicleDarkSide, false, true, false, false, true, {}},
      {kVehicleTraffic, false, false, false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    GetGameData()->bonusList.clear();
    render.SetMotionBlur(0);
    m_car->SetFlags(c.flags);
    m_car->inGloom = false;
    m_car->blurRunning = false;
    m_car->SetVisible(true);
    // The level's player is this car only in the player case, and that is the only case in which
    // the blur is expected.
    m_scene.level.player = c.levelPlayer ? m_car : nullptr;
    Place("door", m_car->GetCullBox().centre, "portal_a");
    m_car->HandleContacts();
    EXPECT_EQ(m_car->inGloom, c.inGloom);
    EXPECT_EQ(m_car->blurRunning, c.blur);
    EXPECT_EQ(render.GetMotionBlur(), c.blur ? 1 : 0);
    EXPECT_EQ(m_car->IsVisible(), c.visible);
    EXPECT_EQ(ListSize(), c.consumed ? 0u : 1u);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"), c.consumed
                                        ? std::vector<std::string>{"update_bonus_list(gloom)"}
                                        : std::vector<std::string>{});
  }
}

TEST_F(VehicleContactsTest, ASpinningPartLiftsAndSpinsLightAndTrafficCarsOnly) {
  struct Case {
    int32_t flags;
    bool spun;
  };
  for (const Case& c : {Case{kVehicleLightSide, true}, Case{kVehicleTraffic, true},
                        Case{kVehicleDarkSide, false}}) {
    SCOPED_TRACE(c.flags);
    GetGameData()->bonusList.clear();
    // Velocity and angular momentum are zeroed first, so the lift of 1.5 and the spin read
    // afterwards come only from this touch.
    m_scene.Simulator()->SetVelocity(m_car->GetPhysicData()->GetRigidBody(), PVector3());
    m_scene.Simulator()->SetAngularMomentum(m_car->GetPhysicData()->GetRigidBody(), PVector3());
    m_car->SetFlags(c.flags);
    Place("top", m_car->GetCullBox().centre, "v_bii");
    m_car->HandleContacts();
    // Lifted by 1.5 x its mass, spun about z; the obstacle stays.
    EXPECT_NEAR(Velocity().z, c.spun ? 1.5f : 0, 1e-3f);
    EXPECT_EQ(Spin().z > 0.1f, c.spun);
    EXPECT_EQ(ListSize(), 1u);
  }
}

// The push is 100 × (car − halo), at most 400 long. An offset of 0.3 gives -30 and 0.5 gives -50,
// while 5 would give -500 and is cut to -400. A dark car is not pushed.
TEST_F(VehicleContactsTest, AHaloRepelsLightAndTrafficCarsAtMostEveryFifthOfASecond) {
  struct Case {
    int32_t flags;
    PVector3 offset;  // of the halo from the car
    PVector3 push;    // 100 x (car - halo), at most 400 long
  };
  const Case cases[] = {
      {kVehicleLightSide, {0.3f, 0, 0}, {-30, 0, 0}},
      {kVehicleTraffic, {0, 0.5f, 0}, {0, -50, 0}},
      {kVehicleLightSide, {0, 5, 0}, {0, -400, 0}},
      {kVehicleDarkSide, {0.3f, 0, 0}, {0, 0, 0}},
  };
  // Moving the game time 1 s on per case keeps each case's first touch more than 0.2 s after the
  // previous push.
  g_GameTime = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.push.x + c.push.y));
    GetGameData()->bonusList.clear();
    g_GameTime += 1;
    m_scene.Simulator()->SetVelocity(m_car->GetPhysicData()->GetRigidBody(), PVector3());
    m_car->SetFlags(c.flags);
    // A big halo, so that it reaches a car 5 away.
    PlaceWith("halo", m_car->GetPosition() + c.offset, PVector3(20, 20, 20), {});
    m_car->HandleContacts();
    ExpectNear(Velocity(), c.push / Mass(), 1e-3f);
    // Not again within 0.2 s.
    g_GameTime += 0.1;
    m_car->HandleContacts();
    ExpectNear(Velocity(), c.push / Mass(), 1e-3f);
    EXPECT_EQ(ListSize(), 1u);
  }
  // The game time is global, so it is set back to 0 for the tests that follow.
  g_GameTime = 0;
}

TEST_F(VehicleContactsTest, SpeedUpStartsANitroRunAndATwoSecondLock) {
  Place("fast", m_car->GetCullBox().centre, "glow3");
  m_car->throttle = 1;
  m_car->HandleContacts();
  EXPECT_TRUE(m_car->nitroHold);
  EXPECT_EQ(m_car->throttle, 0);
  EXPECT_TRUE(m_car->lockTimerRunning);
  EXPECT_FLOAT_EQ(m_car->lockTimer, 2);
  // The lock ends when its timer passes 4: two seconds on.
  for (int i = 0; i < 125 && m_car->lockTimerRunning; ++i) {
    m_scene.VehicleFrame(m_car);
  }
  EXPECT_FALSE(m_car->lockTimerRunning);
  EXPECT_FALSE(m_car->nitroHold);
}

// A light car passes the sphere untouched. A dark car touched 15 times 0.01 s apart gets at most
// 10 pushes, directed -y, away from the ball placed at +1 on y.
TEST_F(VehicleContactsTest, ASphereGivesADarkCarTenPushesASeriesAndLetsALightCarPass) {
  m_car->SetFlags(kVehicleLightSide);
  Place("ball", m_car->GetCullBox().centre + PVector3(0, 1, 0), "sphera");
  m_car->HandleContacts();
  EXPECT_EQ(m_car->pushCount, 0);
  EXPECT_EQ(ListSize(), 1u) << "an obstacle stays";

  m_car->SetFlags(kVehicleDarkSide);
  g_GameTime = 100;
  for (int i = 0; i < 15; ++i) {
    m_car->HandleContacts();
    g_GameTime += 0.01;
  }
  EXPECT_EQ(m_car->pushCount, 10);
  const PVector3 first = m_car->pushDirection;
  EXPECT_FLOAT_EQ(first.y, -1);
  // A full second without pushes starts a new series.
  g_GameTime += 1.0;
  m_car->HandleContacts();
  EXPECT_EQ(m_car->pushCount, 1);
  g_GameTime = 0;
}

// An obstacle with a sphere is one whatever else it holds: its portal leads
// no car into the gloom, the sphere pushes the cars it pushes, and the
// entry stays.
TEST_F(VehicleContactsTest, ASphereWithAPortalIsASphereForEveryCar) {
  struct Case {
    int32_t flags;
    int32_t pushes;
  };
  g_GameTime = 100;
  for (const Case& c : {Case{kVehicleDarkSide, 1}, Case{kVehicleTraffic, 1},
                        Case{kVehicleLightSide | kVehiclePlayer, 0}}) {
    SCOPED_TRACE(c.flags);
    GetGameData()->bonusList.clear();
    // Two seconds between cases keeps each case in a new push series, so a dark or traffic car
    // gets exactly one push.
    g_GameTime += 2;
    m_car->SetFlags(c.flags);
    m_car->inGloom = false;
    m_car->pushCount = 0;
    PlaceWith("ball", m_car->GetCullBox().centre + PVector3(0, 1, 0), PVector3(1, 1, 1),
              {{"sphera", PVector3()}, {"portal_a", PVector3()}});
    m_car->HandleContacts();
    EXPECT_EQ(m_car->pushCount, c.pushes);
    EXPECT_FALSE(m_car->inGloom);
    EXPECT_EQ(ListSize(), 1u);
    EXPECT_TRUE(m_inbox.Take("main").empty());
  }
  g_GameTime = 0;
}

TEST_F(VehicleContactsTest, ALightBarrierStopsADarkCarForFourSeconds) {
  m_car->SetFlags(kVehicleDarkSide);
  Place("light", m_car->GetCullBox().centre);
  m_car->HandleContacts();
  EXPECT_TRUE(m_car->locked);
  // The list is emptied, so the lock ends on its timer and is not renewed. Four seconds at 60
  // frames a second is 240 frames, within 3 either way.
  GetGameData()->bonusList.clear();
  int frames = 0;
  while (m_car->locked && frames < 1000) {
    m_scene.VehicleFrame(m_car);
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0f, 4, 0.05f);
}

TEST_F(VehicleContactsTest, ACarHeldInsideALightBarrierMayLeaveWhenItsLockEnds) {
  m_car->SetFlags(kVehicleDarkSide);
  Place("light", m_car->GetCullBox().centre);
  // Six seconds in touch: held for the first four only.
  int lockedFrames = 0;
  // The car is kept in touch of the barrier for 360 frames, yet it counts only about 240 locked
  // frames, so staying in touch does not extend the lock.
  for (int frame = 0; frame < 6 * 60; ++frame) {
    m_car->HandleContacts();
    m_scene.VehicleFrame(m_car);
    lockedFrames += m_car->locked;
  }
  EXPECT_NEAR(lockedFrames / 60.0f, 4, 0.05f);
  EXPECT_FALSE(m_car->locked);
  // Out of touch for one pass, then in touch of a barrier again: held again.
  GetGameData()->bonusList.clear();
  // One pass with an empty list ends the touch, so the next barrier counts as a new contact and
  // locks the car again.
  m_car->HandleContacts();
  Place("light", m_car->GetCullBox().centre);
  m_car->HandleContacts();
  EXPECT_TRUE(m_car->locked);
}

}  // namespace
