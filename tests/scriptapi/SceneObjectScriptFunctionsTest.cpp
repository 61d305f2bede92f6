// The script functions that move, push, find, copy and animate scene
// objects, read and drive the player's car, ray-test the level and steer the
// chase camera and the sun light.
#include <gtest/gtest.h>

#include <cmath>

#include "GameWorldFixture.h"
#include "level/PCamera.h"
#include "vehicles/PCar.h"
#include "world/PPartAnimation.h"
#include "world/PPhysicData.h"

namespace {

// Each test starts on the fixture level with the player's car already on the road, so every helper
// below can use Player() and Body() without checking them.
class SceneObjectScriptFunctions : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    // ASSERT_NE in SetUp ends the test before its body runs, so no test touches a missing level or
    // car.
    ASSERT_NE(StartFixtureLevel(), nullptr);
    ASSERT_NE(Player(), nullptr);
    // Let the car land on the road.
    for (int i = 0; i < 120; ++i) {
      // 120 passes of 1/60 s make two simulated seconds, enough for the car to stop falling before
      // a test measures speeds or velocity changes.
      RunPass(1.0f / 60);
    }
  }
  // Runs code with "object" holding the handle of `object`.
  bool ExecWith(const CPObject* object, const std::string& code) {
    // Load makes a fresh script state, so the global has to be set between Load and Run; set
    // before Load, it would go into the state that Load throws away.
    Load(code);
    SetGlobalHandle(*m_script, "object", object);
    Run();
    // A Lua error, such as a missing required argument, kills the script, so this returns false
    // and callers can assert on it.
    return !m_script->IsKilled();
  }
  // The player's car moving along +x at 6 m/s, as its last physics step saw
  // it (its travel vector).
  PVector3 SetTravelling() {
    // The velocity goes straight onto the rigid body, and one pass then lets the car record its
    // travel; the returned vector is that travel without the fourth component, not a unit vector.
    Simulator()->SetVelocity(Body(), PVector3(6, 0, 0));
    RunPass(1.0f / 60);
    const PVector4 travel = Player()->GetCarForward();
    return PVector3(travel.x, travel.y, travel.z);
  }
  IPhysicsSimulator* Simulator() { return GetPhysics()->GetSimulator(); }
  PBodyHandle Body() { return Player()->GetPhysicData()->GetRigidBody(); }
  // Splits a global's text on commas and parses each item as a float; an empty text gives an empty
  // vector, and an item that is not a number makes std::stof throw, which fails the test.
  std::vector<float> Numbers(const char* name) {
    std::vector<float> values;
    std::stringstream text(Get(name));
    for (std::string item; std::getline(text, item, ',');) {
      values.push_back(std::stof(item));
    }
    return values;
  }
};

}  // namespace

TEST_F(SceneObjectScriptFunctions, ObjectsArePlacedTurnedAndMeasured) {
  CPGameObject* terrain = GetLevel()->GetTerrain();
  ASSERT_NE(terrain, nullptr);
  // stale is never assigned in the script, so it is nil like the explicit nil, and both calls
  // answer no values, so the sum is 0; a valid object gives 3 position values and 9 box values.
  ASSERT_TRUE(
      ExecWith(terrain,
               "SetPosition(object, 1, 2, 3)\nSetRotation(object, 0.5, 0, 0.25)\n"
               "p = table.concat({GetPosition(object)}, ',')\n"
               "box = select('#', GetBBoxInfo(object))\n"
               "missing = select('#', GetPosition(nil)) + select('#', GetBBoxInfo(stale))"));
  EXPECT_EQ(terrain->GetPosition(), PVector3(1, 2, 3));
  EXPECT_EQ(Get("p"), "1,2,3");
  EXPECT_EQ(Get("box"), "9");
  EXPECT_EQ(Get("missing"), "0");
  // X first, then Y, then Z, as row vectors take them.
  const PQuaternion expected =
      QuaternionRotationMatrix(MatrixRotationX(0.5f) * MatrixRotationY(0) * MatrixRotationZ(0.25f));
  // Exact equality holds only if SetRotation builds the quaternion from the same matrix product,
  // with 0.5 about X and 0.25 about Z.
  EXPECT_EQ(terrain->GetOrientation(), expected);
  // The world matrix already carries the new z of 3 with no pass run in between.
  EXPECT_FLOAT_EQ(terrain->GetWorldMatrix().GetTranslation().z, 3);
  // The cull box's centre, minimum and maximum.
  ASSERT_TRUE(ExecWith(terrain, "b = table.concat({GetBBoxInfo(object)}, ',')"));
  // The nine numbers are three triples: centre in 0 to 2, minimum in 3 to 5 and maximum in 6 to 8,
  // so index 5 is min.z and index 8 is max.z.
  const std::vector<float> box = Numbers("b");
  ASSERT_EQ(box.size(), 9u);
  const CPAxisBox& cull = terrain->GetCullBox();
  EXPECT_FLOAT_EQ(box[0], cull.centre.x);
  EXPECT_FLOAT_EQ(box[5], cull.min.z);
  EXPECT_FLOAT_EQ(box[8], cull.max.z);

  ASSERT_TRUE(ExecWith(terrain, "SetObjectVisible(object, false)"));
  EXPECT_FALSE(terrain->IsVisible());
  // In Lua only nil and false are false, so passing 0 makes the terrain visible again.
  ASSERT_TRUE(ExecWith(terrain, "SetObjectVisible(object, 0)"));
  EXPECT_TRUE(terrain->IsVisible()) << "the number 0 is true";
}

TEST_F(SceneObjectScriptFunctions, BodiesArePushedAndTheirSpeedRead) {
  CPVehicle* car = Player();
  CPGameObject* terrain = GetLevel()->GetTerrain();
  ASSERT_TRUE(ExecWith(car, "rigid = IsRigid(object)\nspeed = GetObjectSpeed(object)"));
  EXPECT_EQ(Get("rigid"), "true");
  EXPECT_LT(std::stof(Get("speed")), 0.5f) << "a car settling on its springs";
  // Jump and ApplyImpulse on an object that is not rigid must still leave the script running; the
  // terrain reports false and a speed of 0.
  ASSERT_TRUE(ExecWith(terrain,
                       "rigid = IsRigid(object)\nspeed = GetObjectSpeed(object)\n"
                       "Jump(object, 0, 0, 100)\nApplyImpulse(object, 0, 0, 100)"));
  EXPECT_EQ(Get("rigid"), "false");
  EXPECT_EQ(Get("speed"), "0");

  const float mass = car->GetPhysicData()->GetMass();
  // The upward argument is scaled by the car's mass, so the check at the end does not depend on
  // the mass, and it asks only for more than 5 after one pass.
  ASSERT_TRUE(ExecWith(car, "Jump(object, 0, 0, " + std::to_string(10 * mass) + ")"));
  RunPass(1.0f / 60);
  // With no argument or with the car, GetPlayerMass gives the car's mass; with nil it gives 0, not
  // an error.
  ASSERT_TRUE(ExecWith(car,
                       "speed = GetObjectSpeed(object)\nm = GetPlayerMass()\n"
                       "m2 = GetPlayerMass(object)\nm3 = GetPlayerMass(nil)"));
  EXPECT_GT(std::stof(Get("speed")), 5.0f);
  EXPECT_FLOAT_EQ(std::stof(Get("m")), mass);
  EXPECT_FLOAT_EQ(std::stof(Get("m2")), mass);
  EXPECT_EQ(Get("m3"), "0");
}

TEST_F(SceneObjectScriptFunctions, ClonesAreKeptByTheStoreAndFound) {
  CPVehicle* car = Player();
  const size_t kept = m_store->GetObjectCount();
  // Clone(nil) still returns a value, a null handle, which is why none == nil is false;
  // PointerToString turns the copy's handle into text that the test converts back.
  ASSERT_TRUE(ExecWith(car,
                       "copy = Clone(object)\nwheel = FindObject(copy, 'w0')\n"
                       "missing = FindObject(copy, 'nosuchpart')\nnone = Clone(nil)\n"
                       "noneIsNil = none == nil\ncopyName = PointerToString(copy)"));
  // The store keeps exactly one new object for the one successful Clone.
  EXPECT_EQ(m_store->GetObjectCount(), kept + 1);
  auto* copy = FindLiveObject<CPGameObject>(StringToHandle(Get("copyName")));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, car);
  EXPECT_EQ(copy->GetName(), car->GetName());
  EXPECT_EQ(Get("noneIsNil"), "false") << "a missing object is a null handle, not nil";
  // The script must run with the clone's own w0 child bound as object, so FindObject works on the
  // copy's hierarchy, and comparing against Clone(nil) must not raise an error.
  ASSERT_TRUE(ExecWith(copy->GetChild("w0").Get(),
                       "found = FindObject(copy, 'w0') == object\n"
                       "lost = FindObject(copy, 'nosuchpart') == Clone(nil)"));
  // FindObject's name is required.
  EXPECT_FALSE(ExecWith(car, "FindObject(object)"));

  // The store frees what it keeps.
  const void* handle = GetObjectHandle(copy);
  // After the reset the clone's handle no longer resolves; TearDown's later reset of the already
  // empty pointer does nothing.
  m_store.reset();
  EXPECT_EQ(FindHandleObject(handle), nullptr);
}

TEST_F(SceneObjectScriptFunctions, StartAnimationPlaysAPartAnimationOnce) {
  auto* crate = new CPGameObject("crate");
  auto* lid = new CPGameObject("lid");
  crate->AddChild(lid);
  auto* open = new CPPartAnimation();
  // Three key matrices, the first identity and the other two moved 2 along z, so the lid ends 2 up
  // once the animation has run.
  open->SetKeys({PMatrix(), MatrixTranslation(0, 0, 2), MatrixTranslation(0, 0, 2)}, {0.5f, 0, 0});
  open->SetOwner(lid);
  lid->AddAnimation("open", open);
  // Listed in the level's extra objects so that RunPass updates the crate; the list is cleared
  // before the delete, so the level never holds a freed pointer.
  GetLevel()->GetExtraObjects().push_back(crate);
  crate->Activate(200);
  // Neither call names an animation (the second passes the number 5), so nothing starts and the
  // script still runs.
  ASSERT_TRUE(ExecWith(crate, "StartAnimation(object)\nStartAnimation(object, 5, 1)"));
  EXPECT_FALSE(open->IsStarted()) << "without a name nothing plays";
  // With the name 'open' the lid's animation starts and does not loop.
  ASSERT_TRUE(ExecWith(crate, "StartAnimation(object, 'open', 1, object)"));
  EXPECT_TRUE(open->IsStarted());
  EXPECT_FALSE(open->IsLooping());
  for (int i = 0; i < 60; ++i) {
    // Sixty passes make one second of simulated time, which is enough for the animation to end on
    // its last key and stop by itself.
    RunPass(1.0f / 60);
  }
  EXPECT_FLOAT_EQ(lid->GetAnimationMatrix().GetTranslation().z, 2);
  EXPECT_FALSE(open->IsStarted()) << "one pass";
  crate->Deactivate();
  GetLevel()->GetExtraObjects().clear();
  delete crate;
}

TEST_F(SceneObjectScriptFunctions, RaysThroughTheLevel) {
  // A clear line answers true and exactly the vector given; one into the
  // ground answers false and the unit direction.
  ASSERT_TRUE(
      Exec("clear, x, y, z = CrossPlayerRay(0, 40, 20, 0, 3, 4)\n"
           "hit, hx, hy, hz = CrossPlayerRay(0, 0, 5, 0, 0, -50)"));
  // Only the answer and the y and z parts are checked: 3 and 4 come back unchanged because nothing
  // blocks the ray.
  EXPECT_EQ(Get("clear"), "true");
  EXPECT_EQ(Get("y"), "3");
  EXPECT_EQ(Get("z"), "4");
  ASSERT_TRUE(
      Exec("r = table.concat({tostring(CrossInterfaceRay(0.5, 0.5))}, ',')\n"
           "n = select('#', CrossInterfaceRay(0.5, 0.5))"));
  // CrossInterfaceRay always answers five values while a level exists.
  EXPECT_EQ(Get("n"), "5");
  CPLevel::Destroy();
  // Deferred deletes are flushed so the level is really gone before the calls without a level run.
  FlushDeferredDeletes();
  ASSERT_TRUE(
      Exec("clear = CrossPlayerRay(0, 0, 5, 0, 0, 10)\n"
           "hit, object, gx, gy, zero = CrossInterfaceRay(0.5, 0.5)\n"
           "r = table.concat({tostring(hit), gx, gy, zero}, ',')"));
  EXPECT_EQ(Get("clear"), "false");
  // Without a level the interface ray still gives five values: false, an object slot left out of
  // the join, then three zeros.
  EXPECT_EQ(Get("r"), "false,0,0,0");
}

TEST_F(SceneObjectScriptFunctions, ThePlayersCarReadAndDriven) {
  CPVehicle* car = Player();
  ASSERT_NE(car->GetCar(), nullptr);
  car->GetCar()->SetNitroCharge(40);
  car->SetAbilityCount(2);
  m_gameData.maxAbilityCount = 5;
  ASSERT_TRUE(
      Exec("d = table.concat({GetPlayerDirection()}, ',')\nnitro = GetNitro()\n"
           "a = table.concat({ActivateAbilities()}, ',')\nSetAbilitiesCount(3.9)\n"
           "SetMaxAbilityCount(7)\nSetPlayerMana(12.5)\nmana = GetPlayerMana()\n"
           "dead = IsDead()\ngone = IsPlayerDead()\nnamed = IsPlayerDead('car')\n"
           "damage = GetPlayerDamage()\nforward = tostring(IsPlayerMoveForward())"));
  // The expected heading is the car's local -y axis turned by its orientation and normalised; only
  // x and y are compared, within 1e-5.
  const PVector3 heading = Vec3Normalize(
      Vec3TransformCoord(PVector3(0, -1, 0), MatrixRotationQuaternion(car->GetOrientation())));
  const std::vector<float> d = Numbers("d");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NEAR(d[0], heading.x, 1e-5f);
  EXPECT_NEAR(d[1], heading.y, 1e-5f);
  EXPECT_EQ(Get("nitro"), "40");
  // ActivateAbilities answers the car's count and then the game's maximum: 2 and 5.
  EXPECT_EQ(Get("a"), "2,5");
  // SetAbilitiesCount(3.9) stores 3, so the fraction is dropped.
  EXPECT_EQ(car->GetAbilityCount(), 3);
  EXPECT_EQ(m_gameData.maxAbilityCount, 7);
  // The mana set as 12.5 reads back as 12.
  EXPECT_EQ(Get("mana"), "12");
  EXPECT_EQ(Get("dead"), "false");
  EXPECT_EQ(Get("gone"), "false");
  EXPECT_EQ(Get("named"), "false");
  EXPECT_EQ(Get("damage"), "0");

  car->damageLevel = 100;
  ASSERT_TRUE(
      Exec("gone = IsPlayerDead()\nnamed = IsPlayerDead('car')\nother = IsPlayerDead('bmw')"));
  EXPECT_EQ(Get("gone"), "true");
  EXPECT_EQ(Get("named"), "true");
  EXPECT_EQ(Get("other"), "false");
  // The damage is set back so that the later throw acts on a live car.
  car->damageLevel = 0;

  // Locked, the car takes no input; the lock ends with the same call.
  ASSERT_TRUE(Exec("LockPlayers(true)"));
  EXPECT_TRUE(car->locked);
  // LockPlayers(true) and LockPlayer(false) act on the same lock flag.
  ASSERT_TRUE(Exec("LockPlayer(false)"));
  EXPECT_FALSE(car->locked);

  // A light-side car is thrown up from behind its middle.
  ASSERT_TRUE(Exec("ThrowPlayer(nil)"));
  // The car goes into a global named car, set between Load and Run.
  Load("ThrowPlayer(car)");
  SetGlobalHandle(*m_script, "car", car);
  Run();
  RunPass(1.0f / 60);
  // With no physics data the expression gives 0, which fails the greater-than-5 check instead of
  // dereferencing null.
  EXPECT_GT(car->GetPhysicData()
                ? GetPhysics()->GetSimulator()->GetVelocity(car->GetPhysicData()->GetRigidBody()).z
                : 0.0f,
            5.0f);

  // Without a level.
  CPLevel::Destroy();
  FlushDeferredDeletes();
  ASSERT_TRUE(
      Exec("dead = IsDead()\nn = select('#', IsPlayerDead()) + select('#', GetPlayerDirection())"
           " + select('#', GetNitro()) + select('#', GetPlayerMass())\nspeed = GetPlayerSpeed()\n"
           "msg = IsDamageMsg()\nPlayerApplyImpulse(1, 2, 3)\nStopPlayerCar()\nPleft()"));
  EXPECT_EQ(Get("dead"), "true");
  EXPECT_EQ(Get("n"), "0");
  EXPECT_EQ(Get("speed"), "0");
  EXPECT_EQ(Get("msg"), "false");
}

TEST_F(SceneObjectScriptFunctions, TheTuningAidStepsTheSelectedValue) {
  CPCar* car = Player()->GetCar();
  ASSERT_NE(car, nullptr);
  struct Case {
    const char* moves;
    int32_t index;
  };
  // The cases share one tuning index and run in order: Pup stops at 0, three Pdown reach 3, thirty
  // more stop at 18, and one Pup gives 17.
  for (const Case& c : {Case{"Pup()", 0}, Case{"Pdown() Pdown() Pdown()", 3},
                        Case{"for i = 1, 30 do Pdown() end", 18}, Case{"Pup()", 17}}) {
    SCOPED_TRACE(c.moves);
    ASSERT_TRUE(Exec(c.moves));
    EXPECT_EQ(m_render->GetTuningIndex(), c.index);
  }
  // Index 17 is the yaw inertia, in steps of 0.05.
  const float yaw = car->GetTuning().yawInertia;
  // Two steps up and one down leave one step of 0.05 on the yaw inertia.
  ASSERT_TRUE(Exec("Pright() Pright() Pleft()"));
  EXPECT_FLOAT_EQ(car->GetTuning().yawInertia, yaw + 0.05f);
  m_render->SetTuningIndex(8);
  const float damping = car->GetTuning().damping;
  ASSERT_TRUE(Exec("Pleft()"));
  // At index 8 one Pleft takes 10 off the damping.
  EXPECT_FLOAT_EQ(car->GetTuning().damping, damping - 10);
}

TEST_F(SceneObjectScriptFunctions, TheChaseCameraAndTheSunLight) {
  CPLevel* level = GetLevel();
  CPCamera* camera = level->GetCameraObject();
  ASSERT_TRUE(
      Exec("SetCameraPos(1, 2, 3)\nSetCameraZAngle(0.75)\nyaw = GetCameraZAngle()\n"
           "mode = GetCameraPlayer()\nf1 = GetFov1()\nf2 = GetFov2()"));
  EXPECT_EQ(camera->GetFocus(), PVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(camera->GetYaw(), 0.75f);
  EXPECT_EQ(Get("yaw"), "0.75");
  // Before any SetCamera the mode reads 0 and both field-of-view values read 50.
  EXPECT_EQ(Get("mode"), "0");
  EXPECT_EQ(Get("f1"), "50");
  EXPECT_EQ(Get("f2"), "50");

  // Orbiting: the clock starts again and a tilt is drawn; a second call with
  // the same behaviour draws nothing.
  level->SetLevelClock(9);
  ASSERT_TRUE(Exec("SetCamera(true)"));
  EXPECT_EQ(level->GetCameraBehaviour(), 1);
  EXPECT_EQ(level->GetLevelClock(), 0);
  const float tilt = camera->GetTilt();
  // The tilt is drawn from two radian values, -π/12 or -π/2, and exact float comparison holds
  // because the draw yields one of these two constants.
  EXPECT_TRUE(tilt == -0.2617994f || tilt == -1.5707964f) << tilt;
  camera->SetTilt(5);
  level->SetLevelClock(9);
  // 1 is truthy, so this asks again for orbiting; with the behaviour already 1, neither the tilt
  // nor the clock is touched.
  ASSERT_TRUE(Exec("SetCamera(1)"));
  EXPECT_EQ(camera->GetTilt(), 5);
  EXPECT_EQ(level->GetLevelClock(), 9);
  // Following again turns the camera to the car's heading.
  level->SetHeading(1.25f);
  ASSERT_TRUE(Exec("SetCamera(false)"));
  EXPECT_EQ(level->GetCameraBehaviour(), 0);
  // Going back to following copies the level heading, 1.25, into the camera yaw.
  EXPECT_FLOAT_EQ(camera->GetYaw(), 1.25f);

  // The sun light's fifteen numbers, set and read back in their order.
  ASSERT_TRUE(
      Exec("SetLight(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.25, 0.5, 0.75, 1, 0, 0, -1)\n"
           "l = table.concat({GetLight()}, ',')"));
  const PLight& sun = level->GetSunLight();
  EXPECT_FLOAT_EQ(sun.diffuse.g, 0.2f);
  EXPECT_FLOAT_EQ(sun.specular.a, 0.8f);
  EXPECT_FLOAT_EQ(sun.ambient.b, 0.75f);
  EXPECT_EQ(sun.direction, PVector3(0, 0, -1));
  const std::vector<float> light = Numbers("l");
  // From the checks, the order is diffuse RGBA in 0 to 3, specular RGBA in 4 to 7, ambient in 8 to
  // 11 and direction in 12 to 14, so index 10 is ambient blue and index 14 is direction z.
  ASSERT_EQ(light.size(), 15u);
  EXPECT_FLOAT_EQ(light[8], 0.25f);
  EXPECT_FLOAT_EQ(light[14], -1);

  CPLevel::Destroy();
  FlushDeferredDeletes();
  ASSERT_TRUE(
      Exec("SetCameraPos(1, 2, 3)\nSetCamera(true)\nSetLight(1)\n"
           "n = select('#', GetCameraZAngle()) + select('#', GetLight()) + "
           "select('#', GetFov1()) + select('#', GetCameraPlayer())"));
  // Without a level the setters run quietly and each getter answers nothing.
  EXPECT_EQ(Get("n"), "0");
}

TEST_F(SceneObjectScriptFunctions, PushesChangeTheCarsMomentumByTheirImpulse) {
  CPVehicle* car = Player();
  const PVector3 travel = SetTravelling();
  ASSERT_GT(Vec3Length(travel), 1.0f);
  const PVector3 at = car->GetPosition();
  // The point for the six-number form lies 1 above the car's position.
  const std::string point =
      std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z + 1);
  struct Case {
    std::string code;
    PVector3 impulse;
  };
  const Case cases[] = {
      {"ApplyImpulse(object, 0, 0, 300)", {0, 0, 300}},
      {"ApplyImpulse(nil, 0, 0, 300)", {}},
      {"PlayerApplyImpulse(100, -200, 0)", {100, -200, 0}},
      // Six numbers: the point first, then the impulse.
      {"PlayerApplyImpulse(" + point + ", 0, 50, 0)", {0, 50, 0}},
      // Against the travel, four times its length.
      {"StopPlayerCar()", travel * -4},
  };
  const float mass = car->GetPhysicData()->GetMass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // No pass runs between reading and calling, so gravity and friction do not enter the change,
    // and each case is measured from its own before value.
    const PVector3 before = Simulator()->GetVelocity(Body());
    ASSERT_TRUE(ExecWith(car, c.code));
    // The velocity change times the mass is the impulse, within 0.05 on each axis; the push above
    // the centre also spins the car, but its linear part is still (0, 50, 0).
    const PVector3 change = (Simulator()->GetVelocity(Body()) - before) * mass;
    EXPECT_NEAR(change.x, c.impulse.x, 0.05f);
    EXPECT_NEAR(change.y, c.impulse.y, 0.05f);
    EXPECT_NEAR(change.z, c.impulse.z, 0.05f);
  }
}

TEST_F(SceneObjectScriptFunctions, MovingForwardIsTravellingAwayFromTheCamera) {
  SetTravelling();
  CPCamera* camera = GetLevel()->GetCameraObject();
  const PVector3 at = Player()->GetPosition();
  struct Case {
    const char* what;
    PVector3 eye;
    const char* forward;
  };
  // The eye stands 10 m ahead or behind the car, or 10 m to the side and 1 m ahead or behind; in
  // each pair only the side of the eye along the +x travel changes the answer.
  const Case cases[] = {
      {"seen from behind", at + PVector3(-10, 0, 3), "true"},
      {"seen from ahead", at + PVector3(10, 0, 3), "false"},
      {"from the side, a little behind", at + PVector3(-1, -10, 3), "true"},
      {"from the side, a little ahead", at + PVector3(1, -10, 3), "false"},
  };
  // A fixed camera posed by SetFixedPose and then updated is what IsPlayerMoveForward reads;
  // without Update the old pose would answer.
  camera->SetFixed(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera->SetFixedPose(c.eye, at, PVector3(0, 0, 1));
    camera->Update();
    ASSERT_TRUE(Exec("forward = tostring(IsPlayerMoveForward())"));
    EXPECT_EQ(Get("forward"), c.forward);
  }
  CPLevel::Destroy();
  FlushDeferredDeletes();
  ASSERT_TRUE(Exec("n = select('#', IsPlayerMoveForward())"));
  EXPECT_EQ(Get("n"), "0");
}

TEST_F(SceneObjectScriptFunctions, MovingBackwardsIsHeadingAgainstTheTrack) {
  struct Case {
    float heading;
    float reference;
    const char* backwards;
  };
  const Case cases[] = {
      {0, 0, "false"},   {1.57f, 0, "false"},  {1.58f, 0, "true"},  {3.14f, 0, "true"},
      {4.7f, 0, "true"}, {4.713f, 0, "false"}, {-3.14f, 0, "true"}, {1, 7.2831855f, "false"},
      {4.2f, 1, "true"}, {0.5f, 2.2f, "true"}, {0.5f, 1, "false"},
  };
  CPLevel* level = GetLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.heading) + " " + std::to_string(c.reference));
    level->SetHeading(c.heading);
    level->SetReferenceAngle(c.reference);
    ASSERT_TRUE(Exec("backwards = tostring(IsPlayerMovingBackwards())"));
    EXPECT_EQ(Get("backwards"), c.backwards);
  }
  CPLevel::Destroy();
  FlushDeferredDeletes();
  ASSERT_TRUE(Exec("n = select('#', IsPlayerMovingBackwards())"));
  EXPECT_EQ(Get("n"), "0");
}

TEST_F(SceneObjectScriptFunctions, GloomIsTheCarsOwnFlag) {
  CPVehicle* car = Player();
  for (const bool gloom : {true, false}) {
    // IsInGloom answers the car's flag exactly as set; for nil it answers false.
    car->inGloom = gloom;
    ASSERT_TRUE(ExecWith(car, "inGloom = tostring(IsInGloom(object))\nnone = IsInGloom(nil)"));
    EXPECT_EQ(Get("inGloom"), gloom ? "true" : "false");
    EXPECT_EQ(Get("none"), "false");
  }
}

TEST_F(SceneObjectScriptFunctions, SpawnPutsTheCarUprightAtItsRespawnPointAndStopsIt) {
  CPVehicle* car = Player();
  SetTravelling();
  car->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 0.1f));
  // The respawn point is read before the spawn so the test can compare positions afterwards.
  const PVector3 point = car->GetRespawnPoint();
  // Spawn(nil) leaves the car as it was, still moving faster than 1 m/s.
  ASSERT_TRUE(ExecWith(car, "Spawn(nil)"));
  EXPECT_GT(Vec3Length(Simulator()->GetVelocity(Body())), 1.0f);
  ASSERT_TRUE(ExecWith(car, "Spawn(object)"));
  // Forced: a car leaning less than a respawn asks for is put back too.
  EXPECT_EQ(car->GetPosition(), point);
  // The car comes back turned a quarter turn about z with the lean removed, at rest, with a blink
  // timer of 1.
  EXPECT_EQ(car->GetOrientation(), QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  EXPECT_EQ(Simulator()->GetVelocity(Body()), PVector3());
  EXPECT_FLOAT_EQ(car->blinkTimer, 1);
}
