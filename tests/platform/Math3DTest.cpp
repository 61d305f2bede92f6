#include "platform/Math3D.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/MathLanes.h"

namespace {

constexpr float kEps = 1e-5f;

void ExpectNear(const PVector3& a, const PVector3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const PMatrix& a, const PMatrix& b, float eps = kEps) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
    }
  }
}

void ExpectSameRotation(const PQuaternion& a, const PQuaternion& b, float eps = kEps) {
  // q and -q are the same rotation.
  const float sign = QuaternionDot(a, b) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, sign * b.x, eps);
  EXPECT_NEAR(a.y, sign * b.y, eps);
  EXPECT_NEAR(a.z, sign * b.z, eps);
  EXPECT_NEAR(a.w, sign * b.w, eps);
}

const float kHalfPi = kPi / 2;

}  // namespace

TEST(Math3D, ZeroVectorsNormaliseToZero) {
  EXPECT_EQ(Vec3Normalize({0, 0, 0}), PVector3(0, 0, 0));
  EXPECT_EQ(Vec4Normalize({0, 0, 0, 0}), PVector4(0, 0, 0, 0));
  const PQuaternion q = QuaternionNormalize({0, 0, 0, 0});
  EXPECT_EQ(q, PQuaternion(0, 0, 0, 0));
  EXPECT_EQ(PlaneNormalize({0, 0, 0, 5}), PPlane(0, 0, 0, 0));
  // A zero axis gives no rotation part, as the axis normalises to zero.
  const PQuaternion r = QuaternionRotationAxis({0, 0, 0}, kHalfPi);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_EQ(r.z, 0.0f);
  EXPECT_NEAR(r.w, std::cos(kHalfPi / 2), kEps);
}

TEST(Math3D, VectorBasics) {
  ExpectNear(Vec3Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
  ExpectNear(Vec3Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
  EXPECT_FLOAT_EQ(Vec3Dot({1, 2, 3}, {4, 5, 6}), 32);
  EXPECT_FLOAT_EQ(Vec3Length({2, 3, 6}), 7);
  ExpectNear(Vec3Lerp({0, 0, 0}, {10, 20, 30}, 0.25f), {2.5f, 5, 7.5f});
  ExpectNear(Vec3Minimize({1, 5, 3}, {4, 2, 6}), {1, 2, 3});
  ExpectNear(Vec3Maximize({1, 5, 3}, {4, 2, 6}), {4, 5, 6});
}

// Where (1, 0, 0), (0, 1, 0) and (0, 0, 1) go under each rotation of +90 degrees.
struct RotationCase {
  const char* name;
  PMatrix matrix;
  PVector3 x, y, z;
};

TEST(Math3D, RotationsFollowRowVectorLeftHandedConventions) {
  const RotationCase cases[] = {
      {"X", MatrixRotationX(kHalfPi), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"Y", MatrixRotationY(kHalfPi), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"Z", MatrixRotationZ(kHalfPi), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"axis Z", MatrixRotationAxis({0, 0, 2}, kHalfPi), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"quaternion Z",
       MatrixRotationQuaternion(QuaternionRotationAxis({0, 0, 1}, kHalfPi)),
       {0, 1, 0},
       {-1, 0, 0},
       {0, 0, 1}},
      {"yaw", MatrixRotationYawPitchRoll(kHalfPi, 0, 0), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"pitch", MatrixRotationYawPitchRoll(0, kHalfPi, 0), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"roll", MatrixRotationYawPitchRoll(0, 0, kHalfPi), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(Vec3TransformNormal({1, 0, 0}, c.matrix), c.x);
    ExpectNear(Vec3TransformNormal({0, 1, 0}, c.matrix), c.y);
    ExpectNear(Vec3TransformNormal({0, 0, 1}, c.matrix), c.z);
  }
}

TEST(Math3D, YawPitchRollIsRollThenPitchThenYaw) {
  const float yaw = 0.3f, pitch = -0.7f, roll = 1.1f;
  const PMatrix expected = MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
  ExpectNear(MatrixRotationYawPitchRoll(yaw, pitch, roll), expected);
  ExpectNear(MatrixRotationQuaternion(QuaternionRotationYawPitchRoll(yaw, pitch, roll)), expected);
  // Roll 90 then yaw 90: x goes to y, then y stays y.
  ExpectNear(Vec3TransformNormal({1, 0, 0}, MatrixRotationYawPitchRoll(kHalfPi, 0, kHalfPi)),
             {0, 1, 0});
}

TEST(Math3D, TransformCoordDividesByW) {
  const PMatrix m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);  // w = z
  ExpectNear(Vec3TransformCoord({2, 4, 2}, m), {1, 2, 1});
  ExpectNear(Vec3TransformCoord({1, 2, 3}, MatrixTranslation(10, 20, 30)), {11, 22, 33});
  // Normals ignore the translation row.
  ExpectNear(Vec3TransformNormal({1, 2, 3}, MatrixTranslation(10, 20, 30)), {1, 2, 3});
  const PVector4 v = Vec3Transform({1, 2, 3}, MatrixScaling(2, 3, 4));
  EXPECT_EQ(v, PVector4(2, 6, 12, 1));
}

TEST(Math3D, MultiplyAppliesLeftMatrixFirst) {
  const PMatrix m = MatrixTranslation(1, 0, 0) * MatrixRotationZ(kHalfPi);
  // Translate to (1, 0, 0), then rotate to (0, 1, 0).
  ExpectNear(Vec3TransformCoord({0, 0, 0}, m), {0, 1, 0});
  ExpectNear(MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 2, 3)),
             PMatrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1));
}

// The product keeps the bits of the plain sum of four products per element,
// in that order: signed zeros, infinities and rounding included.
TEST(Math3D, MultiplyKeepsThePlainSumsBits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PMatrix mixed =
      MatrixRotationYawPitchRoll(0.7f, -0.3f, 1.9f) * MatrixTranslation(1e7f, -3e-7f, 8.9f);
  mixed.m[0][3] = -0.0f;
  PMatrix special(-0.0f, 0, 1, 2, inf, -0.0f, 3, 4, nan, 5, -inf, 6, 1e30f, 1e-30f, -7, 1);
  const PMatrix cases[][2] = {
      {PMatrix(), PMatrix()},
      {mixed, MatrixRotationQuaternion(PQuaternion(0.1f, 0.7f, -0.2f, 0.68f))},
      {MatrixScaling(1e20f, 1e-20f, 3) * MatrixRotationZ(2.2f), mixed},
      {special, mixed},
      {mixed, special},
      {PMatrix(-0.0f, -0.0f, -0.0f, -0.0f, 0, 0, 0, 0, -0.0f, 0, -0.0f, 0, 1, -1, 0, -0.0f),
       PMatrix(0, -0.0f, 0, -0.0f, -0.0f, 0, -0.0f, 0, 1, 1, 1, 1, -0.0f, -0.0f, 0, 0)},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const PMatrix& a = cases[c][0];
    const PMatrix& b = cases[c][1];
    const PMatrix product = a * b;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const float plain = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                            a.m[i][3] * b.m[3][j];
        // A NaN's payload depends on the operands' order in hardware, not on ours.
        if (std::isnan(plain)) {
          EXPECT_TRUE(std::isnan(product.m[i][j])) << "case " << c << ", element " << i << "," << j;
          continue;
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(product.m[i][j]), std::bit_cast<uint32_t>(plain))
            << "case " << c << ", element " << i << "," << j;
      }
    }
  }
}

TEST(Math3D, InverseAndDeterminant) {
  const PMatrix m = MatrixScaling(2, 4, 8) * MatrixRotationYawPitchRoll(0.4f, 0.2f, -1.3f) *
                    MatrixTranslation(5, -6, 7);
  PMatrix inv;
  float det = 0;
  ASSERT_TRUE(MatrixInverse(m, &inv, &det));
  EXPECT_NEAR(det, 64.0f, 1e-3f);
  ExpectNear(m * inv, PMatrix::Identity(), 1e-5f);
  ExpectNear(inv * m, PMatrix::Identity(), 1e-5f);
  EXPECT_NEAR(MatrixDeterminant(MatrixScaling(2, 3, 4)), 24.0f, kEps);

  // A singular matrix is refused and the output left alone.
  PMatrix untouched = MatrixTranslation(9, 9, 9);
  EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), &untouched, &det));
  EXPECT_EQ(det, 0.0f);
  EXPECT_EQ(untouched, MatrixTranslation(9, 9, 9));
  EXPECT_EQ(MatrixTranspose(PMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
            PMatrix(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Math3D, LookAtLH) {
  // From (0, 0, -5) looking at the origin: the view is a translation by +5 in z.
  ExpectNear(MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}), MatrixTranslation(0, 0, 5));
  // Z-up world looking along +x from (1, 2, 3): x maps to view z, z to view y.
  const PMatrix view = MatrixLookAtLH({1, 2, 3}, {11, 2, 3}, {0, 0, 1});
  ExpectNear(Vec3TransformCoord({11, 2, 3}, view), {0, 0, 10});
  ExpectNear(Vec3TransformCoord({1, 2, 4}, view), {0, 1, 0});
  // Left-handed: with z up and looking along +x, +y is to the right.
  ExpectNear(Vec3TransformCoord({1, 3, 3}, view), {1, 0, 0});
}

TEST(Math3D, ProjectionMatrices) {
  // 90 degrees, aspect 2, near 1, far 101.
  const PMatrix p = MatrixPerspectiveFovLH(kHalfPi, 2.0f, 1.0f, 101.0f);
  ExpectNear(p, PMatrix(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
  // Depth 0 at the near plane, 1 at the far plane.
  EXPECT_NEAR(Vec3TransformCoord({0, 0, 1}, p).z, 0.0f, kEps);
  EXPECT_NEAR(Vec3TransformCoord({0, 0, 101}, p).z, 1.0f, kEps);

  // Screen 800 x 600 with y up: (0, 0) is the bottom left corner.
  const PMatrix o = MatrixOrthoOffCenterLH(0, 800, 0, 600, 0, 1);
  ExpectNear(o, PMatrix(2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1));
  ExpectNear(Vec3TransformCoord({800, 600, 1}, o), {1, 1, 1});
  // Screen with y down, as the interface uses it.
  ExpectNear(Vec3TransformCoord({0, 0, 0}, MatrixOrthoOffCenterLH(0, 800, 600, 0, 0, 1)),
             {-1, 1, 0});
  ExpectNear(MatrixOrthoLH(4, 2, 1, 3),
             PMatrix(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1));
}

TEST(Math3D, ShadowFlattensOntoThePlane) {
  // Directional light straight down onto the ground plane z = 0 (normal given unnormalised).
  const PMatrix down = MatrixShadow({0, 0, 1, 0}, {0, 0, 2, 0});
  ExpectNear(down, PMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
  ExpectNear(Vec3TransformCoord({3, 4, 5}, down), {3, 4, 0});
  // Slanted directional light: the shadow moves against the light direction.
  ExpectNear(Vec3TransformCoord({0, 0, 2}, MatrixShadow({1, 0, 1, 0}, {0, 0, 1, 0})), {-2, 0, 0});
  // Point light at height 10 above the origin: a point at height 5 and x = 1 lands at x = 2.
  ExpectNear(Vec3TransformCoord({1, 0, 5}, MatrixShadow({0, 0, 10, 1}, {0, 0, 1, 0})), {2, 0, 0});
}

TEST(Math3D, Planes) {
  const PPlane p = PlaneFromPoints({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  EXPECT_NEAR(p.a, 0, kEps);
  EXPECT_NEAR(p.b, 0, kEps);
  EXPECT_NEAR(p.c, 1, kEps);
  EXPECT_NEAR(p.d, -1, kEps);
  EXPECT_NEAR(PlaneDotCoord(p, {5, 5, 3}), 2, kEps);
  EXPECT_NEAR(PlaneDotNormal(p, {5, 5, 3}), 3, kEps);
  const PPlane n = PlaneNormalize({0, 3, 4, 10});
  EXPECT_EQ(n, PPlane(0, 0.6f, 0.8f, 2));
}

TEST(Math3D, QuaternionConversionsRoundTrip) {
  const PQuaternion cases[] = {
      QuaternionRotationAxis({1, 2, 3}, 0.9f),
      QuaternionRotationAxis({0, 0, 1}, kPi),    // trace small: z dominant
      QuaternionRotationAxis({1, 0, 0}, 3.0f),   // x dominant
      QuaternionRotationAxis({0, 1, 0}, -3.0f),  // y dominant
      QuaternionRotationYawPitchRoll(2.0f, 1.0f, -0.5f),
  };
  for (const auto& q : cases) {
    ExpectSameRotation(QuaternionRotationMatrix(MatrixRotationQuaternion(q)), q);
  }
}

TEST(Math3D, QuaternionMultiplyAppliesLeftFirst) {
  const PQuaternion a = QuaternionRotationAxis({0, 0, 1}, 0.4f);
  const PQuaternion b = QuaternionRotationAxis({1, 0, 0}, -1.2f);
  ExpectNear(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
             MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b));
  const PQuaternion id = QuaternionMultiply(a, QuaternionInverse(a));
  ExpectSameRotation(id, PQuaternion(0, 0, 0, 1));
  EXPECT_EQ(QuaternionConjugate({1, 2, 3, 4}), PQuaternion(-1, -2, -3, 4));
}

TEST(Math3D, SlerpTakesTheShortArc) {
  const PQuaternion a = QuaternionRotationAxis({0, 0, 1}, 0.0f);
  const PQuaternion b = QuaternionRotationAxis({0, 0, 1}, kHalfPi);
  ExpectSameRotation(QuaternionSlerp(a, b, 0.5f), QuaternionRotationAxis({0, 0, 1}, kHalfPi / 2));
  ExpectSameRotation(QuaternionSlerp(a, b, 0.0f), a);
  ExpectSameRotation(QuaternionSlerp(a, b, 1.0f), b);
  // -b is the same rotation; the halfway point must still be 45 degrees, not 135.
  const PQuaternion negB(-b.x, -b.y, -b.z, -b.w);
  ExpectSameRotation(QuaternionSlerp(a, negB, 0.5f),
                     QuaternionRotationAxis({0, 0, 1}, kHalfPi / 2));
  // Nearly equal inputs interpolate linearly without dividing by a zero sine.
  const PQuaternion c = QuaternionSlerp(a, a, 0.3f);
  EXPECT_TRUE(std::isfinite(c.w));
  ExpectSameRotation(c, a);
}

// The lanes' identity test answers as PMatrix's == does for every element.
TEST(MathLanes, IsIdentityAnswersAsTheElementwiseComparison) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kValues[] = {-0.0f, 0.0f, 1.0f, -1.0f, 1e-38f, kNaN};
  EXPECT_TRUE(IsIdentity(PMatrix()));
  for (int i = 0; i < 16; ++i) {
    for (const float value : kValues) {
      PMatrix matrix;
      matrix.m[i / 4][i % 4] = value;
      EXPECT_EQ(IsIdentity(matrix), matrix == PMatrix()) << "element " << i << " = " << value;
    }
  }
}

// The product written in place is the product's bits, into a fresh matrix
// or over either operand.
TEST(MathLanes, MultiplyIntoEitherOperandGivesTheProduct) {
  const PMatrix a = MatrixRotationYawPitchRoll(0.3f, -1.2f, 2.5f) * MatrixTranslation(4, -5, 6);
  const PMatrix b = MatrixScaling(1.5f, -0.0f, 2) * MatrixRotationZ(0.8f);
  const PMatrix product = a * b;
  PMatrix fresh;
  MultiplyInto(fresh, a, b);
  PMatrix overA = a;
  MultiplyInto(overA, overA, b);
  PMatrix overB = b;
  MultiplyInto(overB, a, overB);
  for (const PMatrix* out : {&fresh, &overA, &overB}) {
    EXPECT_EQ(std::memcmp(out, &product, sizeof(PMatrix)), 0);
  }
}
