// Bursts and pieces turn an upward vector by a random turn; the short way of
// doing it must give the full turn's bits, or a race's particles move.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Random.h"
#include "weapons/PShot.h"

namespace {

bool SameBits(const PVector3& a, const PVector3& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

PVector3 FullTurn(float length, float yaw, float pitch, float roll) {
  return Vec3TransformCoord(PVector3(0, 0, length), MatrixRotationYawPitchRoll(yaw, pitch, roll));
}

}  // namespace

TEST(ShotRandomTurnOfUp, TheUpVectorTurnedShortlyHasTheFullTurnsBits) {
  // Every angle the random sequence can draw, for each angle in turn, with
  // the others at the edges (where zeros and their signs arise) and inside.
  const float lengths[] = {1.8f, -3, 0, 2500};
  const float others[] = {0, kPi / 2, kPi, 2 * kPi, 1.234f, 5.5f};
  int compared = 0;
  for (int k = 0; k <= kRandMax; ++k) {
    const float angle = float(k) / float(kRandMax) * (2 * kPi);
    for (float other : others) {
      for (float length : lengths) {
        const struct {
          float yaw, pitch, roll;
        } cases[] = {{angle, other, other}, {other, angle, other}, {other, other, angle}};
        for (const auto& c : cases) {
          ASSERT_TRUE(
              SameBits(TurnOfUp(length, c.yaw, c.pitch), FullTurn(length, c.yaw, c.pitch, c.roll)))
              << "length " << length << " yaw " << c.yaw << " pitch " << c.pitch << " roll "
              << c.roll;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, (kRandMax + 1) * 6 * 4 * 3);
}

TEST(ShotRandomTurnOfUp, TheShortTurnDrawsWhatTheFullTurnDraws) {
  for (uint32_t seed : {1u, 7u, 4242u}) {
    SRand(seed);
    PVector3 full[200];
    for (PVector3& v : full) {
      const PVector3 angles = ShotRandomVector01() * (2 * kPi);
      v = FullTurn(0.9f, angles.x, angles.y, angles.z);
    }
    const int after = Rand();
    SRand(seed);
    for (const PVector3& v : full) {
      ASSERT_TRUE(SameBits(ShotRandomTurnOfUp(0.9f), v)) << "seed " << seed;
    }
    EXPECT_EQ(Rand(), after) << "seed " << seed;
  }
}
