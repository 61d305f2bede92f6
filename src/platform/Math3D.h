// Vectors, 4x4 matrices, planes and quaternions with the conventions the game's
// geometry is written in: row vectors multiplied on the left (v * M), translation
// in the fourth row, left-handed view and projection helpers, yaw-pitch-roll as
// roll about Z, then pitch about X, then yaw about Y. Normalising a zero vector or
// quaternion gives zero. Angles are radians.
#pragma once

#include <algorithm>
#include <cmath>

struct PVector2 {
  float x = 0, y = 0;
  constexpr PVector2() = default;
  constexpr PVector2(float x_, float y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(const PVector2&, const PVector2&) = default;
};

struct PVector3 {
  float x = 0, y = 0, z = 0;
  constexpr PVector3() = default;
  constexpr PVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr PVector3 operator+(const PVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr PVector3 operator-(const PVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr PVector3 operator-() const { return {-x, -y, -z}; }
  constexpr PVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr PVector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  PVector3& operator+=(const PVector3& o) { return *this = *this + o; }
  PVector3& operator-=(const PVector3& o) { return *this = *this - o; }
  PVector3& operator*=(float s) { return *this = *this * s; }
  friend constexpr PVector3 operator*(float s, const PVector3& v) { return v * s; }
  friend constexpr bool operator==(const PVector3&, const PVector3&) = default;
};

struct PVector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr PVector4() = default;
  constexpr PVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr PVector4(const PVector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr PVector4 operator+(const PVector4& o) const {
    return {x + o.x, y + o.y, z + o.z, w + o.w};
  }
  constexpr PVector4 operator-(const PVector4& o) const {
    return {x - o.x, y - o.y, z - o.z, w - o.w};
  }
  constexpr PVector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  friend constexpr bool operator==(const PVector4&, const PVector4&) = default;
};

// Plane a*x + b*y + c*z + d = 0; (a, b, c) is the normal.
struct PPlane {
  float a = 0, b = 0, c = 0, d = 0;
  constexpr PPlane() = default;
  constexpr PPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
  friend constexpr bool operator==(const PPlane&, const PPlane&) = default;
};

struct PQuaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr PQuaternion() = default;
  constexpr PQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  friend constexpr bool operator==(const PQuaternion&, const PQuaternion&) = default;
};

// Row-major 4x4 matrix; m[row][col]. Default-constructed as the identity.
struct PMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  constexpr PMatrix() = default;
  constexpr PMatrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                    float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                    float m43, float m44)
      : m{{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}} {}

  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  // The translation row.
  PVector3 GetTranslation() const { return {m[3][0], m[3][1], m[3][2]}; }
  void SetTranslation(const PVector3& t) {
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
  }

  static constexpr PMatrix Identity() { return PMatrix(); }
  friend bool operator==(const PMatrix&, const PMatrix&) = default;
};

// ---- 3-component vectors ----
float Vec3Dot(const PVector3& a, const PVector3& b);
PVector3 Vec3Cross(const PVector3& a, const PVector3& b);
float Vec3Length(const PVector3& v);
float Vec3LengthSq(const PVector3& v);
PVector3 Vec3Normalize(const PVector3& v);  // zero stays zero
PVector3 Vec3Lerp(const PVector3& a, const PVector3& b, float t);
// Inline: boxes are merged with them every frame.
inline PVector3 Vec3Minimize(const PVector3& a, const PVector3& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
inline PVector3 Vec3Maximize(const PVector3& a, const PVector3& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
// (x, y, z, 1) * M divided by the resulting w.
PVector3 Vec3TransformCoord(const PVector3& v, const PMatrix& m);
// (x, y, z, 0) * M: directions and normals, no translation.
PVector3 Vec3TransformNormal(const PVector3& v, const PMatrix& m);
// (x, y, z, 1) * M without the division.
PVector4 Vec3Transform(const PVector3& v, const PMatrix& m);

// ---- 4-component vectors ----
float Vec4Dot(const PVector4& a, const PVector4& b);
float Vec4Length(const PVector4& v);
PVector4 Vec4Normalize(const PVector4& v);  // zero stays zero
PVector4 Vec4Transform(const PVector4& v, const PMatrix& m);

// ---- matrices ----
PMatrix operator*(const PMatrix& a, const PMatrix& b);  // a then b
PMatrix MatrixMultiply(const PMatrix& a, const PMatrix& b);
PMatrix MatrixTranspose(const PMatrix& m);
float MatrixDeterminant(const PMatrix& m);
// False (and *out unchanged) when m is singular.
bool MatrixInverse(const PMatrix& m, PMatrix* out, float* determinant = nullptr);
PMatrix MatrixTranslation(float x, float y, float z);
PMatrix MatrixScaling(float x, float y, float z);
PMatrix MatrixRotationX(float angle);
PMatrix MatrixRotationY(float angle);
PMatrix MatrixRotationZ(float angle);
PMatrix MatrixRotationAxis(const PVector3& axis, float angle);  // axis normalised first
PMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
PMatrix MatrixRotationQuaternion(const PQuaternion& q);
PMatrix MatrixLookAtLH(const PVector3& eye, const PVector3& at, const PVector3& up);
PMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
PMatrix MatrixOrthoLH(float width, float height, float zNear, float zFar);
PMatrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                               float zFar);
// Flattens geometry onto the plane as seen from the light (w = 0: directional).
PMatrix MatrixShadow(const PVector4& light, const PPlane& plane);

// ---- planes ----
PPlane PlaneNormalize(const PPlane& p);  // divides by |(a, b, c)|; zero stays zero
PPlane PlaneFromPointNormal(const PVector3& point, const PVector3& normal);
PPlane PlaneFromPoints(const PVector3& p1, const PVector3& p2, const PVector3& p3);
float PlaneDot(const PPlane& p, const PVector4& v);
float PlaneDotCoord(const PPlane& p, const PVector3& v);
float PlaneDotNormal(const PPlane& p, const PVector3& v);

// ---- quaternions ----
float QuaternionDot(const PQuaternion& a, const PQuaternion& b);
float QuaternionLength(const PQuaternion& q);
PQuaternion QuaternionNormalize(const PQuaternion& q);  // zero stays zero
PQuaternion QuaternionConjugate(const PQuaternion& q);
PQuaternion QuaternionInverse(const PQuaternion& q);
// The rotation a followed by the rotation b.
PQuaternion QuaternionMultiply(const PQuaternion& a, const PQuaternion& b);
PQuaternion QuaternionRotationAxis(const PVector3& axis, float angle);  // axis normalised first
PQuaternion QuaternionRotationMatrix(const PMatrix& m);
PQuaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
// Shortest-arc spherical interpolation; falls back to linear for nearly equal inputs.
PQuaternion QuaternionSlerp(const PQuaternion& a, const PQuaternion& b, float t);

constexpr float kPi = 3.14159265358979323846f;
