// Debris and the ground explosion: pieces thrown by their direction with a
// spin, on bodies that pass through each other, until their lifetime; the
// particles a "gib1" piece drops above the ground; the lift out of the
// ground; the lines refused; pooled pieces thrown again without growth; and
// the ground explosion's models flying out with their trails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ShotScene.h"
#include "engine/PConfig.h"
#include "meshgen/MeshWriter.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "support/TempDir.h"
#include "vehicles/PPhysics.h"
#include "weapons/PGExplosionShot.h"
#include "weapons/PGibShot.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

constexpr float kPieceMass = 8;
constexpr float kPieceSize = 0.4f;

// A model of a box of the size; with a rigid body of the mass unless the mass
// is negative.
void WriteModel(const std::string& name, float mass) {
  meshgen::Node root;
  root.name = name;
  root.AddBox(0, 0, 0, kPieceSize, kPieceSize, kPieceSize, 0xFF806040);
  meshgen::BoxRecord box;
  box.half[0] = box.half[1] = box.half[2] = kPieceSize / 2;
  root.boxes.push_back(box);
  meshgen::MeshFile file;
  file.p3d = mass >= 0;
  if (file.p3d) {
    root.physics.a = root.physics.b = root.physics.c = kPieceSize;
    root.physics.mass = mass;
    meshgen::Shape shape;
    shape.a = shape.b = shape.c = kPieceSize;
    shape.mass = mass;
    root.shapes.push_back(shape);
  }
  file.roots.push_back(root);
  const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
  const std::string mesh = name + (file.p3d ? ".p3d" : ".msh");
  TempDir::WriteFile("data/meshes/" + mesh, std::string(bytes.begin(), bytes.end()));
  TempDir::WriteFile("data/meshes/" + name + ".rdf", "mesh = " + mesh + "\n");
}

class DebrisShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SRand(5);
    g_Settings = CPSettings();
    WriteModel("piece", kPieceMass);
    WriteModel("flat", -1);
    TempDir::WriteFile("data/particles.dat",
                       "gib1 g.tga a.fx 1 1 0 0 2\nchip c.tga a.fx 1 1 0 0 2\n"
                       "smoke s.tga a.fx 1 1 0 0 2\n");
    TempDir::WriteFile("data/spots.dat", "");
    TempDir::WriteFile("data/particlesystems.dat",
                       "puff smoke 3 0.3 0.4 1 1.2 30 0 0 1 0.4 0 0.15 0.1 0.1 0\n");
    TempDir::WriteFile("data/flames.dat", "");
    ASSERT_TRUE(m_particles.Start()) << m_scene.log.Text();
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    m_physics.Init();
  }
  void TearDown() override {
    m_particles.ClearAll();
    m_physics.Shutdown();
    g_Settings = CPSettings();
  }

  // A "gib" of lifetime `lifetime` and a "gib1" dropping "chip" particles of
  // size 0.5 and lifetime 2 every 0.1 s in three variants.
  void LoadPieces(const std::string& lifetime = "4") {
    m_scene.Load("smoky gib piece.rdf;0.05;puff;" + lifetime + "\n" +
                 "chips gib1 piece.rdf;7;chip;0.5;2;0.1;3;" + lifetime + "\n");
  }
  template <class Kind>
  Kind* Throw(const std::string& name, const PVector3& at, const PVector3& along) {
    m_scene.weapons.CreateShot(name, at, along, -1, {}, 0);
    const auto& live = m_scene.weapons.GetLiveShots();
    return live.empty() ? nullptr : dynamic_cast<Kind*>(live.back().Get());
  }
  IPhysicsSimulator& Simulator() { return *m_physics.GetSimulator(); }
  size_t Particles(const char* type) { return m_particles.FindType(type)->GetParticles().size(); }

  ShotScene m_scene;
  CPObjectLoader m_loader;
  CPParticlesManager m_particles;
  CPPhysics m_physics;
};

TEST_F(DebrisShotTest, APieceIsThrownByItsDirectionWithASpinOnABodyOfItsOwn) {
  LoadPieces();
  struct Case {
    const char* name;
    PVector3 along;
  };
  for (const Case& c :
       {Case{"smoky", {0, 16, 8}}, Case{"chips", {-40, 0, 4}}, Case{"smoky", {0, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    CPDebrisShot* piece = Throw<CPDebrisShot>(c.name, {3, 4, 5}, c.along);
    ASSERT_NE(piece, nullptr);
    CPPhysicData* data = piece->GetPhysicData();
    ASSERT_NE(data, nullptr);
    const PBodyHandle body = data->GetRigidBody();
    ASSERT_NE(body, 0u);
    EXPECT_TRUE(piece->IsActive());
    EXPECT_TRUE(m_physics.IsRegistered(piece));
    EXPECT_TRUE(data->IsParticle());
    EXPECT_EQ(Simulator().GetCollisionID(body), CPDebrisShot::kCollisionId);
    ExpectNear(Simulator().GetPos(body), {3, 4, 5});
    // The direction is the impulse: its length is the strength of the throw.
    ExpectNear(Simulator().GetVelocity(body), c.along / kPieceMass, 1e-3f);
    // Thrown a little off its centre, a piece tumbles; a zero throw does not.
    const float spin = Vec3Length(Simulator().GetAngularVelocity(body));
    if (Vec3LengthSq(c.along) > 0) {
      EXPECT_GT(spin, 0.01f);
    } else {
      EXPECT_EQ(spin, 0);
    }
  }
}

TEST_F(DebrisShotTest, ThePointOfTheThrowTakesItsRandomNumbersXThenYThenZ) {
  LoadPieces();
  const std::vector<int> draws = RandomDraws(321, 64);
  const PVector3 along(0, 16, 8);
  CPDebrisShot* piece = Throw<CPDebrisShot>("smoky", {3, 4, 5}, along);
  ASSERT_NE(piece, nullptr);
  // A cube spins about the axis of the throw's moment: (point - centre) x
  // impulse, the point up to 0.1 off the centre on each axis.
  const PVector3 spin =
      Vec3Normalize(Simulator().GetAngularVelocity(piece->GetPhysicData()->GetRigidBody()));
  bool found = false;
  for (size_t i = 0; i + 2 < draws.size() && !found; ++i) {
    const PVector3 offset(0.2f * Fraction(draws[i]) - 0.1f, 0.2f * Fraction(draws[i + 1]) - 0.1f,
                          0.2f * Fraction(draws[i + 2]) - 0.1f);
    found = Vec3Length(Vec3Normalize(Vec3Cross(offset, along)) - spin) < 1e-3f;
  }
  EXPECT_TRUE(found);
}

TEST_F(DebrisShotTest, APieceFliesWithItsBodyAndGoesOnceItsAgePassesItsLifetime) {
  LoadPieces("0.5");
  CPDebrisShot* piece = Throw<CPDebrisShot>("smoky", {0, 0, 20}, {0, 0, 0});
  ASSERT_NE(piece, nullptr);
  // The body falls and the piece follows it.
  g_FrameTime = 0.25f;
  m_physics.Update();
  EXPECT_LT(piece->GetPosition().z, 20 - 0.1f);

  // Ages 0.25 and 0.5 are drawn; at 0.5 the age equals the lifetime and the
  // piece is still drawn; at the next update (age 0.75) it goes.
  for (float age : {0.25f, 0.5f, 0.75f}) {
    m_scene.Frame(0.25f);
    ASSERT_TRUE(IsLive(m_scene, piece)) << age;
    EXPECT_FLOAT_EQ(piece->GetAge(), age);
  }
  m_scene.Frame(0.25f);
  EXPECT_FALSE(IsLive(m_scene, piece));
  EXPECT_FALSE(piece->IsActive());
  EXPECT_FALSE(piece->GetPhysicData()->HasBody());
  EXPECT_FALSE(m_physics.IsRegistered(piece));
}

TEST_F(DebrisShotTest, ARecalledPieceLeavesThePhysicsWorldForItsPool) {
  LoadPieces("5");
  CPDebrisShot* piece = Throw<CPDebrisShot>("smoky", {0, 0, 20}, {0, 0, 0});
  ASSERT_NE(piece, nullptr);
  m_scene.Frame(0.25f);
  ASSERT_TRUE(m_physics.IsRegistered(piece));

  m_scene.weapons.RecallShots();
  EXPECT_FALSE(piece->IsActive());
  EXPECT_FALSE(piece->GetPhysicData()->HasBody());
  EXPECT_FALSE(m_physics.IsRegistered(piece));
  EXPECT_EQ(m_scene.weapons.FindPool("smoky")->back().Get(), piece);
  // Thrown again on a fresh body.
  EXPECT_EQ(Throw<CPDebrisShot>("smoky", {0, 0, 2}, {0, 0, 10}), piece);
  EXPECT_TRUE(m_physics.IsRegistered(piece));
  EXPECT_FLOAT_EQ(piece->GetAge(), 0);
}

TEST_F(DebrisShotTest, PooledPiecesAreThrownAgainWithoutGrowing) {
  LoadPieces("0.1");
  CPDebrisShot* first = nullptr;
  size_t children = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    CPDebrisShot* piece = Throw<CPDebrisShot>("smoky", {0, 0, 2}, {0, 0, 10});
    ASSERT_NE(piece, nullptr);
    if (round == 0) {
      first = piece;
      children = piece->GetChildren().size();
      // The smoke trails from a particle-system child.
      ASSERT_NE(piece->GetChild("psystem"), nullptr);
      EXPECT_EQ(piece->GetChild("psystem")->GetRenderKind(), RENDERKIND_PSYSTEM);
    }
    // The same piece, thrown again on a fresh body.
    EXPECT_EQ(piece, first);
    EXPECT_EQ(piece->GetChildren().size(), children);
    EXPECT_FLOAT_EQ(piece->GetAge(), 0);
    EXPECT_NEAR(Simulator().GetVelocity(piece->GetPhysicData()->GetRigidBody()).z, 10 / kPieceMass,
                1e-3f);
    // Ages 0.05, 0.1 (the lifetime) and 0.15 are drawn; the fourth update
    // ends the flight.
    for (int frame = 0; frame < 4; ++frame) {
      m_scene.Frame(0.05f);
      g_FrameTime = 0.05f;
      m_physics.Update();
    }
    ASSERT_TRUE(m_scene.weapons.GetLiveShots().empty());
    EXPECT_EQ(m_scene.weapons.FindPool("smoky")->size(), 2u);
  }
}

TEST_F(DebrisShotTest, AChipPieceDropsParticlesAtItsIntervalOnlyAboveTheGround) {
  LoadPieces();
  auto* piece = Throw<CPGib1Shot>("chips", {0, 0, 3}, {0, 0, 0});
  ASSERT_NE(piece, nullptr);
  // Frames of 0.05 s: one particle every second frame.
  std::vector<size_t> counts;
  for (int frame = 0; frame < 4; ++frame) {
    m_scene.Frame(0.05f);
    counts.push_back(Particles("chip"));
  }
  EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 2}));
  for (const CPParticle& chip : m_particles.FindType("chip")->GetParticles()) {
    ExpectNear(chip.position, {0, 0, 3});
    EXPECT_GE(chip.size, 0.5f);
    EXPECT_LE(chip.size, 0.6f + 1e-4f);
    EXPECT_GE(chip.lifetime, 2);
    EXPECT_LE(chip.lifetime, 2.4f + 1e-4f);
    EXPECT_TRUE(chip.fade);
    // The variant rides in the first velocity component, the angle in the
    // third.
    EXPECT_TRUE(chip.velocity.x == 0 || chip.velocity.x == 1 || chip.velocity.x == 2);
    EXPECT_GE(chip.velocity.z, 0);
    EXPECT_LE(chip.velocity.z, 2 * kPi + 1e-4f);
  }
  // Below the ground nothing drops, though the timer still restarts at each
  // interval: back above, the next particle comes a whole interval later.
  piece->SetPosition({0, 0, -1});
  for (int frame = 0; frame < 3; ++frame) {
    m_scene.Frame(0.05f);
  }
  EXPECT_EQ(Particles("chip"), 2u);
  piece->SetPosition({0, 0, 1});
  m_scene.Frame(0.05f);
  EXPECT_EQ(Particles("chip"), 3u);
}

TEST_F(DebrisShotTest, AChipPieceLaunchedLowIsLiftedOutOfTheGround) {
  LoadPieces();
  const float lifted = kPieceSize / 2 + 0.01f;
  struct Case {
    float z;
    float expected;
  };
  for (const Case& c : {Case{0.1f, lifted}, Case{-3, lifted}, Case{0.5f, 0.5f}}) {
    SCOPED_TRACE(c.z);
    auto* piece = Throw<CPGib1Shot>("chips", {1, 2, c.z}, {0, 0, 0});
    ASSERT_NE(piece, nullptr);
    EXPECT_NEAR(piece->GetPosition().z, c.expected, 1e-4f);
    EXPECT_NEAR(Simulator().GetPos(piece->GetPhysicData()->GetRigidBody()).z, c.expected, 1e-4f);
    // A "gib" piece starts where it is launched.
    auto* smoky = Throw<CPGibShot>("smoky", {1, 2, c.z}, {0, 0, 0});
    ASSERT_NE(smoky, nullptr);
    EXPECT_FLOAT_EQ(smoky->GetPosition().z, c.z);
  }
}

TEST_F(DebrisShotTest, LinesThatCannotThrowAPieceAreRefusedWithTheirReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  for (const Case& c : {
           Case{"bad gib1 piece.rdf;0;chip;0.5;2;0.1;0;4", "particle variants"},
           Case{"bad gib1 piece.rdf;0;chip;0.5;2;0.1;3", "the kind reads 8"},
           Case{"bad gib flat.rdf;0.05;puff;4", "no rigid-body description"},
           Case{"bad gib nothing.rdf;0.05;puff;4", "no rigid-body description"},
           Case{"bad g_explosion piece;fire.tga", "2 parameters where the kind reads 21"},
           Case{"bad g_explosion piece;fire.tga;;t;1;1;1;0;2;10;4;3;1;0.5;1,1,1;f;2;s;3;p;none",
                "parameter 8 (atlas columns) \"0\" is below 1"},
       }) {
    SCOPED_TRACE(c.line);
    ShotScene scene;
    scene.Load(std::string(c.line) + "\n");
    EXPECT_EQ(scene.weapons.FindPool("bad"), nullptr);
    EXPECT_TRUE(scene.log.Contains("line 1 skipped: \"bad\"")) << scene.log.Text();
    EXPECT_TRUE(scene.log.Contains(c.reason)) << scene.log.Text();
  }
}

// The ground explosion: two models that load of three names, radius 2, one
// glow sprite, a 4 x 1 atlas at 8 frames per second (0.5 s).
class GroundExplosionTest : public DebrisShotTest {
 protected:
  void LoadExplosion() {
    m_scene.Load(
        "quake g_explosion piece,missing,piece;glow.tga;;-;1;0;0;4;1;8;2;1;0.5;0.5;1,0.5,0.2;"
        "chip;0;chip;0;;none\n");
  }
};

TEST_F(GroundExplosionTest, ItsModelsFlyOutOfTheCentreTrailingParticles) {
  LoadExplosion();
  // Straight under the viewer, which the explosion faces: it is not turned.
  m_scene.level.eye = PVector3(5, 0, 50);
  m_scene.weapons.CreateShot("quake", {5, 0, 0}, {0, 0, 1}, -1, {}, 0);
  auto* quake = OnlyLiveShot<CPGExplosionShot>(m_scene.weapons);
  ASSERT_NE(quake, nullptr);
  ASSERT_EQ(quake->GetDebrisCount(), 2u);
  // The explosion keeps its own glow sprite and flash.
  ASSERT_EQ(quake->GetGlowSprites().size(), 1u);
  EXPECT_NE(quake->GetGlowSprites().front(), nullptr);
  EXPECT_NE(quake->GetFlash(), nullptr);
  for (size_t i = 0; i < 2; ++i) {
    const float speed = Vec3Length(quake->GetDebrisVelocity(i));
    EXPECT_GE(speed, 2.5f - 1e-4f);
    EXPECT_LE(speed, 5.5f + 1e-4f);
    ExpectNear(quake->GetDebris(i)->GetPosition(), {});
  }
  EXPECT_GT(Vec3Length(quake->GetDebrisVelocity(0) - quake->GetDebrisVelocity(1)), 1e-3f);

  // Frames of 0.03 s: a trail particle per model once more than 0.04 s has
  // gathered, that is every second frame.
  std::vector<size_t> counts;
  for (int frame = 1; frame <= 4; ++frame) {
    m_scene.Frame(0.03f);
    counts.push_back(Particles("gib1"));
    for (size_t i = 0; i < 2; ++i) {
      const PVector3 expected = quake->GetDebrisVelocity(i) * (0.03f * float(frame));
      ExpectNear(quake->GetDebris(i)->GetPosition(), expected);
      ExpectNear(quake->GetDebris(i)->GetWorldMatrix().GetTranslation(),
                 PVector3(5, 0, 0) + expected);
    }
  }
  EXPECT_EQ(counts, (std::vector<size_t>{0, 2, 2, 4}));
  for (const CPParticle& trail : m_particles.FindType("gib1")->GetParticles()) {
    EXPECT_FLOAT_EQ(trail.size, 0.15f);
    EXPECT_FLOAT_EQ(trail.lifetime, 0.3f);
    EXPECT_NEAR(Vec3Length(trail.position - PVector3(5, 0, 0)), 0, 5.5f * 0.12f + 1e-3f);
  }
  // It lives as long as the explosion: 0.5 s.
  for (int frame = 0; frame < 20 && IsLive(m_scene, quake); ++frame) {
    m_scene.Frame(0.03f);
  }
  EXPECT_FALSE(IsLive(m_scene, quake));
}

TEST_F(GroundExplosionTest, APooledExplosionStartsItsModelsAgainFromTheCentre) {
  LoadExplosion();
  m_scene.weapons.CreateShot("quake", {}, {0, 0, 1}, -1, {}, 0);
  auto* quake = OnlyLiveShot<CPGExplosionShot>(m_scene.weapons);
  ASSERT_NE(quake, nullptr);
  const size_t children = quake->GetChildren().size();
  while (IsLive(m_scene, quake)) {
    m_scene.Frame(0.1f);
  }
  m_scene.weapons.CreateShot("quake", {}, {0, 0, 1}, -1, {}, 0);
  ASSERT_EQ(OnlyLiveShot<CPGExplosionShot>(m_scene.weapons), quake);
  EXPECT_EQ(quake->GetChildren().size(), children);
  for (size_t i = 0; i < quake->GetDebrisCount(); ++i) {
    ExpectNear(quake->GetDebris(i)->GetPosition(), {});
  }
}

}  // namespace
