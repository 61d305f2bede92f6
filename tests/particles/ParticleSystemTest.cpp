// Particle systems: emission timing on a fake clock, lifetime and half life,
// the emission cone, chained spawns, flame clones and bounded emission.
#include <cmath>

#include "particles/ParticlesFixture.h"
#include "platform/Random.h"
#include "support/FakeClock.h"

namespace {

class FakeOwner : public IPParticleOwner {
 public:
  const PMatrix& GetOwnerWorldMatrix() const override { return world; }
  void DamageScriptOwner(float amount) override {
    ++emissions;
    damage += amount;
  }
  void ApplyMaterialOverrideToScriptOwner() override { ++overrides; }

  PMatrix world;
  int emissions = 0;
  float damage = 0;
  int overrides = 0;
};

class ParticleSystemTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    ASSERT_TRUE(StartManager());
    m_timer = std::make_unique<CPGlobalTimer>();
    m_timer->Start();
    SRand(1);
  }
  void TearDown() override {
    m_timer.reset();
    ParticlesTest::TearDown();
  }
  // One frame of the given length through the frame timer.
  void Frame(double seconds) {
    // The clock moves first and the timer updates after, so the timer sees the whole step as one
    // frame before the system's Update reads it.
    m_clock.AdvanceSeconds(seconds);
    m_timer->Update();
  }

  FakeClock m_clock;
  std::unique_ptr<CPGlobalTimer> m_timer;
  FakeOwner m_owner;
};

}  // namespace

// The default interval is 0.1, so 0.25 s passes it twice (0.25 to 0.15 to 0.05), and the 0.05 left
// over stays as the system's clock.
TEST_F(ParticleSystemTest, EmitsOncePerIntervalPassed) {
  CPParticleSystem system(&m_owner, {"up"});
  ASSERT_TRUE(system.Start());
  Frame(0.25);
  system.Update();
  EXPECT_EQ(m_owner.emissions, 2) << "the default interval is 0.1";
  EXPECT_NEAR(system.GetClock(), 0.05f, 1e-5f);
  EXPECT_EQ(Type("plain").GetParticleCount(), 2u);

  // A clock that equals the interval exactly does not emit yet.
  CPParticleSystem exact(&m_owner, {"up"});
  exact.SetInterval(0.25f);
  exact.Start();
  m_owner.emissions = 0;
  // Two frames of 0.125 bring the clock to exactly 0.25, which does not emit; the third takes it
  // to 0.375 and emits once.
  for (double frame : {0.125, 0.125}) {
    Frame(frame);
    exact.Update();
  }
  EXPECT_EQ(m_owner.emissions, 0);
  Frame(0.125);
  exact.Update();
  EXPECT_EQ(m_owner.emissions, 1);
}

TEST_F(ParticleSystemTest, IntervalsOfZeroOrLessDoNotSpin) {
  // Zero, negative and not-a-number intervals each still give about 100 emissions in one second,
  // as if the interval were 0.01, give or take one for rounding.
  for (float interval : {0.0f, -1.0f, NAN}) {
    CPParticleSystem system(&m_owner, {"up"});
    system.SetInterval(interval);
    system.Start();
    m_owner.emissions = 0;
    Frame(1.0);
    system.Update();
    EXPECT_LE(m_owner.emissions, 101) << interval;
    EXPECT_GE(m_owner.emissions, 99) << interval;
  }
  // A stall far longer than the interval: the backlog is bounded.
  CPParticleSystem stalled(&m_owner, {"missing"});
  stalled.SetInterval(1e-6f);
  stalled.Start();
  m_owner.emissions = 0;
  Frame(5000.0);
  stalled.Update();
  // At 1e-6, 5000 s would be billions of emissions. Only kMaxEmissionsPerUpdate happen, and the
  // clock drops below one interval instead of carrying the backlog.
  EXPECT_EQ(m_owner.emissions, CPParticleSystem::kMaxEmissionsPerUpdate);
  EXPECT_LT(stalled.GetClock(), 1e-6f);
}

TEST_F(ParticleSystemTest, LifetimeStopsAndHalfLifeAppliesTheOverrideOnce) {
  CPParticleSystem system(&m_owner, {"up"});
  system.SetInterval(0.25f);
  system.SetLifetime(1);
  system.SetDamage(1.5f);
  system.Start();
  int stoppedAfter = 0;
  // The loop ends as soon as the system kills itself, so stoppedAfter is the frame of the kill.
  // The override arrives once, on the second frame, and the count never rises past 1.
  for (int frame = 1; frame <= 8 && !system.IsKilled(); ++frame) {
    Frame(0.25);
    system.Update();
    stoppedAfter = frame;
    EXPECT_EQ(m_owner.overrides, frame >= 2 ? 1 : 0) << "frame " << frame;
  }
  // Emissions at 0.25 (clock 0.25 is not above it, so the first one comes
  // with the second frame): elapsed passes 1 with the fifth frame's emission.
  EXPECT_TRUE(system.IsKilled());
  EXPECT_EQ(stoppedAfter, 5);
  // Damage is applied once per emission, so the total is 1.5 times the emission count.
  EXPECT_FLOAT_EQ(m_owner.damage, 1.5f * float(m_owner.emissions));

  // With a fresh owner and no lifetime set, the system is still alive after 25 s and no override
  // ever came.
  FakeOwner forever;
  CPParticleSystem endless(&forever, {"up"});
  endless.Start();
  for (int frame = 0; frame < 100; ++frame) {
    Frame(0.25);
    endless.Update();
  }
  EXPECT_FALSE(endless.IsKilled());
  EXPECT_EQ(forever.overrides, 0);
}

TEST_F(ParticleSystemTest, ConeZeroAndSpreadZeroLeaveExactlyAlongTheDirection) {
  // The owner is turned a quarter about z, then moved to (5, 6, 7). Spawns start at the
  // translation, and velocities turn with the rotation only.
  m_owner.world = MatrixRotationZ(float(M_PI / 2)) * MatrixTranslation(5, 6, 7);
  CPParticleSystem system(&m_owner, {"up"});
  struct Case {
    PVector3 direction;
    PVector3 velocity;  // before the owner's quarter turn about z
  } cases[] = {{{0, 0, 1}, {0, 0, 2}},
               {{0, 0, -3}, {0, 0, -2}},
               {{4, 0, 0}, {2, 0, 0}},
               {{0, 0, 0}, {0, 0, 2}}};  // no direction: straight up
  for (const Case& c : cases) {
    CPEmitterDesc desc = *m_manager->FindEmitter("up");
    // A zero direction cannot be normalised, so the case uses (0, 0, 1), the same default the
    // system gives such descriptions.
    desc.direction = Vec3LengthSq(c.direction) > 0 ? Vec3Normalize(c.direction) : PVector3(0, 0, 1);
    CPParticleEmitInfo out;
    system.MakeSpawn(desc, true, out);
    EXPECT_EQ(out.position, PVector3(5, 6, 7));
    // Vec3TransformNormal ignores the translation, so the expected velocity is only turned.
    const PVector3 expected = Vec3TransformNormal(c.velocity, m_owner.world);
    EXPECT_NEAR(out.velocity.x, expected.x, 1e-5f);
    EXPECT_NEAR(out.velocity.y, expected.y, 1e-5f);
    EXPECT_NEAR(out.velocity.z, expected.z, 1e-5f);
    EXPECT_EQ(out.typeName, "plain");
  }
  // A description with no direction is given the default when a system
  // takes it, and stays finite.
  m_manager->FindEmitter("side")->direction = PVector3();
  // The description in the manager was just set to zero, yet the emitter this system holds reads
  // (0, 0, 1).
  CPParticleSystem zero(nullptr, {"side"});
  EXPECT_EQ(zero.GetEmitters().front().direction, PVector3(0, 0, 1));
}

TEST_F(ParticleSystemTest, EmissionChainsItsEmittersByOffsets) {
  m_owner.world = MatrixTranslation(10, 0, 0);
  CPParticleSystem system(&m_owner, {"up", "nothing", "side"});
  ASSERT_EQ(system.GetEmitters().size(), 2u) << "names without a description are skipped";
  EXPECT_EQ(system.GetNames().size(), 3u);
  // One Emit makes a single "plain" particle at the owner's place; the "side" emitter rides along
  // as its followUp of type "other".
  system.Emit();
  ASSERT_EQ(Type("plain").GetParticleCount(), 1u);
  const CPParticle& first = Type("plain").GetParticles().front();
  EXPECT_EQ(first.position, PVector3(10, 0, 0));
  ASSERT_TRUE(first.links && first.links->followUp);
  EXPECT_EQ(first.links->followUp->typeName, "other");
  EXPECT_EQ(first.links->followUp->position, PVector3()) << "an offset, not the owner's place";
}

TEST_F(ParticleSystemTest, FlameClonesAreIndependent) {
  // The caller owns each clone.
  const std::unique_ptr<CPParticleSystem> a(m_manager->GetFlame(0).Get());
  const std::unique_ptr<CPParticleSystem> b(m_manager->GetFlame(0).Get());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_FLOAT_EQ(a->GetInterval(), 0.1f);
  EXPECT_FLOAT_EQ(a->GetLifetime(), 5);
  EXPECT_FLOAT_EQ(a->GetDamage(), 2);
  EXPECT_EQ(a->GetEmitters().size(), 2u);
  EXPECT_EQ(a->GetOwner(), nullptr);
  a->SetOwner(&m_owner);
  a->SetInterval(1);
  EXPECT_FLOAT_EQ(b->GetInterval(), 0.1f);
  EXPECT_EQ(b->GetOwner(), nullptr);
  EXPECT_FALSE(a->IsStarted()) << "clones start when their object adds them";
  // For indices past either end of the flame table, GetFlame gives an empty result.
  EXPECT_FALSE(m_manager->GetFlame(2));
  EXPECT_FALSE(m_manager->GetFlame(-1));
}

TEST_F(ParticleSystemTest, AnHourOfEmissionStaysBoundedByTheLifetimes) {
  g_MainCamera = &m_camera;
  CPParticleSystem system(&m_owner, {"up", "side"});
  system.Start();
  size_t most = 0;
  // An hour at 30 frames a second is 108000 frames.
  const int frames = 3600 * 30;
  for (int frame = 0; frame < frames; ++frame) {
    Frame(1.0 / 30.0);
    system.Update();
    m_manager->Update();
    most = std::max(most, m_manager->GetParticleCount());
  }
  // 10 emissions a second of particles living 1 s, each spawning one more
  // that lives 1 s: about 20 alive at a time.
  EXPECT_LE(most, 26u);
  // 3600 s at 10 emissions a second is 36000; the 10 allowed short cover the rounding of 1/30 s
  // steps.
  EXPECT_GE(m_owner.emissions, 35990);
}

TEST_F(ParticleSystemTest, AnEmitterFasterThanItsParticlesDieStopsAtTheDrawLimit) {
  ParticleTables tables;
  // The appended flame follows the two in the default tables, so it becomes flame 2. An interval
  // of 1e-30 means every update hits the emission cap.
  tables.emitters += "forever plain 1e30 0.5 0 1 2 0 0 0 1 0 0 0 0 0 0\n";
  tables.flames += "forever;1e-30;1e30;0\n";
  // The old manager is released before a new one starts from the extended tables.
  m_manager.reset();
  ASSERT_TRUE(StartManager(tables));
  g_MainCamera = &m_camera;
  const std::unique_ptr<CPParticleSystem> flame(m_manager->GetFlame(2).Get());
  ASSERT_TRUE(flame);
  flame->Start();
  const size_t limit = size_t(Type("plain").GetDrawLimit());
  // The log is cleared so the check below sees only the draw-limit message, written once over all
  // sixty frames.
  m_log.Clear();
  for (int frame = 0; frame < 60; ++frame) {
    Frame(1.0 / 30.0);
    flame->Update();
    m_manager->Update();
    ASSERT_LE(Type("plain").GetParticleCount(), limit);
  }
  EXPECT_EQ(Type("plain").GetParticleCount(), limit) << "1000 emissions a frame fill it";
  EXPECT_EQ(m_log.Text(),
            "Particles: type \"plain\" holds " + std::to_string(limit) +
                " live particles, as many as it draws; further particles of it are dropped\n");
  // Other types still spawn.
  Spawn("other");
  EXPECT_EQ(Type("other").GetParticleCount(), 1u);
}
