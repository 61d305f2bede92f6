/*
 * Implements the vector, matrix, plane and quaternion helpers for row vectors: a point is
 * transformed as v * M, and a product a * b applies a first. Matrix products go through
 * MultiplyInto, while the determinant and the inverse share one cofactor expansion. Normalising a
 * zero-length vector, plane or quaternion returns zeros rather than dividing, and the inverse
 * reports failure on a zero determinant. Quaternion products and yaw-pitch-roll keep the same
 * apply-first order as the matrices, so both rotation forms compose alike.
 */
#include "platform/Math3D.h"

#include <algorithm>
#include <cstring>

#include "platform/MathLanes.h"

float Vec3Dot(const PVector3& a, const PVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

PVector3 Vec3Cross(const PVector3& a, const PVector3& b) {
  // Example: (1,0,0) x (0,1,0) = (0,0,1).
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3LengthSq(const PVector3& v) {
  return Vec3Dot(v, v);
}
float Vec3Length(const PVector3& v) {
  return std::sqrt(Vec3LengthSq(v));
}

PVector3 Vec3Normalize(const PVector3& v) {
  const float len = Vec3Length(v);
  // Only an exact zero is caught: (0,0,0) returns (0,0,0) instead of components of 0/0.
  if (len == 0.0f) {
    return {};
  }
  return v / len;
}

PVector3 Vec3Lerp(const PVector3& a, const PVector3& b, float t) {
  // t = 0 gives a and t = 1 gives b; a t outside 0 to 1 extrapolates along the same line.
  return a + (b - a) * t;
}

PVector4 Vec3Transform(const PVector3& v, const PMatrix& m) {
  // w = 1 makes the fourth row, the translation, count.
  return Vec4Transform(PVector4(v, 1.0f), m);
}

PVector3 Vec3TransformCoord(const PVector3& v, const PMatrix& m) {
  const PVector4 r = Vec3Transform(v, m);
  // Perspective divide: a projection leaves view depth in w, and with an affine matrix w stays 1,
  // so the division changes nothing.
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

PVector3 Vec3TransformNormal(const PVector3& v, const PMatrix& m) {
  // w = 0 ignores the fourth row, so directions are only rotated and scaled, never moved.
  const PVector4 r = Vec4Transform(PVector4(v, 0.0f), m);
  return {r.x, r.y, r.z};
}

float Vec4Dot(const PVector4& a, const PVector4& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float Vec4Length(const PVector4& v) {
  return std::sqrt(Vec4Dot(v, v));
}

PVector4 Vec4Normalize(const PVector4& v) {
  const float len = Vec4Length(v);
  if (len == 0.0f) {
    return {};
  }
  return v * (1.0f / len);
}

PVector4 Vec4Transform(const PVector4& v, const PMatrix& m) {
  PVector4 r;
  // Each component is v dotted with one column of m, which is v * M for a row vector; with the
  // identity, column 0 picks out v.x.
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}

PMatrix operator*(const PMatrix& a, const PMatrix& b) {
  PMatrix r;
  // r is a local, so a caller may write a = a * b without the output overwriting an input midway.
  MultiplyInto(r, a, b);
  return r;
}

PMatrix MatrixMultiply(const PMatrix& a, const PMatrix& b) {
  return a * b;
}

PMatrix MatrixTranspose(const PMatrix& m) {
  PMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = m.m[j][i];
    }
  }
  return r;
}

namespace {

// Cofactor expansion shared by the determinant and the inverse: c[i][j] is the
// cofactor of element (i, j).
void Cofactors(const PMatrix& a, float c[4][4]) {
  const float(*m)[4] = a.m;
  // s0 to s5 are the 2x2 minors of rows 0 and 1, c0 to c5 those of rows 2 and 3, one per column
  // pair: s0 uses columns 0 and 1, c5 columns 2 and 3.
  const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

  // Cofactors in rows 0 and 1 expand along the other of those rows with the c minors, those in
  // rows 2 and 3 along the other of those rows with the s minors, so twelve 2x2 minors serve all
  // sixteen; signs follow (-1)^(i+j).
  c[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
  c[0][1] = -(m[1][0] * c5 - m[1][2] * c2 + m[1][3] * c1);
  c[0][2] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
  c[0][3] = -(m[1][0] * c3 - m[1][1] * c1 + m[1][2] * c0);
  c[1][0] = -(m[0][1] * c5 - m[0][2] * c4 + m[0][3] * c3);
  c[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
  c[1][2] = -(m[0][0] * c4 - m[0][1] * c2 + m[0][3] * c0);
  c[1][3] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
  c[2][0] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
  c[2][1] = -(m[3][0] * s5 - m[3][2] * s2 + m[3][3] * s1);
  c[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
  c[2][3] = -(m[3][0] * s3 - m[3][1] * s1 + m[3][2] * s0);
  c[3][0] = -(m[2][1] * s5 - m[2][2] * s4 + m[2][3] * s3);
  c[3][1] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
  c[3][2] = -(m[2][0] * s4 - m[2][1] * s2 + m[2][3] * s0);
  c[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
}

}  // namespace

float MatrixDeterminant(const PMatrix& m) {
  float c[4][4];
  Cofactors(m, c);
  // Expansion along row 0; for the identity only c[0][0] = 1 contributes, giving 1.
  return m.m[0][0] * c[0][0] + m.m[0][1] * c[0][1] + m.m[0][2] * c[0][2] + m.m[0][3] * c[0][3];
}

bool MatrixInverse(const PMatrix& m, PMatrix* out, float* determinant) {
  float c[4][4];
  Cofactors(m, c);
  const float det =
      m.m[0][0] * c[0][0] + m.m[0][1] * c[0][1] + m.m[0][2] * c[0][2] + m.m[0][3] * c[0][3];
  // Written even for a singular matrix, so the caller can see the 0.
  if (determinant) {
    *determinant = det;
  }
  // Only an exact 0 is refused; any nonzero determinant, however small, is inverted.
  if (det == 0.0f) {
    return false;
  }
  const float inv = 1.0f / det;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The inverse is the adjugate over the determinant, and the adjugate is the transposed
      // cofactor matrix, hence c[j][i].
      out->m[i][j] = c[j][i] * inv;
    }
  }
  return true;
}

PMatrix MatrixTranslation(float x, float y, float z) {
  PMatrix r;
  // Row 3 holds the translation because points are rows with w = 1: (x0, y0, z0, 1) * T adds (x,
  // y, z).
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

PMatrix MatrixScaling(float x, float y, float z) {
  PMatrix r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

PMatrix MatrixRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // (0,1,0) maps to row 1, (0, c, s), so a positive angle turns +Y toward +Z.
  return PMatrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

PMatrix MatrixRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // (1,0,0) maps to row 0, (c, 0, -s); at pi/2 the X axis goes to -Z.
  return PMatrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

PMatrix MatrixRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // (1,0,0) maps to (c, s, 0); at pi/2 the X axis goes to +Y.
  return PMatrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

PMatrix MatrixRotationAxis(const PVector3& axis, float angle) {
  const PVector3 v = Vec3Normalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  // Rodrigues' formula laid out for row vectors; axis (0,0,1) reduces it to MatrixRotationZ, and a
  // zero axis leaves c on the diagonal.
  return PMatrix(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                 t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                 t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0, 0,
                 1);
}

PMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

PMatrix MatrixRotationQuaternion(const PQuaternion& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  // Gives a pure rotation only for a unit q, since q is not normalised here; (0,0,0,1) gives the
  // identity.
  return PMatrix(1 - 2 * (yy + zz), 2 * (xy + zw), 2 * (xz - yw), 0,  //
                 2 * (xy - zw), 1 - 2 * (xx + zz), 2 * (yz + xw), 0,  //
                 2 * (xz + yw), 2 * (yz - xw), 1 - 2 * (xx + yy), 0,  //
                 0, 0, 0, 1);
}

PMatrix MatrixLookAtLH(const PVector3& eye, const PVector3& at, const PVector3& up) {
  // An up parallel to at - eye gives a zero xaxis; otherwise yaxis is recomputed so the three axes
  // are orthonormal even when up is not perpendicular to the view.
  const PVector3 zaxis = Vec3Normalize(at - eye);
  const PVector3 xaxis = Vec3Normalize(Vec3Cross(up, zaxis));
  const PVector3 yaxis = Vec3Cross(zaxis, xaxis);
  // The axes go in as columns, and the last row subtracts eye's projection on each axis, so eye
  // maps to the origin.
  return PMatrix(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z,
                 zaxis.z, 0, -Vec3Dot(xaxis, eye), -Vec3Dot(yaxis, eye), -Vec3Dot(zaxis, eye), 1);
}

PMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  // Column 3 copies view z into w, so after the divide zNear maps to depth 0 and zFar to depth 1;
  // fovY = pi/2 gives yScale 1.
  const float yScale = 1.0f / std::tan(fovY * 0.5f);
  const float xScale = yScale / aspect;
  const float q = zFar / (zFar - zNear);
  return PMatrix(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
}

PMatrix MatrixOrthoLH(float width, float height, float zNear, float zFar) {
  // x in -width/2 to width/2 and y in -height/2 to height/2 map to -1 to 1, and z from zNear to
  // zFar maps to 0 to 1; w stays 1.
  return PMatrix(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (zFar - zNear), 0, 0, 0,
                 zNear / (zNear - zFar), 1);
}

PMatrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear,
                               float zFar) {
  // Left 0 and right 800 send x = 0 to -1 and x = 800 to +1.
  return PMatrix(2 / (right - left), 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, 1 / (zFar - zNear),
                 0, (left + right) / (left - right), (top + bottom) / (bottom - top),
                 zNear / (zNear - zFar), 1);
}

PMatrix MatrixShadow(const PVector4& light, const PPlane& plane) {
  // The matrix is d times the identity minus the outer product of plane and light, so a point
  // already on the plane maps to d times itself, the same point after the w divide.
  const PPlane p = PlaneNormalize(plane);
  const float d = PlaneDot(p, light);
  const float pv[4] = {p.a, p.b, p.c, p.d};
  const float lv[4] = {light.x, light.y, light.z, light.w};
  PMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = (i == j ? d : 0.0f) - pv[i] * lv[j];
    }
  }
  return r;
}

PPlane PlaneNormalize(const PPlane& p) {
  // d is scaled with (a, b, c), so the plane keeps its points and PlaneDotCoord then gives a
  // signed distance.
  const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (len == 0.0f) {
    return {};
  }
  const float inv = 1.0f / len;
  return {p.a * inv, p.b * inv, p.c * inv, p.d * inv};
}

PPlane PlaneFromPointNormal(const PVector3& point, const PVector3& normal) {
  // d = -point . normal makes PlaneDotCoord 0 at point; the normal is used as given, without
  // normalising.
  return {normal.x, normal.y, normal.z, -Vec3Dot(point, normal)};
}

PPlane PlaneFromPoints(const PVector3& p1, const PVector3& p2, const PVector3& p3) {
  // The winding picks the normal's side: swapping p2 and p3 flips it. Collinear points give a zero
  // normal and a zero plane.
  const PVector3 n = Vec3Normalize(Vec3Cross(p2 - p1, p3 - p1));
  return PlaneFromPointNormal(p1, n);
}

// w = 1 measures a point and w = 0 a direction; PlaneDotCoord and PlaneDotNormal are those two
// cases.
float PlaneDot(const PPlane& p, const PVector4& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w;
}

float PlaneDotCoord(const PPlane& p, const PVector3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

float PlaneDotNormal(const PPlane& p, const PVector3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z;
}

float QuaternionDot(const PQuaternion& a, const PQuaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float QuaternionLength(const PQuaternion& q) {
  return std::sqrt(QuaternionDot(q, q));
}

PQuaternion QuaternionNormalize(const PQuaternion& q) {
  const float len = QuaternionLength(q);
  if (len == 0.0f) {
    // Explicit zeros: a default-constructed PQuaternion would be the identity, with w = 1.
    return {0, 0, 0, 0};
  }
  const float inv = 1.0f / len;
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// For a unit quaternion this is also its inverse.
PQuaternion QuaternionConjugate(const PQuaternion& q) {
  return {-q.x, -q.y, -q.z, q.w};
}

PQuaternion QuaternionInverse(const PQuaternion& q) {
  // The conjugate divided by the squared length, so a unit q gives its conjugate.
  const float n = QuaternionDot(q, q);
  if (n == 0.0f) {
    return {0, 0, 0, 0};
  }
  const float inv = 1.0f / n;
  return {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
}

PQuaternion QuaternionMultiply(const PQuaternion& a, const PQuaternion& b) {
  // Hamilton product b * a: with row vectors, a is applied first.
  return {
      b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
      b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

PQuaternion QuaternionRotationAxis(const PVector3& axis, float angle) {
  const PVector3 v = Vec3Normalize(axis);
  const float s = std::sin(angle * 0.5f);
  // Half angles: pi about (0,0,1) gives about (0, 0, 1, 0).
  return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}

PQuaternion QuaternionRotationMatrix(const PMatrix& a) {
  const float(*m)[4] = a.m;
  // For a unit rotation this sum is 4w^2; above 1 means w is large enough to divide by. The
  // identity gives s = 4 and w = 1.
  const float trace = m[0][0] + m[1][1] + m[2][2] + 1.0f;
  if (trace > 1.0f) {
    const float s = 2.0f * std::sqrt(trace);
    return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
  }
  // Otherwise the largest diagonal entry chooses which of x, y, z is taken from the square root,
  // so that s stays far from zero.
  int i = 0;
  if (m[1][1] > m[0][0]) {
    i = 1;
  }
  if (m[2][2] > m[i][i]) {
    i = 2;
  }
  if (i == 0) {
    const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    return {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
  }
  if (i == 1) {
    const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    return {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
  }
  const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
  return {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
}

PQuaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll) {
  const PQuaternion qRoll = QuaternionRotationAxis({0, 0, 1}, roll);
  const PQuaternion qPitch = QuaternionRotationAxis({1, 0, 0}, pitch);
  const PQuaternion qYaw = QuaternionRotationAxis({0, 1, 0}, yaw);
  // The inner product applies roll then pitch, and the outer one applies yaw last, the same order
  // as MatrixRotationYawPitchRoll.
  return QuaternionMultiply(QuaternionMultiply(qRoll, qPitch), qYaw);
}

PQuaternion QuaternionSlerp(const PQuaternion& a, const PQuaternion& b, float t) {
  float wa = 1.0f - t;
  float wb = t;
  float dot = QuaternionDot(a, b);
  if (dot < 0.0f) {
    // Take the shorter way round: q and -q are the same rotation.
    wb = -wb;
    dot = -dot;
  }
  // Within 0.001 of 1 the angle is so small that sin(theta) nears 0, so the linear weights 1 - t
  // and t are kept.
  if (1.0f - dot > 0.001f) {
    // With dot 0, theta is pi/2 and at t = 0.5 both weights are sin(pi/4), about 0.707; the result
    // is not renormalised.
    const float theta = std::acos(dot);
    const float sinTheta = std::sin(theta);
    wa = std::sin(theta * wa) / sinTheta;
    wb = std::sin(theta * wb) / sinTheta;
  }
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}
