// The manager's spawns, active list, follow-ups, callbacks and clearing.
#include <memory>
#include <vector>

#include "particles/ParticlesFixture.h"

namespace {

// An object a callback can be given.
class Probe : public CPObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Probe"; }
  int calls = 0;
};

void CountCall(CPObject* object, CPParticle*) {
  ++static_cast<Probe*>(object)->calls;
}

// A "plain" particle living 5 s whose callback counts on the probe; only the
// particle holds the probe.
void SpawnCounting(Probe& probe) {
  CPParticleEmitInfo request;
  request.typeName = "plain";
  request.lifetime = 5;
  request.startSize = 1;
  request.callback = CountCall;
  request.SetObject(&probe);
  GetParticlesManager()->AddParticle(request);
}

void ClearEverything(CPObject*, CPParticle*) {
  GetParticlesManager()->ClearAll();
}

// Spawns one more "plain" particle beside the visited one, counts what its
// type holds, and only then writes through the particle it was handed.
size_t g_countInCallback = 0;
void SpawnBesideThenGrow(CPObject*, CPParticle* particle) {
  CPParticleEmitInfo request;
  request.typeName = "plain";
  request.position = particle->position + PVector3(10, 0, 0);
  request.lifetime = 1;
  GetParticlesManager()->AddParticle(request);
  g_countInCallback = GetParticlesManager()->FindType("plain")->GetParticleCount();
  particle->size = 7;
}

}  // namespace

TEST_F(ParticlesTest, ActiveListFollowsLiveParticles) {
  ASSERT_TRUE(StartManager());
  Spawn("nobody");
  EXPECT_EQ(m_manager->GetParticleCount(), 0u) << "an unknown type drops the request";
  Spawn("plain", PVector3(), 0.15f);
  Spawn("plain", PVector3(), 0.15f);
  ASSERT_EQ(m_manager->GetActiveTypes().size(), 1u) << "appended once";
  g_FrameTime = 0.1f;
  m_manager->Update();
  m_manager->Update();
  EXPECT_EQ(m_manager->GetActiveTypes().size(), 1u);
  m_manager->Update();  // ages above the lifetime: removed in this pass
  EXPECT_TRUE(m_manager->GetActiveTypes().empty());
  EXPECT_FALSE(Type("plain").IsActive());
  Spawn("plain");
  EXPECT_EQ(m_manager->GetActiveTypes().size(), 1u) << "a later spawn appends it again";
}

TEST_F(ParticlesTest, FollowUpSpawnsAtHalfLifeAndIsAdvancedInThatPass) {
  ASSERT_TRUE(StartManager());
  CPParticleEmitInfo request;
  Request(request, "plain", PVector3(1, 0, 0), 1);
  request.velocity = PVector3(0, 0, 1);
  request.followUp = std::make_unique<CPParticleEmitInfo>();
  Request(*request.followUp, "other", PVector3(0, 5, 0), 1);
  m_manager->AddParticle(request);
  EXPECT_TRUE(request.followUp) << "the caller keeps its request";

  g_FrameTime = 0.3f;
  m_manager->Update();  // age 0 -> 0.3
  m_manager->Update();  // age 0.3 -> 0.6
  EXPECT_EQ(Type("other").GetParticleCount(), 0u);
  m_manager->Update();  // 0.6 > 0.5: spawned at its position plus the offset
  ASSERT_EQ(Type("other").GetParticleCount(), 1u);
  const CPParticle& spawned = Type("other").GetParticles().front();
  EXPECT_FLOAT_EQ(spawned.position.y, 5);
  EXPECT_NEAR(spawned.position.z, 0.9f, 1e-5f);
  EXPECT_FLOAT_EQ(spawned.age, 0.3f) << "visited in the same walk";
  EXPECT_EQ(m_manager->GetActiveTypes().size(), 2u);
}

TEST_F(ParticlesTest, CallbackAndObjectGoToTheFirstParticleOnly) {
  ASSERT_TRUE(StartManager());
  Probe probe;
  {
    CPParticleEmitInfo request;
    Request(request, "plain", PVector3(), 1);
    request.callback = CountCall;
    request.SetObject(&probe);
    request.followUp = std::make_unique<CPParticleEmitInfo>();
    Request(*request.followUp, "other", PVector3(), 1);
    m_manager->AddParticle(request);
  }
  g_FrameTime = 0.3f;
  for (int i = 0; i < 3; ++i) {
    m_manager->Update();
  }
  EXPECT_EQ(probe.calls, 3);
  ASSERT_EQ(Type("other").GetParticleCount(), 1u);
  EXPECT_EQ(Type("other").GetParticles().front().links, nullptr) << "neither callback nor object";
  EXPECT_EQ(Type("other").GetParticles().front().GetObject(), nullptr);
}

TEST_F(ParticlesTest, CallbackOfADeletedObjectIsNotCalled) {
  ASSERT_TRUE(StartManager());
  auto probe = std::make_unique<Probe>();
  SpawnCounting(*probe);
  probe.reset();
  g_FrameTime = 0.1f;
  m_manager->Update();  // would write into the deleted probe
  EXPECT_EQ(Type("plain").GetParticleCount(), 1u);
}

// Moved down over a particle that ended, a particle whose object was deleted
// still knows it and calls nothing.
TEST_F(ParticlesTest, ACallbackWhoseObjectWasDeletedStaysSilentAfterItsParticleMoves) {
  ASSERT_TRUE(StartManager());
  Spawn("plain", PVector3(), 0.05f);
  auto probe = std::make_unique<Probe>();
  SpawnCounting(*probe);
  g_FrameTime = 0.1f;
  m_manager->Update();
  EXPECT_EQ(probe->calls, 1);
  probe.reset();
  m_manager->Update();  // the first ends; the second moves down
  m_manager->Update();  // would write into the deleted probe
  ASSERT_EQ(Type("plain").GetParticleCount(), 1u);
  ASSERT_TRUE(Type("plain").GetParticles().front().links);
  EXPECT_TRUE(Type("plain").GetParticles().front().links->object.IsDangling());
}

TEST_F(ParticlesTest, ClearAllFromACallbackDuringTheWalk) {
  ASSERT_TRUE(StartManager());
  Spawn("plain");
  Spawn("plain");
  CPParticleEmitInfo request;
  Request(request, "other", PVector3(), 5);
  request.callback = ClearEverything;
  m_manager->AddParticle(request);
  Spawn("atlas");
  Spawn("other");
  g_FrameTime = 0.1f;
  m_manager->Update();
  EXPECT_EQ(m_manager->GetParticleCount(), 0u);
  EXPECT_TRUE(m_manager->GetActiveTypes().empty());
  for (const char* name : {"plain", "other", "atlas"}) {
    EXPECT_FALSE(Type(name).IsActive()) << name;
  }
  Spawn("atlas");
  m_manager->Update();
  EXPECT_EQ(m_manager->GetActiveTypes().size(), 1u);
}

// Particles dying in the middle of the walk leave the others in their order;
// one spawned into the same type from a callback is counted at once, visited
// in that walk, and leaves the particle the callback holds valid.
TEST_F(ParticlesTest, AWalkKeepsTheOrderOfSurvivorsAndOfWhatItSpawns) {
  ASSERT_TRUE(StartManager());
  Probe probe;
  const float lifetimes[] = {0.05f, 1, 0.05f, 1, 1};
  for (int i = 0; i < 5; ++i) {
    CPParticleEmitInfo request;
    Request(request, "plain", PVector3(float(i), 0, 0), lifetimes[i]);
    if (i == 3) {
      request.callback = SpawnBesideThenGrow;
      request.SetObject(&probe);
    }
    m_manager->AddParticle(request);
  }
  g_FrameTime = 0.1f;
  m_manager->Update();  // every age 0 -> 0.1; the callback spawns x = 13, aged too
  m_manager->Update();  // x = 0 and 2 end; the callback spawns another x = 13
  // During the second walk: x = 1 kept, 3 visited, 4 and the first 13 ahead,
  // and the one just spawned.
  EXPECT_EQ(g_countInCallback, 5u);
  std::vector<float> xs, ages;
  for (const CPParticle& p : Type("plain").GetParticles()) {
    xs.push_back(p.position.x);
    ages.push_back(p.age);
  }
  EXPECT_EQ(xs, (std::vector<float>{1, 3, 4, 13, 13}));
  EXPECT_EQ(ages, (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f, 0.1f}));
  EXPECT_EQ(Type("plain").GetParticles()[1].size, 7);
  EXPECT_EQ(Type("plain").GetParticles()[1].GetObject(), &probe);
  EXPECT_EQ(Type("plain").GetParticleCount(), 5u);
}

TEST_F(ParticlesTest, ClearAllEmptiesEveryTypeAndSpot) {
  ASSERT_TRUE(StartManager());
  Spawn("plain");
  Spawn("scorch");
  m_manager->ClearAll();
  EXPECT_EQ(m_manager->GetParticleCount(), 0u);
  EXPECT_TRUE(m_manager->GetActiveTypes().empty());
  EXPECT_TRUE(static_cast<CPSpotType&>(Type("scorch")).GetQuads().empty());
}

TEST(ParticleEmitInfo, AssignCopiesTheChainWithoutCallbacksOrObjects) {
  CPParticleEmitInfo source;
  source.typeName = "a";
  source.lifetime = 2;
  source.callback = ClearEverything;
  CPParticleEmitInfo* link = &source;
  for (int i = 0; i < 100000; ++i) {  // long chains are freed without recursion
    link->followUp = std::make_unique<CPParticleEmitInfo>();
    link = link->followUp.get();
    link->typeName = "b";
    link->callback = ClearEverything;
  }
  Probe kept;
  CPParticleEmitInfo copy;
  copy.SetObject(&kept);
  copy.Assign(source);
  EXPECT_EQ(copy.typeName, "a");
  EXPECT_FLOAT_EQ(copy.lifetime, 2);
  EXPECT_EQ(copy.callback, nullptr) << "the destination's own callback stays";
  EXPECT_EQ(copy.GetObject(), &kept);
  ASSERT_TRUE(copy.followUp);
  EXPECT_EQ(copy.followUp->typeName, "b");
  EXPECT_EQ(copy.followUp->callback, nullptr);
  EXPECT_NE(copy.followUp.get(), source.followUp.get());
}
