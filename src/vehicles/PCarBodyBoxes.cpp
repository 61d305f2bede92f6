/*
 * Collects the vertices of a car's mesh and of its body-part children, welds near-duplicate
 * points, clusters the welded points and appends one box per cluster to the car's render object.
 * Gather does the weld only. The clustering pass in ComputeBodyBoxes repeats its greedy pattern
 * but also grows each cluster's bounds. BuildCarBodyBoxes does nothing unless the car's render
 * object is a mesh.
 */
#include "vehicles/PCarBodyBoxes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Render/PRenderObject.h"
#include "world/PGameObject.h"

namespace {

// Children that are not part of the body.
constexpr std::array<std::string_view, 16> kNotBody = {
    "rr",    "rr_disk", "lr",         "lr_disk", "rf",     "rf_disk", "lf",   "lf_disk",
    "light", "halo",    "halo_blend", "burn_l",  "burn_r", "wheel",   "disk", "rezina"};

// Vertices of a mesh object, in its own space.
void AppendPoints(const CPGameObject& object, std::vector<PVector3>& points) {
  // Objects whose render object is not a mesh add no points. No transform is applied, so a child's
  // vertices stay in the child's own space rather than the car's.
  auto* mesh = dynamic_cast<CPRenderObject*>(object.GetRenderObject());
  if (!mesh) {
    return;
  }
  for (const CPVertex& v : mesh->GetLocalVertices()) {
    points.emplace_back(v.x, v.y, v.z);
  }
}

// Each point not yet taken starts a group and takes every later untaken
// point within `distance` of it; answers the index of each group's first.
std::vector<size_t> Gather(const std::vector<PVector3>& points, float distance) {
  std::vector<bool> taken(points.size(), false);
  std::vector<size_t> firsts;
  const float limit = distance * distance;
  for (size_t i = 0; i < points.size(); ++i) {
    if (taken[i]) {
      continue;
    }
    taken[i] = true;
    firsts.push_back(i);
    for (size_t j = i + 1; j < points.size(); ++j) {
      // Distances are compared squared against distance squared, so no square root is taken. Each
      // later point is tested against each group's first point, which makes the pass quadratic in
      // the point count.
      if (!taken[j] && Vec3LengthSq(points[j] - points[i]) < limit) {
        taken[j] = true;
      }
    }
  }
  return firsts;
}

}  // namespace

std::vector<CPBoundingBox> ComputeBodyBoxes(const std::vector<PVector3>& points) {
  std::vector<PVector3> groups;
  for (size_t first : Gather(points, kBodyWeldDistance)) {
    groups.push_back(points[first]);
  }
  std::vector<bool> taken(groups.size(), false);
  std::vector<CPBoundingBox> boxes;
  const float limit = kBodyClusterDistance * kBodyClusterDistance;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (taken[i]) {
      continue;
    }
    taken[i] = true;
    PVector3 low = groups[i], high = groups[i];
    for (size_t j = i + 1; j < groups.size(); ++j) {
      if (!taken[j] && Vec3LengthSq(groups[j] - groups[i]) < limit) {
        taken[j] = true;
        low = Vec3Minimize(low, groups[j]);
        high = Vec3Maximize(high, groups[j]);
      }
    }
    const PVector3 size = high - low;
    // Example: representatives in the order (0,0,0), (-0.25,0,0), (0.25,0,0) are both within 0.3
    // of the first, so they span 0.5 and give a box centred at (0,0,0) with half-size (0.25,0,0).
    // A lone representative has size zero and takes the fallback box.
    if (!(size == PVector3()) && Vec3Length(size) >= 0.4f) {
      boxes.emplace_back((low + high) * 0.5f, size * 0.5f);
    } else {
      boxes.emplace_back(low, PVector3(0.3f, 0.3f, 0.3f));
    }
  }
  return boxes;
}

void BuildCarBodyBoxes(CPGameObject& car) {
  auto* mesh = dynamic_cast<CPRenderObject*>(car.GetRenderObject());
  if (!mesh) {
    return;
  }
  mesh->SetBoxesFollow(true);
  std::vector<PVector3> points;
  AppendPoints(car, points);
  for (const auto& child : car.GetChildren()) {
    if (child && child->GetRenderKind() == RENDERKIND_OBJECT &&
        std::find(kNotBody.begin(), kNotBody.end(), child->GetName()) == kNotBody.end()) {
      AppendPoints(*child, points);
    }
  }
  for (const CPBoundingBox& box : ComputeBodyBoxes(points)) {
    mesh->GetBoxes().push_back({box, 0});
  }
}
