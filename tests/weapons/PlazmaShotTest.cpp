// The plasma ball: its straight flight with its light and its viewer-facing
// quad, what it hits by side, the push, the damage and the impact along the
// face, and its end past its range when it hits nothing. The plasma charge:
// its pieces closing in, following its owner, the shot it fires, its end
// without an owner, copies and pooled relaunches moving only their own pieces,
// and the atlas it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "ShotScene.h"
#include "engine/PEventCounts.h"
#include "vehicles/PPhysics.h"
#include "weapons/PPlazmaShot.h"
#include "weapons/PSPlazmaShot.h"
#include "weapons/PSimpleShot.h"
#include "world/PPhysicData.h"

namespace {

const CPSimpleShot* Mark(const ShotScene& scene) {
  return LiveShotNamed<CPSimpleShot>(scene, "mark");
}

// Speed 20, damage 8, half size 0.5, a blue light of range 6; its impact
// "mark" is a simple shot that stays where it was launched.
std::string BallLines(const std::string& side = "player") {
  return "ball s_plazma " + side + ";20;8;0.5;p.tga;a.fx;30;0.2;0.4;1;6;0.25;mark;none\n" +
         "mark simple mark.rdf;player;0;0;;none\n";
}

CPSPlazmaShot* LaunchBall(ShotScene& scene, const PVector3& from, const PVector3& along,
                          float value = -1) {
  scene.weapons.CreateShot("ball", from, along, value, {}, 0);
  return dynamic_cast<CPSPlazmaShot*>(scene.weapons.GetLiveShots().back().Get());
}

PVector3 Corner(const CPSPlazmaShot* ball, size_t i) {
  const CPVertex& v = ball->GetQuad()->GetWorldVertices()[i];
  return {v.x, v.y, v.z};
}

TEST(PlazmaBallShotTest, ItFliesStraightWithItsLightAndAQuadFacingTheViewer) {
  ShotScene scene;
  scene.Load(BallLines());
  scene.level.eye = PVector3(5, -20, 0);
  CPSPlazmaShot* ball = LaunchBall(scene, {0, 0, 0}, {3, 0, 0});
  scene.Frame(0.1f);
  ExpectNear(ball->GetBallPosition(), {2, 0, 0});
  // The light moves with the ball and keeps its record.
  ASSERT_NE(ball->GetLight(), nullptr);
  const PMatrix& world = ball->GetLight()->GetWorldMatrix();
  ExpectNear(Vec3TransformCoord(PVector3(), world), {2, 0, 0});
  auto* light = dynamic_cast<CPLight*>(ball->GetLight()->GetRenderObject());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetRecord().type, LIGHT_POINT);
  EXPECT_FLOAT_EQ(light->GetRecord().diffuse.b, 1);
  EXPECT_FLOAT_EQ(light->GetRecord().range, 6);
  EXPECT_FLOAT_EQ(light->GetRecord().attenuation1, 0.25f);
  // Across the flight and the line of sight (z here), 0.5 each way.
  ExpectNear(Corner(ball, 0), {1.5f, 0, -0.5f});
  ExpectNear(Corner(ball, 1), {2.5f, 0, -0.5f});
  ExpectNear(Corner(ball, 2), {2.5f, 0, 0.5f});
  ExpectNear(Corner(ball, 3), {1.5f, 0, 0.5f});
  EXPECT_FLOAT_EQ(ball->GetQuad()->GetWorldVertices()[0].tv0, 1);
  EXPECT_EQ(ball->GetQuad()->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(PlazmaBallShotTest, AHitPushesAndDamagesWhatItHitAndLaunchesTheImpactAlongTheFace) {
  ShotScene scene;
  scene.Load(BallLines());
  CPPhysics physics;
  physics.SetSimulatorFactory(
      [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, 0)); });
  physics.Init();
  CPGameObject* crate = scene.Box("crate", {5, 0, 0}, {0.5f, 0.5f, 0.5f});
  auto* data = new CPPhysicData(crate);
  crate->SetPhysicData(data);
  data->SetBox(1, 1, 1, 50);
  data->AddBox({}, {}, 1, 1, 1, 50);
  data->Attach(0);

  // The launch value is handed to the impact; the damage stays the parameter.
  // 2 units a frame: the face at 4.5 is met in the third.
  CPSPlazmaShot* ball = LaunchBall(scene, {}, {1, 0, 0}, 3);
  scene.Frame(0.1f);
  scene.Frame(0.1f);
  EXPECT_TRUE(IsLive(scene, ball));
  scene.Frame(0.1f);
  EXPECT_FALSE(IsLive(scene, ball));
  EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{"damage(8.00)"});
  ASSERT_NE(Mark(scene), nullptr);
  ExpectNear(Mark(scene)->GetPosition(), {4.5f, 0, 0});
  ExpectNear(Mark(scene)->GetLaunchDirection(), {-1, 0, 0});
  EXPECT_FLOAT_EQ(Mark(scene)->GetValue(), 3);
  // 50 along the flight on 50 kg.
  EXPECT_NEAR(physics.GetSimulator()->GetVelocity(data->GetRigidBody()).x, 1, 0.05f);
  crate->SetPhysicData(nullptr);
  physics.Shutdown();
}

TEST(PlazmaBallShotTest, ALightBrighterThanWhiteIsTakenAsWritten) {
  ShotScene scene;
  scene.Load("ball s_plazma player;20;8;0.5;p.tga;a.fx;30;2;0.4;3;6;0.25;mark;none\n");
  ASSERT_NE(scene.weapons.FindPool("ball"), nullptr) << scene.log.Text();
  EXPECT_TRUE(scene.log.Text().empty()) << scene.log.Text();
}

TEST(PlazmaBallShotTest, WhatItHitsDependsOnItsSide) {
  struct Case {
    const char* side;
    float stopsAt;
  };
  for (const Case& c : {Case{"player", 9.5f}, Case{"enemy", 4.5f}}) {
    SCOPED_TRACE(c.side);
    ShotScene scene;
    scene.Load(BallLines(c.side));
    scene.level.player = scene.Box("car", {5, 0, 0}, {0.5f, 1, 1}, false);
    scene.Box("wall", {10, 0, 0}, {0.5f, 5, 5});
    LaunchBall(scene, {}, {1, 0, 0});
    for (int i = 0; i < 10; ++i) {
      scene.Frame(0.1f);
    }
    ASSERT_NE(Mark(scene), nullptr);
    EXPECT_NEAR(Mark(scene)->GetPosition().x, c.stopsAt, 1e-3f);
  }
}

TEST(PlazmaBallShotTest, ABallThatHitsNothingBurstsPastItsRangePointingUp) {
  ShotScene scene;
  scene.Load(BallLines());
  CPSPlazmaShot* ball = LaunchBall(scene, {0, 0, 1}, {0, 1, 0});
  // 20 units a frame of 1 s: 140 is in range, 160 past it.
  for (int i = 0; i < 7; ++i) {
    scene.Frame(1);
  }
  ASSERT_TRUE(IsLive(scene, ball));
  EXPECT_FLOAT_EQ(ball->GetTravelled(), 140);
  scene.Frame(1);
  EXPECT_FALSE(IsLive(scene, ball));
  ASSERT_NE(Mark(scene), nullptr);
  ExpectNear(Mark(scene)->GetPosition(), {0, 160, 1});
  ExpectNear(Mark(scene)->GetLaunchDirection(), {0, 0, 1});
  // Launched again from its pool it flies its full range anew.
  CPSPlazmaShot* again = LaunchBall(scene, {}, {1, 0, 0});
  EXPECT_EQ(again, ball);
  EXPECT_FLOAT_EQ(again->GetTravelled(), 0);
}

}  // namespace

namespace {

// Charge 0.5 s, pieces on a sphere of radius 2, four of them, an atlas of
// 2 x 2 frames of 0.125 s; it fires "mark".
std::string ChargeLines(const std::string& atlas = "2;2;0.125") {
  return "charge plazma 0.5;2;4;10;p.tga;a.fx;0.3;" + atlas + ";mark;none\n" +
         "mark simple mark.rdf;player;0;0;;none\n";
}

CPPlazmaShot* LaunchCharge(ShotScene& scene, CPGameObject* owner) {
  scene.weapons.CreateShot("charge", {0, -2, 1}, {0, -1, 0}, -1, owner, 0);
  return dynamic_cast<CPPlazmaShot*>(scene.weapons.GetLiveShots().back().Get());
}

PVector3 WorldPosition(const CPGameObject* object) {
  return Vec3TransformCoord(PVector3(), object->GetWorldMatrix());
}

TEST(PlazmaChargeShotTest, ItGathersOnItsOwnerFollowsItAndFiresAlongItsTurn) {
  ShotScene scene;
  scene.Load(ChargeLines());
  CPGameObject* gun = scene.Box("gun", {10, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  CPPlazmaShot* charge = LaunchCharge(scene, gun);
  ASSERT_NE(charge, nullptr);
  ASSERT_EQ(charge->GetPieces().size(), 4u);
  for (CPGameObject* piece : charge->GetPieces()) {
    EXPECT_NEAR(Vec3Length(piece->GetPosition()), 2, 1e-4f);
  }
  // Frames of 0.125 s: k = 1, 0.75, 0.5, 0.25, 0 at the start of each.
  scene.Frame(0.125f);
  ExpectNear(WorldPosition(charge), {10, -2, 1});
  scene.Frame(0.125f);
  scene.Frame(0.125f);
  // The third update: k 0.5, frame 2 (0.25 s at 0.125 s a frame).
  for (CPGameObject* piece : charge->GetPieces()) {
    EXPECT_NEAR(Vec3Length(piece->GetPosition()), 1, 1e-4f);
    auto* sprite = dynamic_cast<CPSprite*>(piece->GetRenderObject());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetColor(), (255u - 127u) << 24 | 0x00FFFFFFu);
  }
  // The owner turns a quarter about z and moves: the charge goes with it.
  gun->SetPosition({20, 0, 0});
  gun->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  gun->UpdateTransform();
  scene.Frame(0.125f);
  ExpectNear(WorldPosition(charge), {22, 0, 1});
  EXPECT_EQ(Mark(scene), nullptr);
  // The fifth update sees the full charge and fires, along the turned -y.
  scene.Frame(0.125f);
  EXPECT_FALSE(IsLive(scene, charge));
  ASSERT_NE(Mark(scene), nullptr);
  ExpectNear(Mark(scene)->GetPosition(), {22, 0, 1});
  ExpectNear(Mark(scene)->GetLaunchDirection(), {1, 0, 0});
  EXPECT_FLOAT_EQ(Mark(scene)->GetValue(), -1);
}

// The charge's work is its final shot: a final shot the weapons file does not
// have fires nothing, and the charge counts no strike.
TEST(PlazmaChargeShotTest, ItStrikesOnlyWhenItsFinalShotFlies) {
  for (const char* last : {"mark", "gone"}) {
    SCOPED_TRACE(last);
    ShotScene scene;
    CPEventCounts::Start("counts.txt");
    scene.Load(std::string("charge plazma 0.5;2;4;10;p.tga;a.fx;0.3;2;2;0.125;") + last +
               ";none\nmark simple mark.rdf;player;0;0;;none\n");
    CPGameObject* gun = scene.Box("gun", {10, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
    CPPlazmaShot* charge = LaunchCharge(scene, gun);
    for (int frame = 0; frame < 5; ++frame) {
      scene.Frame(0.125f);
    }
    std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
    CPEventCounts::Finish();
    EXPECT_FALSE(IsLive(scene, charge));
    EXPECT_EQ(counts["struck.plazma"], std::string(last) == "mark" ? 1 : 0);
  }
}

TEST(PlazmaChargeShotTest, EachPieceTakesItsTurnsRandomNumbersYawPitchThenRoll) {
  ShotScene scene;
  scene.Load(ChargeLines());
  CPGameObject* gun = scene.Box("gun", {10, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  const std::vector<int> draws = RandomDraws(99, 12);
  CPPlazmaShot* charge = LaunchCharge(scene, gun);
  ASSERT_NE(charge, nullptr);
  ASSERT_EQ(charge->GetPieces().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const PMatrix turn = MatrixRotationYawPitchRoll(2 * kPi * Fraction(draws[3 * i]),
                                                    2 * kPi * Fraction(draws[3 * i + 1]),
                                                    2 * kPi * Fraction(draws[3 * i + 2]));
    ExpectNear(charge->GetPieces()[i]->GetPosition(), Vec3TransformCoord(PVector3(0, 0, 2), turn));
  }
}

TEST(PlazmaChargeShotTest, WithoutAnOwnerOrOnceTheOwnerIsGoneItEndsWithoutFiring) {
  ShotScene scene;
  scene.Load(ChargeLines());
  CPPlazmaShot* orphan = LaunchCharge(scene, nullptr);
  scene.Frame(0.125f);
  EXPECT_FALSE(IsLive(scene, orphan));
  auto gun = std::make_unique<CPGameObject>("gun");
  CPPlazmaShot* charge = LaunchCharge(scene, gun.get());
  scene.Frame(0.125f);
  EXPECT_TRUE(IsLive(scene, charge));
  gun.reset();
  scene.Frame(0.125f);
  EXPECT_FALSE(IsLive(scene, charge));
  EXPECT_EQ(Mark(scene), nullptr);
}

// Each copy moves its own pieces, and a charge taken again from its pool
// starts its own pieces anew: none moves the prototype's or another's.
TEST(PlazmaChargeShotTest, CopiesAndPooledRelaunchesMoveOnlyTheirOwnPieces) {
  ShotScene scene;
  scene.Load(ChargeLines());
  CPGameObject* gun = scene.Box("gun", {10, 0, 0}, {0.2f, 0.2f, 0.2f}, false);
  const auto* prototype =
      dynamic_cast<const CPPlazmaShot*>(scene.weapons.FindPool("charge")->front().Get());
  ASSERT_NE(prototype, nullptr);
  const auto expectRadius = [](const CPPlazmaShot* charge, float radius) {
    ASSERT_EQ(charge->GetPieces().size(), 4u);
    for (CPGameObject* piece : charge->GetPieces()) {
      EXPECT_NEAR(Vec3Length(piece->GetPosition()), radius, 1e-4f);
    }
  };
  CPPlazmaShot* first = LaunchCharge(scene, gun);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 5; ++i) {
    scene.Frame(0.125f);
  }
  ASSERT_FALSE(IsLive(scene, first));
  // Back in its pool, the same charge is launched again; a second one is a
  // new copy while the first charges.
  CPPlazmaShot* again = LaunchCharge(scene, gun);
  ASSERT_EQ(again, first);
  expectRadius(again, 2);
  scene.Frame(0.125f);
  scene.Frame(0.125f);
  CPPlazmaShot* copy = LaunchCharge(scene, gun);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, first);
  expectRadius(copy, 2);
  scene.Frame(0.125f);
  // The relaunched one at its third update (k 0.5), the copy at its first.
  expectRadius(again, 1);
  expectRadius(copy, 2);
  scene.Frame(0.125f);
  expectRadius(copy, 1.5f);
  for (CPGameObject* piece : copy->GetPieces()) {
    auto* sprite = dynamic_cast<CPSprite*>(piece->GetRenderObject());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetColor(), (255u - 191u) << 24 | 0x00FFFFFFu);
  }
  // The prototype's pieces were never launched: still at its centre.
  for (CPGameObject* piece : prototype->GetPieces()) {
    ExpectNear(piece->GetPosition(), {0, 0, 0});
  }
}

TEST(PlazmaChargeShotTest, AnAtlasWithoutColumnsRowsOrTimePerFrameIsRefused) {
  struct Case {
    const char* atlas;
    const char* reason;
  };
  const Case cases[] = {
      {"0;2;0.125", "parameter 8 (atlas columns) \"0\""},
      {"2;0;0.125", "parameter 9 (atlas rows) \"0\""},
      {"2;2;0", "parameter 10 (seconds per atlas frame) \"0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atlas);
    ShotScene scene;
    scene.Load(ChargeLines(c.atlas));
    EXPECT_TRUE(scene.log.Contains("\"charge\": " + std::string(c.reason))) << scene.log.Text();
    EXPECT_EQ(scene.weapons.FindPool("charge"), nullptr);
  }
  // More pieces than a charge may carry, or a wider atlas, are cut down
  // with a log line.
  {
    ShotScene scene;
    scene.Load("charge plazma 0.5;2;5000;10;p.tga;a.fx;0.3;100;2;0.125;mark;none\n");
    const auto* pool = scene.weapons.FindPool("charge");
    ASSERT_NE(pool, nullptr) << scene.log.Text();
    EXPECT_EQ(dynamic_cast<const CPPlazmaShot*>(pool->front().Get())->GetPieces().size(), 256u);
    EXPECT_TRUE(scene.log.Contains("parameter 3 (piece count) \"5000\" taken as 256"));
    EXPECT_TRUE(scene.log.Contains("parameter 8 (atlas columns) \"100\" taken as 64"));
  }
  // A one-frame atlas runs: the frame table has the one whole rectangle.
  ShotScene scene;
  scene.Load(ChargeLines("1;1;0.125"));
  ASSERT_NE(scene.weapons.FindPool("charge"), nullptr);
  const auto* prototype =
      dynamic_cast<const CPPlazmaShot*>(scene.weapons.FindPool("charge")->front().Get());
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(prototype->GetFrames(), (std::vector<std::array<float, 4>>{{0, 0, 1, 1}}));
}

}  // namespace
