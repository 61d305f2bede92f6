// Aims a test's camera and makes it the main camera.
#pragma once

#include "Render/PBaseCamera.h"

// From the eye at the target with z up.
inline void AimMainCamera(CPPerspectiveCamera& camera, const PVector3& eye, const PVector3& target,
                          float fov, float zFar, float zNear = 1) {
  camera.SetEye(eye);
  camera.SetTarget(target);
  camera.SetUp(PVector3(0, 0, 1));
  camera.SetFov(fov);
  camera.SetNear(zNear);
  camera.SetFar(zFar);
  camera.Update();
  g_MainCamera = &camera;
}
