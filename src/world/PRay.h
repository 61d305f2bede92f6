// A ray query through the scene: a segment from the origin along the
// direction, shortened by every hit so that it ends holding the nearest one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Math3D.h"

class CPGameObject;

struct CPRay {
  PVector3 origin;
  PVector3 direction;
  // In and out: the length still tested; each hit shortens it.
  float length = 0;
  // Neither this object nor its descendants are tested.
  const CPGameObject* ignore = nullptr;
  // Nor those whose serials are listed here (not owned; none when null).
  const std::vector<uint64_t>* ignoreSerials = nullptr;
  // Out: the object hit nearest so far, and the object whose script answers
  // for it.
  CPGameObject* hitObject = nullptr;
  CPGameObject* scriptOwner = nullptr;
  // Out: the plane of the face hit (unchanged by a hit from inside a box).
  PPlane plane;
};
