// The explosion: its secondary shots, the blast by distance and variant, the
// glow sprites, the turn towards the viewer from every side, the flash and the
// light over time, a pooled explosion launched again beside a fresh one, and
// explosions cleared in their lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Render/PSprite.h"
#include "ShotScene.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "support/ParticleTables.h"
#include "vehicles/PPhysics.h"
#include "weapons/PSExplosionShot.h"
#include "world/PPhysicData.h"

namespace {

// Radius 4 (blast reach 6), blast impulse factor 10, damage factor 2, a 2 x 2
// atlas at 10 frames per second (0.4 s), three glow sprites with size step
// `step`, secondary shots `secondary`.
std::string Line(const std::string& kind = "s_explosion", const std::string& secondary = "",
                 const std::string& step = "1") {
  return "boom " + kind + " glow.tga;" + secondary + ";text;1;10;2;2;2;10;4;3;" + step +
         ";0.5;1,0.5,0.25;fire;2;smoke;3;spot;none\n" +
         "chip trasser player;0.001;0;0.1;t.tga;a.fx;25;none;0;none\n";
}

CPSExplosionShot* LaunchBlast(ShotScene& scene, const PVector3& at,
                              const PVector3& direction = {}) {
  scene.weapons.CreateShot("boom", at, direction, -1, {}, 0);
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    if (auto* boom = dynamic_cast<CPSExplosionShot*>(shot.Get())) {
      return boom;
    }
  }
  return nullptr;
}

// A world with real bodies for the blast to push.
class Blast {
 public:
  Blast() {
    physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, 0)); });
    physics.Init();
  }
  CPGameObject* Crate(ShotScene& scene, const PVector3& at, const PVector3& half) {
    return GiveBody(scene.Box("crate", at, half), half);
  }
  CPGameObject* GiveBody(CPGameObject* crate, const PVector3& half) {
    auto* data = new CPPhysicData(crate);
    crate->SetPhysicData(data);
    data->SetBox(2 * half.x, 2 * half.y, 2 * half.z, 10);
    data->AddBox({}, {}, 2 * half.x, 2 * half.y, 2 * half.z, 10);
    data->Attach(0);
    return crate;
  }
  PVector3 Velocity(CPGameObject* crate) {
    return physics.GetSimulator()->GetVelocity(crate->GetPhysicData()->GetRigidBody());
  }
  CPPhysics physics;
};

TEST(SExplosionShotTest, APrototypeThrowingItselfIsRefusedAndOthersAreThrownUpwards) {
  ShotScene scene;
  scene.Load(Line("s_explosion", "chip,boom"));
  EXPECT_EQ(scene.weapons.FindPool("boom"), nullptr);
  EXPECT_TRUE(scene.log.Contains("\"boom\" refused"));
  scene.weapons.CreateShot("boom", {}, {}, -1, {}, 0);
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());

  ShotScene fine;
  fine.Load(Line("s_explosion", "chip,chip"));
  ASSERT_NE(LaunchBlast(fine, {1, 2, 3}), nullptr);
  int chips = 0;
  for (const auto& shot : fine.weapons.GetLiveShots()) {
    if (shot->GetPrototypeName() == "chip") {
      ++chips;
      EXPECT_FLOAT_EQ(shot->GetLaunchPosition().z, 3.5f);
      EXPECT_FLOAT_EQ(shot->GetLaunchPosition().x, 1);
    }
  }
  EXPECT_EQ(chips, 2);
}

TEST(SExplosionShotTest, TheBlastPushesAndDamagesByDistanceAndLeavesWhatLiesBeyondIt) {
  ShotScene scene;
  scene.Load(Line());
  Blast world;
  CPGameObject* near = world.Crate(scene, {2, 0, 0}, {0.5f, 0.5f, 0.5f});
  // Its centre 7 away, beyond the reach of 6, its box reaching into it.
  CPGameObject* far = world.Crate(scene, {0, 7, 0}, {2, 2, 2});
  ASSERT_NE(LaunchBlast(scene, {0, 0, 0}), nullptr);
  // Reach 6 - 2 = 4, times the damage factor 2; the far crate takes 0.
  std::vector<std::string> commands = scene.TakeCommands();
  std::sort(commands.begin(), commands.end());
  EXPECT_EQ(commands, (std::vector<std::string>{"damage(0.00)", "damage(8.00)"}));
  // 4 x 10 on 10 kg outwards; nothing pulls the far crate in.
  world.physics.GetSimulator()->Advance(0.001f, 1);
  EXPECT_NEAR(world.Velocity(near).x, 4, 0.1f);
  EXPECT_NEAR(Vec3Length(world.Velocity(far)), 0, 1e-4f);
}

TEST(SExplosionShotTest, ItBlastsInTheOrderTheObjectsWereMadeAndEachOnceWhenNamedTwice) {
  ShotScene scene;
  scene.Load(Line());
  // The first made 2 away (8 of damage), the second 4 away (4), behind the
  // first in memory; the query names each twice.
  Blast world;
  BoxesAgainstTheirSerials boxes(scene, {2, 0, 0}, {4, 0, 0}, {0.5f, 0.5f, 0.5f});
  world.GiveBody(boxes.first, {0.5f, 0.5f, 0.5f});
  world.GiveBody(boxes.second, {0.5f, 0.5f, 0.5f});
  scene.level.scenery.push_back(boxes.second);
  scene.level.scenery.push_back(boxes.first);
  ASSERT_NE(LaunchBlast(scene, {0, 0, 0}), nullptr);
  EXPECT_EQ(scene.TakeCommands(), (std::vector<std::string>{"damage(8.00)", "damage(4.00)"}));
  // The same explosion from the pool, far from both, blasts nothing.
  for (int frame = 0; frame < 100 && !scene.weapons.GetLiveShots().empty(); ++frame) {
    scene.Frame(0.1f);
  }
  ASSERT_EQ(scene.weapons.FindPool("boom")->size(), 2u);
  ASSERT_NE(LaunchBlast(scene, {100, 0, 0}), nullptr);
  EXPECT_TRUE(scene.TakeCommands().empty());
}

TEST(SExplosionShotTest, ItsBurstsDrawTheirRandomNumbersOneByOneInTheOrderOfTheRules) {
  ShotScene scene;
  WriteParticleTables("fire f.tga a.fx 1 1 0 0 2\nsmoke s.tga a.fx 1 1 0 0 2\n",
                      "spot s.tga spot_blend.fx 1 1 0 0 0\n");
  CPParticlesManager particles;
  ASSERT_TRUE(particles.Start()) << scene.log.Text();
  scene.Load(Line());
  // Two fire particles (a turn, a velocity, a growth and a lifetime each),
  // then the smoke: an offset, a velocity, a growth and a lifetime.
  const std::vector<int> draws = RandomDraws(4711, 24);
  const auto r = [&](size_t i) { return Fraction(draws[i]); };
  ASSERT_NE(LaunchBlast(scene, {1, 2, 3}), nullptr);
  const CPParticle& fire = particles.FindType("fire")->GetParticles().front();
  const PMatrix turn = MatrixRotationYawPitchRoll(2 * kPi * r(0), 2 * kPi * r(1), 2 * kPi * r(2));
  ExpectNear(fire.position, PVector3(1, 2, 3) + Vec3TransformCoord(PVector3(0, 0, 3.6f), turn));
  ExpectNear(fire.velocity, {0.4f * r(3) - 0.2f, 0.4f * r(4) - 0.2f, 2.5f * r(5) + 0.5f});
  EXPECT_FLOAT_EQ(fire.lifetime, 0.4f * r(7) + 0.5f);
  const CPParticle& smoke = particles.FindType("smoke")->GetParticles().front();
  ExpectNear(smoke.position,
             PVector3(1, 2, 3) + PVector3(2 * r(16) - 1, 2 * r(17) - 1, 2 * r(18) - 1));
  ExpectNear(smoke.velocity, {0.8f * r(19) - 0.4f, 0.8f * r(20) - 0.4f, 0.5f * r(21) + 4.5f});
  EXPECT_FLOAT_EQ(smoke.lifetime, 2 * r(23) + 2.2f);
  particles.ClearAll();
}

// A type that fills up during a burst drops the rest of it, while the burst
// goes on drawing their numbers: what comes after it draws what it would
// have drawn with room for all.
TEST(SExplosionShotTest, AFullTypeDropsTheRestOfItsBurstButNotItsDraws) {
  ShotScene scene;
  WriteParticleTables("fire f.tga a.fx 1 1 0 0 2\nsmoke s.tga a.fx 1 1 0 0 2\n");
  CPParticlesManager particles;
  ASSERT_TRUE(particles.Start()) << scene.log.Text();
  scene.Load(Line());
  // Two explosions with room for every particle, then the same two with room
  // for one fire particle and three smoke: the second's all dropped.
  const auto twoBlasts = [&] {
    SRand(4711);
    std::vector<int> after;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(LaunchBlast(scene, {1, 2, 3}), nullptr);
      after.push_back(Rand());
    }
    return after;
  };
  const std::vector<int> roomy = twoBlasts();
  EXPECT_EQ(particles.FindType("fire")->GetParticleCount(), 4u);
  particles.ClearAll();
  particles.FindType("fire")->SetDrawLimit(1);
  particles.FindType("smoke")->SetDrawLimit(3);
  EXPECT_EQ(twoBlasts(), roomy);
  EXPECT_EQ(particles.FindType("fire")->GetParticleCount(), 1u);
  EXPECT_EQ(particles.FindType("smoke")->GetParticleCount(), 3u);
  EXPECT_TRUE(scene.log.Contains("type \"fire\" holds 1 live particles"));
  EXPECT_TRUE(scene.log.Contains("type \"smoke\" holds 3 live particles"));
  particles.ClearAll();
}

TEST(SExplosionShotTest, TheQuietVariantPushesButTellsNoScript) {
  ShotScene scene;
  scene.Load(Line("s_explosion1"));
  Blast world;
  CPGameObject* crate = world.Crate(scene, {0, -3, 0}, {0.5f, 0.5f, 0.5f});
  CPSExplosionShot* boom = LaunchBlast(scene, {0, 0, 0});
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->GetVariant(), 1);
  EXPECT_TRUE(scene.TakeCommands().empty());
  world.physics.GetSimulator()->Advance(0.001f, 1);
  EXPECT_NEAR(world.Velocity(crate).y, -3, 0.1f);
}

TEST(SExplosionShotTest, GlowSpritesShrinkByTheirStepAndNeverBelowNothing) {
  struct Case {
    const char* step;
    float sizes[4];  // three glow sprites, then the flash
  };
  const Case cases[] = {{"1", {4, 3, 2, 1}}, {"3", {4, 1, 0, 0}}};
  for (const Case& c : cases) {
    ShotScene scene;
    scene.Load(Line("s_explosion", "", c.step));
    CPSExplosionShot* boom = LaunchBlast(scene, {});
    ASSERT_NE(boom, nullptr);
    ASSERT_EQ(boom->GetGlowSprites().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(boom->GetGlowSprites()[i]->GetHalfSize(), c.sizes[i]) << c.step;
    }
    auto* flash = dynamic_cast<CPSprite*>(boom->GetFlash()->GetRenderObject());
    ASSERT_NE(flash, nullptr);
    EXPECT_FLOAT_EQ(flash->GetHalfSize(), c.sizes[3]) << c.step;
  }
}

TEST(SExplosionShotTest, ItTurnsItsUpAxisTowardsTheViewerFromEverySide) {
  const PVector3 eyes[] = {{0, 0, 50}, {0, 0, -50}, {30, 0, 0}, {10, -20, 5}};
  for (const PVector3& eye : eyes) {
    ShotScene scene;
    scene.Load(Line());
    scene.level.eye = eye;
    CPSExplosionShot* boom = LaunchBlast(scene, {});
    ASSERT_NE(boom, nullptr);
    scene.Frame(0.01f);
    const PVector3 up =
        Vec3TransformNormal(PVector3(0, 0, 1), MatrixRotationQuaternion(boom->GetOrientation()));
    const PVector3 toEye = Vec3Normalize(eye);
    EXPECT_NEAR(up.x, toEye.x, 1e-4f) << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_NEAR(up.y, toEye.y, 1e-4f) << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_NEAR(up.z, toEye.z, 1e-4f) << eye.x << " " << eye.y << " " << eye.z;
  }
}

TEST(SExplosionShotTest, TheFlashAndLightFadeAndTheAtlasEndsItThenAPooledOneStartsAfresh) {
  ShotScene scene;
  scene.Load(Line());
  CPSExplosionShot* boom = LaunchBlast(scene, {0, 0, 2}, {0, 0, 2});
  ASSERT_NE(boom, nullptr);
  EXPECT_FLOAT_EQ(boom->GetLight().position.z, 1);
  EXPECT_FLOAT_EQ(boom->GetLight().range, 12);
  scene.Frame(0.1f);
  EXPECT_FLOAT_EQ(boom->GetLight().diffuse.r, 1);
  EXPECT_EQ(boom->GetFrameIndex(), 1);
  scene.Frame(0.1f);
  // 0.1 s in: k = 0.75.
  EXPECT_FLOAT_EQ(boom->GetLight().diffuse.g, 0.375f);
  EXPECT_TRUE(boom->GetFlash()->IsVisible());
  scene.Frame(0.1f);
  scene.Frame(0.1f);
  // The fifth update comes at 0.4 s: the atlas of four frames has run out.
  EXPECT_EQ(boom->GetFrameIndex(), 4);
  scene.Frame(0.1f);
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(scene.weapons.FindPool("boom")->back().Get(), boom);

  EXPECT_EQ(LaunchBlast(scene, {}), boom);
  EXPECT_EQ(boom->GetFrameIndex(), 0);
  EXPECT_FLOAT_EQ(boom->GetLight().diffuse.r, 1);
  EXPECT_TRUE(boom->GetFlash()->IsVisible());
}

TEST(SExplosionShotTest, AFreshCopyAndAPooledOneLaunchedAtOnePlaceStandTheSameToTheBit) {
  ShotScene scene;
  scene.Load(Line());
  scene.level.eye = {10, -20, 5};
  ASSERT_NE(LaunchBlast(scene, {0, 0, 2}, {0, 0, 2}), nullptr);
  for (int i = 0; i < 5; ++i) {
    scene.Frame(0.1f);
  }
  ASSERT_TRUE(scene.weapons.GetLiveShots().empty());
  // The first comes from the pool, the second is a fresh copy of the
  // prototype.
  const PVector3 at(123.25f, -45.5f, 6.75f);
  scene.weapons.CreateShot("boom", at, {0.3f, 0.1f, 1}, -1, {}, 0);
  scene.weapons.CreateShot("boom", at, {0.3f, 0.1f, 1}, -1, {}, 0);
  std::vector<CPShot*> booms;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    if (shot->GetPrototypeName() == "boom") {
      booms.push_back(shot.Get());
    }
  }
  ASSERT_EQ(booms.size(), 2u);
  scene.Frame(0.01f);
  std::vector<CPSmartPtr<CPGameObject>> pooled;
  std::vector<CPSmartPtr<CPGameObject>> fresh;
  booms[0]->CollectObjects(pooled);
  booms[1]->CollectObjects(fresh);
  ASSERT_EQ(fresh.size(), pooled.size());
  for (size_t i = 0; i < pooled.size(); ++i) {
    EXPECT_EQ(
        std::memcmp(&fresh[i]->GetWorldMatrix(), &pooled[i]->GetWorldMatrix(), sizeof(PMatrix)), 0)
        << "object " << i;
    EXPECT_EQ(std::memcmp(&fresh[i]->GetCullBox(), &pooled[i]->GetCullBox(), sizeof(CPAxisBox)), 0)
        << "object " << i;
  }
}

// Clearing the live shots deletes the explosions with the rest, wherever
// their lives stood: their pool keeps what it held, and the next launch is a
// fresh copy. Nothing of them stays in the level's physics world.
TEST(SExplosionShotTest, AClearedExplosionIsDeletedAndItsPoolKeepsWhatItHeld) {
  ShotScene scene;
  scene.Load(Line("s_explosion", "chip,chip"));
  Blast world;
  world.Crate(scene, {2, 0, 0}, {0.5f, 0.5f, 0.5f});
  const size_t bodies = world.physics.GetSimulator()->GetBodyCount();
  // Each with its two chips; some cleared at launch, some in the flash.
  const size_t launched = 6;
  for (size_t i = 0; i < launched; ++i) {
    scene.weapons.CreateShot("boom", {0, 0, float(i)}, {}, -1, {}, 0);
    if (i == launched / 2) {
      scene.Frame(0.1f);
    }
  }
  std::vector<uint64_t> booms;
  std::vector<uint64_t> chips;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    (shot->GetPrototypeName() == "chip" ? chips : booms).push_back(shot->GetSerial());
  }
  ASSERT_EQ(booms.size(), launched);
  scene.weapons.ClearShots();
  EXPECT_TRUE(scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(scene.weapons.FindPool("boom")->size(), 1u);
  EXPECT_EQ(scene.weapons.FindPool("chip")->size(), 1u);
  FlushDeferredDeletes();
  EXPECT_EQ(world.physics.GetSimulator()->GetBodyCount(), bodies);
  EXPECT_EQ(std::count_if(booms.begin(), booms.end(), IsLiveSerial), 0);
  EXPECT_EQ(std::count_if(chips.begin(), chips.end(), IsLiveSerial), 0);
  scene.weapons.CreateShot("boom", {}, {}, -1, {}, 0);
  const CPSExplosionShot* next = nullptr;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    next = next ? next : dynamic_cast<const CPSExplosionShot*>(shot.Get());
  }
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::count(booms.begin(), booms.end(), next->GetSerial()), 0);
  EXPECT_EQ(next->GetFrameIndex(), 0);
  EXPECT_TRUE(next->GetFlash()->IsVisible());
}

// Copies are built from the prototype's tree: none may share a visual or a
// child with it, so that their whole lives (fading flash, hidden flash, atlas
// frames, turns towards the viewer) leave the prototype as it was read.
TEST(SExplosionShotTest, ItsCopiesLiveOutTheirLivesWithoutChangingThePrototype) {
  ShotScene scene;
  scene.Load(Line());
  scene.level.eye = {10, -20, 5};
  const auto* prototype =
      dynamic_cast<const CPSExplosionShot*>(scene.weapons.FindPool("boom")->front().Get());
  ASSERT_NE(prototype, nullptr);
  struct Look {
    PMatrix world;
    PVector3 position;
    CPRenderKind kind;
    bool visible;
    uint32_t color;
    const CPObject* visual;
  };
  const auto lookOf = [](const CPShot& shot) {
    std::vector<CPSmartPtr<CPGameObject>> objects;
    const_cast<CPShot&>(shot).CollectObjects(objects);
    std::vector<Look> looks;
    for (const auto& object : objects) {
      const auto* sprite = dynamic_cast<const CPSprite*>(object->GetRenderObject());
      looks.push_back({object->GetWorldMatrix(), object->GetPosition(), object->GetRenderKind(),
                       object->IsVisible(), sprite ? sprite->GetColor() : 0,
                       object->GetRenderObject()});
    }
    return looks;
  };
  const std::vector<Look> before = lookOf(*prototype);
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(before[0].kind, RENDERKIND_NONE);

  std::vector<CPSExplosionShot*> copies;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(LaunchBlast(scene, {5.0f * float(i), 1, 2}, {0, 1, 1}));
    scene.Frame(0.1f);
  }
  for (const CPSExplosionShot* copy : copies) {
    ASSERT_NE(copy, nullptr);
    for (const Look& look : lookOf(*copy)) {
      for (const Look& own : before) {
        EXPECT_FALSE(look.visual != nullptr && look.visual == own.visual);
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    scene.Frame(0.1f);
  }
  ASSERT_TRUE(scene.weapons.GetLiveShots().empty());

  const std::vector<Look> after = lookOf(*prototype);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(std::memcmp(&after[i].world, &before[i].world, sizeof(PMatrix)), 0) << i;
    EXPECT_EQ(std::memcmp(&after[i].position, &before[i].position, sizeof(PVector3)), 0) << i;
    EXPECT_EQ(after[i].kind, before[i].kind) << i;
    EXPECT_EQ(after[i].visible, before[i].visible) << i;
    EXPECT_EQ(after[i].color, before[i].color) << i;
    EXPECT_EQ(after[i].visual, before[i].visual) << i;
  }
  EXPECT_EQ(prototype->GetFrameIndex(), 0);
  EXPECT_TRUE(prototype->GetFlash()->IsVisible());
  EXPECT_FLOAT_EQ(prototype->GetLight().diffuse.r, 1);
  EXPECT_FLOAT_EQ(prototype->GetLight().position.z, 0);
}

TEST(SExplosionShotTest, ParametersThatDoNotFitAreRefusedWithTheReason) {
  const char* lines[] = {
      "boom s_explosion g.tga;;t;1;1;1;0;2;10;4;3;1;0.5;1,1,1;f;2;s;3;p;none\n",
      "boom s_explosion g.tga;;t;1;1;1;2;-1;10;4;3;1;0.5;1,1,1;f;2;s;3;p;none\n",
      "boom s_explosion g.tga;;t;1;1;1;2;2;10;4;3;1;0.5;1,1;f;2;s;3;p;none\n",
  };
  for (const char* line : lines) {
    ShotScene scene;
    scene.Load(line);
    EXPECT_EQ(scene.weapons.FindPool("boom"), nullptr) << line;
  }
}

TEST(SExplosionShotTest, ValuesThatWouldBreakItAreTakenAsTheNearestUsableWithALogLine) {
  struct Case {
    const char* line;
    const char* note;
  };
  const Case cases[] = {
      // No radius would divide the light's reach by nothing; no frames a
      // second would never end it; an atlas side past 64 or a burst past
      // 10000 particles is more than one explosion may make.
      {"boom s_explosion g.tga;;t;1;1;1;2;2;10;0;3;1;0.5;1,1,1;f;2;s;3;p;none\n",
       "parameter 10 (radius) \"0\" taken as 0.001"},
      {"boom s_explosion g.tga;;t;1;1;1;2;2;0;4;3;1;0.5;1,1,1;f;2;s;3;p;none\n",
       "parameter 9 (atlas frames per second) \"0\" taken as 0.001"},
      {"boom s_explosion g.tga;;t;1;1;1;2;500;10;4;3;1;0.5;1,1,1;f;2;s;3;p;none\n",
       "parameter 8 (atlas rows) \"500\" taken as 64"},
      {"boom s_explosion g.tga;;t;1;1;1;2;2;10;4;3;1;0.5;1,1,1;f;99999;s;3;p;none\n",
       "parameter 16 (first particle count) \"99999\" taken as 10000"},
      // A light brighter than white and negative factors break nothing.
      {"boom s_explosion g.tga;;t;-1;-1;-1;2;2;10;4;3;1;0.5;2,3,4;f;2;s;3;p;none\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ShotScene scene;
    scene.Load(c.line);
    EXPECT_NE(scene.weapons.FindPool("boom"), nullptr) << scene.log.Text();
    if (c.note) {
      EXPECT_TRUE(scene.log.Contains(std::string("line 1: \"boom\": ") + c.note))
          << scene.log.Text();
    } else {
      EXPECT_TRUE(scene.log.Text().empty()) << scene.log.Text();
    }
  }
}

}  // namespace
