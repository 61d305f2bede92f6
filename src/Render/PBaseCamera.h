// Cameras: the view and projection matrices the frame puts on the device for
// a render-queue layer (CPRender::SetLayerCamera).
//
// CPBaseCamera is a plain holder of matrices (the screen layer's camera holds
// an orthographic matrix as its view). CPPerspectiveCamera adds an eye, a
// target and an up vector, a field of view and clipping distances; its owner
// changes them through the setters, which mark what changed, and then calls
// Update, which rebuilds only what changed and the six planes of the view
// volume used by IsBoxVisible. Matrices follow the row-vector, left-handed
// conventions of platform/Math3D.h. Main thread only.
#pragma once

#include <array>

#include "engine/PObject.h"
#include "platform/Math3D.h"

class CPBaseCamera : public CPObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPBaseCamera"; }

  void SetView(const PMatrix& view) { m_view = view; }
  const PMatrix& GetView() const { return m_view; }
  const PMatrix& GetProjection() const { return m_projection; }
  // The projection with its far plane at 1000.
  const PMatrix& GetProjection1000() const { return m_projection1000; }
  // The view from the origin along the viewing direction, and its inverse.
  const PMatrix& GetRotationView() const { return m_rotationView; }
  const PMatrix& GetRotationViewInverse() const { return m_rotationViewInverse; }

 protected:
  PMatrix m_view;
  PMatrix m_projection;
  PMatrix m_projection1000;
  PMatrix m_rotationView;
  PMatrix m_rotationViewInverse;
};

// Normal (b - a) x (c - a), not normalised; d = -(normal . a).
PPlane MakePlane(const PVector3& a, const PVector3& b, const PVector3& c);

class CPPerspectiveCamera : public CPBaseCamera {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPPerspectiveCamera"; }

  // Each marks the view as changed.
  void SetEye(const PVector3& eye);
  void SetTarget(const PVector3& target);
  void SetUp(const PVector3& up);
  // Each marks the projection as changed. The field of view is the vertical
  // angle in radians; near and far are distances from the eye.
  void SetFov(float fov);
  void SetNear(float zNear);
  void SetFar(float zFar);
  void SetViewChanged() { m_viewChanged = true; }
  void SetProjectionChanged() { m_projectionChanged = true; }

  // Rebuilds the view matrices when the view changed, the projections (aspect
  // from the configured screen size) when the projection changed, and then the
  // combined matrices and the view volume; does nothing when neither changed.
  // When the combined matrix cannot be inverted (eye on the target, up along
  // the viewing direction) the view volume keeps its previous planes.
  void Update();

  // False when the axis-aligned box lies entirely on the outer side of one
  // plane of the view volume (a box touching a plane from outside included).
  bool IsBoxVisible(const PVector3& min, const PVector3& max) const;

  const PVector3& GetEye() const { return m_eye; }
  const PVector3& GetTarget() const { return m_target; }
  const PVector3& GetUp() const { return m_up; }
  float GetFov() const { return m_fov; }
  float GetNear() const { return m_near; }
  float GetFar() const { return m_far; }
  bool IsViewChanged() const { return m_viewChanged; }
  bool IsProjectionChanged() const { return m_projectionChanged; }
  // A point is on the inner side of a plane when a x + b y + c z + d > 0. In
  // the order near, far, left, right, bottom, top.
  const std::array<PPlane, 6>& GetPlanes() const { return m_planes; }
  const PMatrix& GetViewProjection() const { return m_viewProjection; }
  const PMatrix& GetViewInverse() const { return m_viewInverse; }
  const PMatrix& GetViewProjectionInverse() const { return m_viewProjectionInverse; }
  const PMatrix& GetRotationViewProjection() const { return m_rotationViewProjection; }

 private:
  std::array<PPlane, 6> m_planes{};
  PVector3 m_target;
  PVector3 m_eye;
  PVector3 m_up;
  float m_fov = 0;
  float m_near = 0;
  float m_far = 0;
  bool m_projectionChanged = false;
  bool m_viewChanged = false;
  PMatrix m_viewProjection;
  PMatrix m_viewInverse;
  PMatrix m_viewProjectionInverse;
  PMatrix m_rotationViewProjection;
};

// The main camera: set by the game's chase camera, read by the frame, sprites
// and particles. Null until a camera is made; not owned.
extern CPPerspectiveCamera* g_MainCamera;
