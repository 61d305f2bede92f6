/*
 * Rebuilds a perspective camera's matrices only when they are marked changed and derives the six
 * view-volume planes used for box culling. Setters only store a value and set a flag. Update
 * rebuilds the view matrices, the projections and the combined matrices; when the combined matrix
 * can be inverted, it carries the eight clip-space corners back into the world to form the planes.
 * IsBoxVisible tests an axis-aligned box against those planes.
 */
#include "Render/PBaseCamera.h"

#include "engine/PConfig.h"

CPPerspectiveCamera* g_MainCamera = nullptr;

namespace {

// A width or height of zero or less falls back to 4:3; 1280 by 720 gives about 1.778.
float ScreenAspect() {
  if (g_Settings.screenWidth <= 0 || g_Settings.screenHeight <= 0) {
    return 4.0f / 3.0f;
  }
  return float(g_Settings.screenWidth) / float(g_Settings.screenHeight);
}

}  // namespace

PPlane MakePlane(const PVector3& a, const PVector3& b, const PVector3& c) {
  const PVector3 n = Vec3Cross(b - a, c - a);
  return PPlane(n.x, n.y, n.z, -Vec3Dot(n, a));
}

void CPPerspectiveCamera::SetEye(const PVector3& eye) {
  m_eye = eye;
  m_viewChanged = true;
}

void CPPerspectiveCamera::SetTarget(const PVector3& target) {
  m_target = target;
  m_viewChanged = true;
}

void CPPerspectiveCamera::SetUp(const PVector3& up) {
  m_up = up;
  m_viewChanged = true;
}

void CPPerspectiveCamera::SetFov(float fov) {
  m_fov = fov;
  m_projectionChanged = true;
}

void CPPerspectiveCamera::SetNear(float zNear) {
  m_near = zNear;
  m_projectionChanged = true;
}

void CPPerspectiveCamera::SetFar(float zFar) {
  m_far = zFar;
  m_projectionChanged = true;
}

void CPPerspectiveCamera::Update() {
  if (!m_viewChanged && !m_projectionChanged) {
    return;
  }
  if (m_viewChanged) {
    m_view = MatrixLookAtLH(m_eye, m_target, m_up);
    MatrixInverse(m_view, &m_viewInverse);
    // The rotation view looks the same way with the same up but from the origin, so it has no
    // translation.
    m_rotationView = MatrixLookAtLH(PVector3(0, 0, 0), m_target - m_eye, m_up);
    MatrixInverse(m_rotationView, &m_rotationViewInverse);
    m_viewChanged = false;
  }
  if (m_projectionChanged) {
    const float aspect = ScreenAspect();
    m_projection = MatrixPerspectiveFovLH(m_fov, aspect, m_near, m_far);
    // The 1000 projection is paired with the rotation view below, whatever m_far is.
    m_projection1000 = MatrixPerspectiveFovLH(m_fov, aspect, m_near, 1000.0f);
    m_projectionChanged = false;
  }
  // Both combined matrices depend on view and projection, so they are rebuilt when either one
  // changed.
  m_viewProjection = m_view * m_projection;
  m_rotationViewProjection = m_rotationView * m_projection1000;
  if (!MatrixInverse(m_viewProjection, &m_viewProjectionInverse)) {
    return;
  }
  // The corners of the clip-space box (depth 0 near, 1 far) in the world:
  // near 0-3 and far 4-7, each counter-clockwise from (-1, -1) seen from the eye.
  const float clip[8][3] = {
      {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
      {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
  };
  PVector3 c[8];
  for (int i = 0; i < 8; ++i) {
    c[i] =
        Vec3TransformCoord(PVector3(clip[i][0], clip[i][1], clip[i][2]), m_viewProjectionInverse);
  }
  // Each corner triple is ordered so the plane's positive side faces into the volume, which is
  // what the > 0 test in IsBoxVisible expects.
  m_planes[0] = MakePlane(c[0], c[1], c[2]);  // near
  m_planes[1] = MakePlane(c[4], c[6], c[5]);  // far
  m_planes[2] = MakePlane(c[0], c[3], c[4]);  // left
  m_planes[3] = MakePlane(c[1], c[5], c[2]);  // right
  m_planes[4] = MakePlane(c[0], c[4], c[1]);  // bottom
  m_planes[5] = MakePlane(c[3], c[2], c[7]);  // top
}

bool CPPerspectiveCamera::IsBoxVisible(const PVector3& min, const PVector3& max) const {
  for (const PPlane& p : m_planes) {
    bool inside = false;
    // One corner strictly inside is enough to keep the box for this plane; bits 1, 2 and 4 of i
    // pick max on x, y and z, so i = 5 is (max.x, min.y, max.z).
    for (int i = 0; i < 8 && !inside; ++i) {
      const PVector3 corner(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
      inside = PlaneDotCoord(p, corner) > 0.0f;
    }
    if (!inside) {
      return false;
    }
  }
  return true;
}
