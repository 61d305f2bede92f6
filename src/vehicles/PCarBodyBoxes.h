// The body boxes of a car: boxes around clusters of its body's vertices,
// which the car's render object moves with the car (its boxes-follow flag).
// Wheels, lights and flames are not body parts. Main thread only.
#pragma once

#include <vector>

#include "engine/PBoundingBox.h"
#include "platform/Math3D.h"

class CPGameObject;

// Points closer than this to a group's first point are welded into it.
constexpr float kBodyWeldDistance = 0.1f;
// Groups whose first points lie closer than this form one cluster.
constexpr float kBodyClusterDistance = 0.3f;

// The boxes of the points: welded into groups, the groups clustered, one box
// per cluster around its groups' first points (a cluster smaller than 0.4
// across gets a 0.3 half-size box at its low corner).
std::vector<CPBoundingBox> ComputeBodyBoxes(const std::vector<PVector3>& points);

// Sets the car's render object to move its boxes with the car and appends
// the boxes of the car's own mesh and its body parts' meshes. Nothing for a
// car without a mesh.
void BuildCarBodyBoxes(CPGameObject& car);
