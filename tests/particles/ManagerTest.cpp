// The manager's spawns, active list, follow-ups, callbacks and clearing.
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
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

namespace {

uint32_t Bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// Each float of the two particles to the bit (a lifetime of 0 or not a number
// gives an atlas rate that is not finite), the flags, and whether links exist.
void ExpectSameParticle(const CPParticle& got, const CPParticle& want, const std::string& label) {
  const auto floats = [](const CPParticle& p) {
    return std::vector<uint32_t>{Bits(p.position.x),
                                 Bits(p.position.y),
                                 Bits(p.position.z),
                                 Bits(p.previousPosition.x),
                                 Bits(p.previousPosition.y),
                                 Bits(p.previousPosition.z),
                                 Bits(p.velocity.x),
                                 Bits(p.velocity.y),
                                 Bits(p.velocity.z),
                                 Bits(p.acceleration.x),
                                 Bits(p.acceleration.y),
                                 Bits(p.acceleration.z),
                                 Bits(p.growthRate),
                                 Bits(p.size),
                                 Bits(p.age),
                                 Bits(p.lifetime),
                                 Bits(p.atlasRate),
                                 Bits(p.lastMovingVelocity.x),
                                 Bits(p.lastMovingVelocity.y),
                                 Bits(p.lastMovingVelocity.z)};
  };
  EXPECT_EQ(floats(got), floats(want)) << label;
  EXPECT_EQ(got.fade, want.fade) << label;
  EXPECT_EQ(got.stretch, want.stretch) << label;
  EXPECT_EQ(bool(got.links), bool(want.links)) << label;
}

}  // namespace

// A spawn builds its particle in place: the same particle, to the bit, as one
// filled in field by field and stored through Add, for plain, atlas and spot
// types, and the same spot quad.
TEST_F(ParticlesTest, SpawnedParticlesMatchOnesStoredWhole) {
  ASSERT_TRUE(StartManager());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* type;
    PVector3 position, velocity, acceleration;
    float startSize, growthRate, lifetime;
    bool fade, stretch, callback;
  } cases[] = {
      {"plain",
       {1, -2, 3},
       {0.25f, -0.5f, 4.75f},
       {0, 0, -2},
       2.7f,
       1.3f,
       2.9f,
       false,
       false,
       false},
      {"plain", {-0.0f, 0, 1e-30f}, {}, {}, 0.1f, 2.4f, 0.6f, true, true, false},
      {"atlas", {5, 6, 7}, {1, 2, 3}, {0, 0, -9.8f}, 0.5f, 0, 0.7f, true, false, false},
      {"atlas", {}, {}, {}, 1, 0, 0, false, false, false},
      {"atlas", {}, {}, {}, 1, 0, nan, false, true, true},
      {"scorch", {3, 4, 0.5f}, {0.1f, 0.2f, 1.3f}, {}, 1.5f, 0, 30, true, false, false},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.type) + " lifetime " + std::to_string(c.lifetime);
    CPParticleEmitInfo request;
    request.typeName = c.type;
    request.position = c.position;
    request.velocity = c.velocity;
    request.acceleration = c.acceleration;
    request.startSize = c.startSize;
    request.growthRate = c.growthRate;
    request.lifetime = c.lifetime;
    request.fade = c.fade;
    request.stretch = c.stretch;
    request.callback = c.callback ? CountCall : nullptr;
    CPParticleType& type = Type(c.type);
    type.Clear();
    m_manager->AddParticle(request);
    ASSERT_EQ(type.GetParticleCount(), 1u) << label;

    CPParticle whole;
    whole.position = c.position;
    whole.velocity = c.velocity;
    whole.acceleration = c.acceleration;
    whole.growthRate = c.growthRate;
    whole.size = c.startSize;
    whole.lifetime = c.lifetime;
    whole.fade = c.fade;
    whole.stretch = c.stretch;
    if (c.callback) {
      whole.links = std::make_unique<CPParticleLinks>();
    }
    std::unique_ptr<CPParticleType> reference = std::string(c.type) == "scorch"
                                                    ? std::make_unique<CPSpotType>()
                                                    : std::make_unique<CPParticleType>();
    reference->SetAtlas(type.GetAtlasColumns(), type.GetAtlasRows());
    reference->Add(std::move(whole));
    ExpectSameParticle(type.GetParticles().front(), reference->GetParticles().front(), label);
    EXPECT_TRUE(type.IsActive()) << label;
    if (auto* spot = dynamic_cast<CPSpotType*>(&type)) {
      const auto& want = static_cast<CPSpotType&>(*reference).GetQuads();
      ASSERT_EQ(spot->GetQuads().size(), 1u);
      EXPECT_EQ(std::memcmp(&spot->GetQuads()[0], &want[0], sizeof(want[0])), 0) << label;
    }
    reference->Clear();
  }
}

// Particles of two types added in turns, through die-offs that hand emptied
// blocks from one list to the other: none lost, none overwritten, each list in
// its order, and a full type takes no more.
TEST_F(ParticlesTest, ListsReusingFreedBlocksKeepEveryParticle) {
  ASSERT_TRUE(StartManager());
  g_FrameTime = 0.1f;
  for (int round = 0; round < 3; ++round) {
    // Each update sets the renderer's limit again.
    Type("other").SetDrawLimit(150);
    // "plain" ones die at the next update but one; "other" ones outlive the test.
    for (int i = 0; i < 100; ++i) {
      Spawn("plain", PVector3(float(round), float(i), 0), 0.05f);
      Spawn("other", PVector3(float(round), float(i), 1), 100);
    }
    const CPParticleList& plain = Type("plain").GetParticles();
    ASSERT_EQ(plain.size(), 100u);
    for (size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(plain[i].position, PVector3(float(round), float(i), 0)) << round;
    }
    m_manager->Update();
    m_manager->Update();
    EXPECT_EQ(Type("plain").GetParticleCount(), 0u);
  }
  const CPParticleList& other = Type("other").GetParticles();
  ASSERT_EQ(other.size(), 150u) << "the draw limit drops the rest";
  for (size_t i = 0; i < other.size(); ++i) {
    EXPECT_FLOAT_EQ(other[i].position.x, float(i / 100));
    EXPECT_FLOAT_EQ(other[i].position.y, float(i % 100));
    EXPECT_FLOAT_EQ(other[i].position.z, 1);
  }
}

TEST(ParticleBlockStore, KeepsABoundedNumberOfBlocksOfOneSize) {
  CPParticleBlockStore store;
  std::vector<void*> given;
  for (size_t i = 0; i < CPParticleBlockStore::kKeptBlocks + 3; ++i) {
    given.push_back(::operator new(480));
  }
  size_t kept = 0;
  for (void* block : given) {
    if (store.Keep(block, 480)) {
      ++kept;
    } else {
      ::operator delete(block);
    }
  }
  EXPECT_EQ(kept, CPParticleBlockStore::kKeptBlocks);
  EXPECT_EQ(store.GetKeptCount(), CPParticleBlockStore::kKeptBlocks);
  void* other = ::operator new(64);
  EXPECT_FALSE(store.Keep(other, 64)) << "only blocks of the kept size";
  ::operator delete(other);
  EXPECT_EQ(store.Take(64), nullptr);
  // The last kept first, each once.
  for (size_t i = CPParticleBlockStore::kKeptBlocks; i-- > 0;) {
    void* block = store.Take(480);
    ASSERT_EQ(block, given[i]);
    ::operator delete(block);
  }
  EXPECT_EQ(store.Take(480), nullptr);
  EXPECT_EQ(store.GetKeptCount(), 0u);
}
