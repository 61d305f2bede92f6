// Particle and spot types: keyframes, atlas cells, fading, stretching, the
// update's order of steps, and fills that stay finite and inside their space.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "particles/ParticlesFixture.h"

namespace {

// Fills the type into arrays with a guard record behind them.
struct FillResult {
  std::vector<CPVertex> vertices;
  std::vector<uint16_t> indices;
};

FillResult FillType(CPParticleType& type, uint16_t base = 0) {
  FillResult result;
  const int vc = type.GetVertexCount();
  const int ic = type.GetIndexCount();
  CPVertex guard;
  guard.x = 12345;
  result.vertices.assign(size_t(vc) + 1, guard);
  result.indices.assign(size_t(ic) + 1, 0xBEEF);
  type.Fill(result.vertices.data(), result.indices.data(), base, false);
  EXPECT_EQ(result.vertices.back().x, 12345) << "wrote past its vertices";
  EXPECT_EQ(result.indices.back(), 0xBEEF) << "wrote past its indices";
  result.vertices.pop_back();
  result.indices.pop_back();
  return result;
}

bool AllFinite(const std::vector<CPVertex>& vertices) {
  for (const CPVertex& v : vertices) {
    for (float f : {v.x, v.y, v.z, v.tu0, v.tv0}) {
      if (!std::isfinite(f)) {
        return false;
      }
    }
  }
  return true;
}

CPParticle Particle(float lifetime, float size = 1) {
  CPParticle p;
  p.lifetime = lifetime;
  p.size = size;
  return p;
}

}  // namespace

TEST(ParticleKeyframes, InterpolatedByTable) {
  CPParticleType type;
  type.SetKeyframes({{1, 1, 0, 0, 1}, {0.5f, 0, 1, 0, 2}, {0, 0, 0, 1, 3}});
  struct Case {
    float t;
    uint32_t color;
    float size;
  } cases[] = {
      {-1, 0xFFFF0000, 1}, {0, 0xFFFF0000, 1}, {0.25f, 0xBF7F7F00, 1.5f}, {0.5f, 0x7F00FF00, 2},
      {1, 0x000000FF, 3},  {7, 0x000000FF, 3}, {NAN, 0x000000FF, 3},  // not a number counts as the
                                                                      // end
  };
  for (const Case& c : cases) {
    uint32_t color = 0;
    float size = -1;
    type.EvaluateKeyframes(c.t, &color, &size);
    EXPECT_EQ(color, c.color) << "t = " << c.t;
    EXPECT_FLOAT_EQ(size, c.size) << "t = " << c.t;
  }
}

// The colour and size worked out from the two keyframes around t, as plainly
// as possible: the type's tables must give the same bits.
namespace {

void PlainKeyframes(const std::vector<CPParticleKeyframe>& keys, float t, uint32_t* color,
                    float* size) {
  const auto byte = [](float v) { return !(v > 0.0f) ? 0u : uint32_t(std::min(v, 1.0f) * 255.0f); };
  const size_t n = keys.size();
  CPParticleKeyframe value = t <= 0.0f || n == 1 ? keys.front() : keys.back();
  if (t > 0.0f && t < 1.0f && n > 1) {
    const float spans = float(n - 1);
    const size_t i = std::min(size_t(spans * t), n - 2);
    const float f = (t - float(i) / spans) * spans;
    const CPParticleKeyframe& a = keys[i];
    const CPParticleKeyframe& b = keys[i + 1];
    value = {a.alpha + f * (b.alpha - a.alpha), a.red + f * (b.red - a.red),
             a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue),
             a.size + f * (b.size - a.size)};
  }
  *color =
      byte(value.alpha) << 24 | byte(value.red) << 16 | byte(value.green) << 8 | byte(value.blue);
  *size = value.size;
}

}  // namespace

TEST(ParticleKeyframes, SameBitsAsThePlainInterpolation) {
  const std::vector<CPParticleKeyframe> first = {
      {1, 0.9f, 0.1f, 0.3f, 0.5f}, {0.7f, 0.2f, 0.8f, 0.6f, 2.5f}, {0.1f, 0.05f, 0.3f, 1, 7}};
  // Appended in a second call: the spans run on across both.
  const std::vector<CPParticleKeyframe> second = {{0.33f, 0.6f, 0.0f, 0.45f, 1.25f},
                                                  {0, 1, 1, 1, 0.1f}};
  CPParticleType type;
  type.SetKeyframes(first);
  std::vector<CPParticleKeyframe> all = first;
  for (int round = 0; round < 2; ++round) {
    for (int k = -3; k <= 1003; ++k) {
      const float t = float(k) / 1000.0f;
      uint32_t color = 0;
      uint32_t expectedColor = 0;
      float size = 0;
      float expectedSize = 0;
      type.EvaluateKeyframes(t, &color, &size);
      PlainKeyframes(all, t, &expectedColor, &expectedSize);
      ASSERT_EQ(color, expectedColor) << "t = " << t << ", round " << round;
      ASSERT_EQ(std::memcmp(&size, &expectedSize, sizeof(float)), 0) << "t = " << t;
    }
    type.SetKeyframes(second);
    all.insert(all.end(), second.begin(), second.end());
  }
}

TEST(ParticleKeyframes, ChannelsOutsideZeroToOneDoNotSpill) {
  CPParticleType type;
  type.SetKeyframes({{2, -1, 1.5f, 0.5f, 1}});
  uint32_t color = 0;
  float size = 0;
  type.EvaluateKeyframes(0.3f, &color, &size);
  EXPECT_EQ(color, 0xFF00FF7Fu);
}

// Each channel converts on its own, in every position, as the plain byte
// does: not a number, infinities, signed zeros, values beyond one, and the
// truncation just below a step.
TEST(ParticleKeyframes, EveryChannelConvertsAsThePlainByte) {
  const float kValues[] = {NAN,         INFINITY, -INFINITY,  -0.0f,  0.0f,  1e-30f,       0.5f,
                           0.99999994f, 1.0f,     1.0000001f, 300.0f, -2.0f, 3.0f / 255.0f};
  for (int channel = 0; channel < 4; ++channel) {
    for (const float value : kValues) {
      CPParticleKeyframe key{0.25f, 0.5f, 0.75f, 1.0f, 2.0f};
      float* const channels[] = {&key.alpha, &key.red, &key.green, &key.blue};
      *channels[channel] = value;
      CPParticleType type;
      type.SetKeyframes({key});
      uint32_t color = 0;
      uint32_t expectedColor = 0;
      float size = 0;
      float expectedSize = 0;
      type.EvaluateKeyframes(0.5f, &color, &size);
      PlainKeyframes({key}, 0.5f, &expectedColor, &expectedSize);
      EXPECT_EQ(color, expectedColor) << "channel " << channel << " = " << value;
    }
  }
}

TEST(ParticleAtlas, SidesBelowOneAreOneAndOneByOneIsNoAtlas) {
  CPParticleType type;
  type.SetAtlas(0, -3);
  EXPECT_FALSE(type.HasAtlas());
  EXPECT_EQ(type.GetCells(), 1);
  type.SetAtlas(4, 0);
  EXPECT_TRUE(type.HasAtlas());
  EXPECT_EQ(type.GetCells(), 4);
  EXPECT_FLOAT_EQ(type.GetCellHeight(), 1);
}

TEST_F(ParticlesTest, AtlasCellsRowByRowOverTheLife) {
  g_MainCamera = &m_camera;
  CPParticleType type;
  type.SetAtlas(4, 2);
  type.Add(Particle(2));
  // Each of the 8 cells shows for 0.25 s.
  const struct {
    float age;
    float u, v;
  } cases[] = {{0, 0, 0},       {0.24f, 0, 0},       {0.26f, 0.25f, 0},
               {1.1f, 0, 0.5f}, {1.9f, 0.75f, 0.5f}, {2.1f, 0, 0}};
  for (const auto& c : cases) {
    type.GetParticles().front().age = c.age;
    const FillResult fill = FillType(type);
    EXPECT_FLOAT_EQ(fill.vertices[0].tu0, c.u) << "age " << c.age;
    EXPECT_FLOAT_EQ(fill.vertices[0].tv0, c.v) << "age " << c.age;
    EXPECT_FLOAT_EQ(fill.vertices[2].tu0, c.u + 0.25f);
    EXPECT_FLOAT_EQ(fill.vertices[2].tv0, c.v + 0.5f);
  }
}

TEST_F(ParticlesTest, ZeroLifetimesGiveFiniteVerticesInEveryPath) {
  g_MainCamera = &m_camera;
  g_FrameTime = 0.02f;
  CPParticleType atlas;
  atlas.SetAtlas(4, 4);
  CPParticleType keyed;
  keyed.SetKeyframes({{1, 1, 1, 1, 1}, {0, 0, 0, 0, 2}});
  CPParticleType faded;
  CPParticleType stretched;
  for (CPParticleType* type : {&atlas, &keyed, &faded, &stretched}) {
    CPParticle p = Particle(0);
    p.fade = true;
    p.stretch = type == &stretched;
    type->Add(p);
    type->Update();
    const FillResult fill = FillType(*type);
    ASSERT_EQ(fill.vertices.size(), 4u);
    EXPECT_TRUE(AllFinite(fill.vertices));
  }
  EXPECT_EQ(FillType(faded).vertices[0].diffuse, 0x00FFFFFFu) << "at its end: transparent";
  // Drawn once: the next update removes it.
  faded.Update();
  EXPECT_EQ(faded.GetParticleCount(), 0u);
  EXPECT_FALSE(faded.IsActive());
}

// Neighbours in the list that share their age and lifetime (a burst) share
// their colour and size; one differing in either, or in the sign of a zero,
// has its own. Each quad shows what its particle's own age and lifetime give.
TEST_F(ParticlesTest, EachQuadTakesTheKeyframesOfItsOwnAgeAndLifetime) {
  g_MainCamera = &m_camera;
  CPParticleType type;
  type.SetKeyframes({{1, 1, 0, 0, 1}, {0.5f, 0, 1, 0, 2}, {0, 0, 0, 1, 3}});
  const struct {
    float age, lifetime;
  } particles[] = {{1, 4},     {1, 4}, {1, 2}, {1, 2}, {3, 2},     {0, 4},
                   {-0.0f, 4}, {0, 4}, {1, 4}, {1, 0}, {1, -0.0f}, {1, 4}};
  for (const auto& c : particles) {
    CPParticle p = Particle(c.lifetime, 100);
    p.age = c.age;
    type.Add(p);
  }
  const FillResult fill = FillType(type);
  ASSERT_EQ(fill.vertices.size(), 4 * std::size(particles));
  for (size_t k = 0; k < std::size(particles); ++k) {
    const auto& c = particles[k];
    uint32_t color = 0;
    float size = 100;
    type.EvaluateKeyframes(c.lifetime > 0 ? c.age / c.lifetime : 1.0f, &color, &size);
    const CPVertex* quad = &fill.vertices[4 * k];
    EXPECT_EQ(quad[0].diffuse, color) << "particle " << k;
    // The quad's half width along screen right (-x) is the keyframe size.
    EXPECT_FLOAT_EQ(quad[0].x - quad[1].x, 2 * size) << "particle " << k;
  }
}

TEST_F(ParticlesTest, FadeAndBillboardFacingTheCamera) {
  g_MainCamera = &m_camera;
  CPParticleType type;
  CPParticle p = Particle(2, 0.5f);
  p.fade = true;
  p.position = PVector3(1, 2, 3);
  type.Add(p);
  FillResult fill = FillType(type, 8);
  EXPECT_EQ(fill.vertices[0].diffuse >> 24, 255u) << "age 0 is opaque";
  // Looking along +y with z up: screen right is -x, up is +z.
  EXPECT_FLOAT_EQ(fill.vertices[0].x, 1.5f);
  EXPECT_FLOAT_EQ(fill.vertices[0].z, 2.5f);
  EXPECT_FLOAT_EQ(fill.vertices[2].x, 0.5f);
  EXPECT_FLOAT_EQ(fill.vertices[2].z, 3.5f);
  EXPECT_FLOAT_EQ(fill.vertices[1].y, 2);
  EXPECT_EQ(fill.indices, (std::vector<uint16_t>{8, 10, 9, 8, 11, 10}));
  type.GetParticles().front().age = 1;
  EXPECT_EQ(FillType(type).vertices[0].diffuse, 0x80FFFFFFu);
  type.GetParticles().front().age = 2;
  EXPECT_EQ(FillType(type).vertices[0].diffuse >> 24, 0u);
}

TEST_F(ParticlesTest, StretchRunsBackAlongTheMotionAndFreezesAtZeroFrameTime) {
  g_MainCamera = &m_camera;
  CPParticleType type;
  CPParticle p = Particle(10, 0.5f);
  p.stretch = true;
  p.velocity = PVector3(2, 1e-3f, 1e-3f);
  type.Add(p);
  g_FrameTime = 0.5f;
  type.Update();
  const FillResult fill = FillType(type);
  // Tail: 3 x size x speed = 3 x 0.5 x 2 = 3 units back along -x.
  const auto length = [](const FillResult& f) {
    return (f.vertices[0].x + f.vertices[1].x) / 2 - (f.vertices[2].x + f.vertices[3].x) / 2;
  };
  EXPECT_NEAR(length(fill), 3.0f, 1e-3f);
  EXPECT_EQ(fill.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // Stopped but pushed on: the length comes from the last moving velocity,
  // and at a frame time of 0 the previous position stays, so the quad keeps
  // its shape from fill to fill.
  CPParticle& p0 = type.GetParticles().front();
  p0.velocity = PVector3();
  p0.position.x += 0.5f;
  g_FrameTime = 0;
  const FillResult first = FillType(type);
  const FillResult second = FillType(type);
  EXPECT_NEAR(length(first), 3.0f, 1e-2f);
  EXPECT_FLOAT_EQ(second.vertices[3].x, first.vertices[3].x);
  EXPECT_TRUE(AllFinite(second.vertices));
  // At rest where it was last drawn: no direction, a zero-length quad, no NaN.
  CPParticleType still;
  CPParticle q = Particle(10);
  q.stretch = true;
  still.Add(q);
  EXPECT_TRUE(AllFinite(FillType(still).vertices));
}

// Every field of every vertex a fill writes, over a buffer of garbage, for
// each way a quad is made. The camera looks along +y with z up: screen right
// is -x, up is +z.
TEST_F(ParticlesTest, FillWritesWholeVerticesInEveryPath) {
  g_MainCamera = &m_camera;
  struct Corner {
    float x, y, z;
    float u, v;
  };
  struct Case {
    const char* path;
    void (*make)(CPParticleType& type);
    uint32_t color;
    // Four corners per particle, in the order written.
    std::vector<Corner> corners;
    std::array<uint16_t, 6> order;
  };
  const uint16_t kBillboard = 0, kStretch = 1;
  const std::array<uint16_t, 6> kOrders[2] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
  const Case cases[] = {
      {"two plain billboards",
       [](CPParticleType& type) {
         CPParticle a = Particle(2, 0.5f);
         a.position = PVector3(1, 2, 3);
         CPParticle b = Particle(2, 0.25f);
         b.position = PVector3(-4, 0, 1);
         type.Add(a);
         type.Add(b);
       },
       0xFFFFFFFFu,
       {{1.5f, 2, 2.5f, 0, 0},
        {0.5f, 2, 2.5f, 1, 0},
        {0.5f, 2, 3.5f, 1, 1},
        {1.5f, 2, 3.5f, 0, 1},
        {-3.75f, 0, 0.75f, 0, 0},
        {-4.25f, 0, 0.75f, 1, 0},
        {-4.25f, 0, 1.25f, 1, 1},
        {-3.75f, 0, 1.25f, 0, 1}},
       kOrders[kBillboard]},
      {"faded at half its life, grown to 1",
       [](CPParticleType& type) {
         CPParticle p = Particle(2, 0.5f);
         p.fade = true;
         p.growthRate = 0.5f;
         p.age = 1;
         type.Add(p);
       },
       0x80FFFFFFu,
       {{1, 0, -1, 0, 0}, {-1, 0, -1, 1, 0}, {-1, 0, 1, 1, 1}, {1, 0, 1, 0, 1}},
       kOrders[kBillboard]},
      {"keyframes halfway: colour and size 2",
       [](CPParticleType& type) {
         type.SetKeyframes({{1, 1, 0, 0, 1}, {0, 0, 1, 0, 3}});
         CPParticle p = Particle(2);
         p.age = 1;
         type.Add(p);
       },
       0x7F7F7F00u,
       {{2, 0, -2, 0, 0}, {-2, 0, -2, 1, 0}, {-2, 0, 2, 1, 1}, {2, 0, 2, 0, 1}},
       kOrders[kBillboard]},
      {"atlas 2 by 2 in its third cell",
       [](CPParticleType& type) {
         type.SetAtlas(2, 2);
         CPParticle p = Particle(2, 0.5f);
         p.age = 1.2f;
         type.Add(p);
       },
       0xFFFFFFFFu,
       {{0.5f, 0, -0.5f, 0, 0.5f},
        {-0.5f, 0, -0.5f, 0.5f, 0.5f},
        {-0.5f, 0, 0.5f, 0.5f, 1},
        {0.5f, 0, 0.5f, 0, 1}},
       kOrders[kBillboard]},
      {"stretched 3 units back along its motion",
       [](CPParticleType& type) {
         CPParticle p = Particle(2, 0.5f);
         p.stretch = true;
         p.velocity = PVector3(-2, 0, 0);
         type.Add(p);
         type.GetParticles().front().previousPosition = PVector3(1, 0, 0);
       },
       0xFFFFFFFFu,
       {{0, 0, 0.5f, 0, 0}, {0, 0, -0.5f, 1, 0}, {3, 0, -0.5f, 1, 1}, {3, 0, 0.5f, 0, 1}},
       kOrders[kStretch]},
  };
  constexpr uint16_t kBase = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CPParticleType type;
    c.make(type);
    const size_t quads = c.corners.size() / 4;
    ASSERT_EQ(type.GetVertexCount(), int(4 * quads));
    std::vector<CPVertex> vertices(4 * quads);
    std::vector<uint16_t> indices(6 * quads);
    std::memset(static_cast<void*>(vertices.data()), 0xCD, vertices.size() * sizeof(CPVertex));
    std::memset(indices.data(), 0xCD, indices.size() * sizeof(uint16_t));
    type.Fill(vertices.data(), indices.data(), kBase, false);
    for (size_t n = 0; n < vertices.size(); ++n) {
      SCOPED_TRACE("vertex " + std::to_string(n));
      const CPVertex& v = vertices[n];
      const Corner& e = c.corners[n];
      EXPECT_NEAR(v.x, e.x, 1e-6f);
      EXPECT_NEAR(v.y, e.y, 1e-6f);
      EXPECT_NEAR(v.z, e.z, 1e-6f);
      EXPECT_EQ(v.diffuse, c.color);
      EXPECT_FLOAT_EQ(v.tu0, e.u);
      EXPECT_FLOAT_EQ(v.tv0, e.v);
      for (float zero : {v.nx, v.ny, v.nz, v.tu1, v.tv1}) {
        EXPECT_EQ(zero, 0.0f);
      }
      EXPECT_EQ(v.specular, 0u);
    }
    for (size_t n = 0; n < indices.size(); ++n) {
      EXPECT_EQ(indices[n], kBase + 4 * (n / 6) + c.order[n % 6]) << "index " << n;
    }
  }
}

TEST_F(ParticlesTest, NothingIsFilledWithoutAMainCamera) {
  CPParticleType type;
  type.Add(Particle(1));
  CPSpotType spots;
  spots.Add(Particle(1));
  EXPECT_EQ(type.GetVertexCount(), 0);
  EXPECT_EQ(spots.GetIndexCount(), 0);
  FillType(type);
  FillType(spots);
  g_FrameTime = 0.1f;
  spots.Update();
  EXPECT_EQ(spots.GetParticleCount(), 1u);
}

TEST_F(ParticlesTest, DrawLimitWritesOnlyWhatFits) {
  g_MainCamera = &m_camera;
  CPParticleType type;
  for (int i = 0; i < 10; ++i) {
    type.Add(Particle(1));
  }
  type.SetDrawLimit(3);
  EXPECT_EQ(type.GetVertexCount(), 12);
  EXPECT_EQ(type.GetIndexCount(), 18);
  const FillResult fill = FillType(type);
  EXPECT_EQ(fill.indices.back(), 10);
}

TEST_F(ParticlesTest, SpotsFadeLateAndLeaveBeyondThirtyUnits) {
  g_MainCamera = &m_camera;  // target at the origin
  CPSpotType spots;
  CPParticle near = Particle(10, 0.5f);
  near.position = PVector3(30, 0, 0);
  near.fade = true;
  CPParticle far = Particle(10, 0.5f);
  far.position = PVector3(0, -30.01f, 0);
  CPParticle turned = Particle(10, 1);
  turned.velocity = PVector3(0, 0, float(M_PI / 2));  // a quarter turn about z
  for (const CPParticle& p : {near, far, turned}) {
    spots.Add(p);
  }
  const FillResult added = FillType(spots);
  EXPECT_FLOAT_EQ(added.vertices[0].x, 29.5f);
  EXPECT_FLOAT_EQ(added.vertices[0].z, 0.03f);
  EXPECT_FLOAT_EQ(added.vertices[0].nz, 1);
  // (-1, -1) turned a quarter about z lands at (1, -1).
  EXPECT_NEAR(added.vertices[8].x, 1, 1e-6f);
  EXPECT_NEAR(added.vertices[8].y, -1, 1e-6f);
  g_FrameTime = 0.1f;
  spots.Update();
  ASSERT_EQ(spots.GetParticleCount(), 2u) << "30.01 units away is gone, 30 stays";
  EXPECT_EQ(spots.GetQuads().size(), 2u);
  // Fade: opaque until 0.6 of the life, then all four bytes fall together.
  spots.GetParticles().front().age = 6;
  EXPECT_EQ(FillType(spots).vertices[0].diffuse, 0xFFFFFFFFu);
  spots.GetParticles().front().age = 9;
  EXPECT_EQ(FillType(spots).vertices[0].diffuse, 0x40404040u);
  spots.GetParticles().front().age = 10;
  EXPECT_EQ(FillType(spots).vertices[0].diffuse, 0u);
  spots.Clear();
  EXPECT_TRUE(spots.GetQuads().empty());
  EXPECT_FALSE(spots.IsActive());
}
