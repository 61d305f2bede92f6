#include "Render/PQuadTree.h"

#include <algorithm>
#include <limits>

#include "Render/PBaseCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/PConfig.h"

namespace {

CPAxisBox WorldBox(const CPRenderNode& object) {
  CPAxisBox box;
  box.FromBoundingBox(object.GetBoundingBox());
  return box;
}

// Squared distance from the point to the box in x and y.
float HorizontalDistanceSquared(const CPAxisBox& box, const PVector3& point) {
  const float dx = std::max({box.min.x - point.x, 0.0f, point.x - box.max.x});
  const float dy = std::max({box.min.y - point.y, 0.0f, point.y - box.max.y});
  return dx * dx + dy * dy;
}

// Squared distance from the point to the box.
float BoxDistanceSquared(const CPAxisBox& box, const PVector3& point) {
  const float dz = std::max({box.min.z - point.z, 0.0f, point.z - box.max.z});
  return HorizontalDistanceSquared(box, point) + dz * dz;
}

// The child index of the quadrant on the point's side of the centre in x and
// y; comparisons with NaN are false, which gives the -x, -y quadrant.
int SideQuadrant(const PVector3& centre, const PVector3& point) {
  const bool east = point.x > centre.x;
  const bool north = point.y > centre.y;
  return east ? (north ? 1 : 2) : (north ? 3 : 0);
}

// How many times the far plane's distance the view volume reaches from the
// eye: the distance of its far corners over the far plane's (at least 1).
float ViewReach(const CPPerspectiveCamera& camera) {
  const float far = camera.GetFar();
  if (!(far > 0)) {
    return 1;
  }
  float farthest = far;
  for (const float x : {-1.0f, 1.0f}) {
    for (const float y : {-1.0f, 1.0f}) {
      const PVector3 corner =
          Vec3TransformCoord(PVector3(x, y, 1), camera.GetViewProjectionInverse());
      // A view without an inverse gives no number and keeps the far plane.
      farthest = std::max(farthest, Vec3Length(corner - camera.GetEye()));
    }
  }
  return farthest / far;
}

}  // namespace

CPQuadTree::~CPQuadTree() = default;

int CPQuadTree::GetDepth() {
  return std::clamp(g_Settings.quadlevels, 0, kMaxDepth);
}

void CPQuadTree::SetBounds(const PVector3& centre, const PVector3& half) {
  m_box.min = centre - half;
  m_box.max = centre + half;
  m_box.UpdateCentre();
  m_hasBox = true;
}

void CPQuadTree::AddObject(CPRenderNode* object) {
  m_objects.push_back(object);
}

void CPQuadTree::SetChild(int index, std::unique_ptr<CPQuadTree> child) {
  if (index >= 0 && index < kChildCount) {
    m_children[size_t(index)] = std::move(child);
  }
}

void CPQuadTree::Build(const std::vector<CPRenderNode*>& objects, int level) {
  if (level >= GetDepth()) {
    bool first = true;
    CPAxisBox box;
    for (CPRenderNode* object : objects) {
      if (!object) {
        continue;
      }
      AddObject(object);
      if (first) {
        box = WorldBox(*object);
        first = false;
      } else {
        box.Include(WorldBox(*object));
      }
    }
    if (!first) {
      box.UpdateCentre();
      SetBounds(box.centre, box.half);
    }
    return;
  }
  const PVector3 c = m_box.centre;
  const PVector3 h = m_box.half;
  const float qx = h.x / 2;
  const float qy = h.y / 2;
  const PVector3 centres[kChildCount] = {
      {c.x - qx, c.y - qy, c.z},
      {c.x + qx, c.y + qy, c.z},
      {c.x + qx, c.y - qy, c.z},
      {c.x - qx, c.y + qy, c.z},
  };
  std::array<std::unique_ptr<CPQuadTree>, kChildCount> children;
  std::array<std::vector<CPRenderNode*>, kChildCount> lists;
  for (int i = 0; i < kChildCount; ++i) {
    children[size_t(i)] = std::make_unique<CPQuadTree>();
    children[size_t(i)]->SetBounds(centres[i], PVector3(qx, qy, h.z));
  }
  for (CPRenderNode* object : objects) {
    if (!object) {
      continue;
    }
    const PVector3 position = object->GetWorldMatrix().GetTranslation();
    int chosen = -1;
    for (int i = 0; i < kChildCount && chosen < 0; ++i) {
      if (children[size_t(i)]->m_box.Contains(position)) {
        chosen = i;
      }
    }
    if (chosen < 0) {
      // On a split line or outside the box: the nearest quadrant, so that
      // the object is still drawn. Where distances overflow or are not
      // numbers, the quadrant on the position's side of the centre (the -x,
      // -y one for NaN).
      chosen = SideQuadrant(c, position);
      float nearest = std::numeric_limits<float>::infinity();
      for (int i = 0; i < kChildCount; ++i) {
        const float d = HorizontalDistanceSquared(children[size_t(i)]->m_box, position);
        if (d < nearest) {
          nearest = d;
          chosen = i;
        }
      }
    }
    lists[size_t(chosen)].push_back(object);
  }
  CPAxisBox box;
  for (int i = 0; i < kChildCount; ++i) {
    children[size_t(i)]->Build(lists[size_t(i)], level + 1);
    if (i == 0) {
      box = children[0]->m_box;
    } else {
      box.Include(children[size_t(i)]->m_box);
    }
  }
  SetBounds(box.centre, box.half);
  for (int i = 0; i < kChildCount; ++i) {
    SetChild(i, std::move(children[size_t(i)]));
  }
}

void CPQuadTree::Visit(const CPPerspectiveCamera& camera, float distanceSquared,
                       const std::function<void(const CPQuadTree&)>& visit) const {
  const PVector3& eye = camera.GetEye();
  for (const auto& child : m_children) {
    if (child && BoxDistanceSquared(child->m_box, eye) < distanceSquared &&
        camera.IsBoxVisible(child->m_box.min, child->m_box.max)) {
      child->Visit(camera, distanceSquared, visit);
    }
  }
  // A leaf is drawn when its box, not its centre, comes within reach: the
  // terrain and the road, centred far from the start, vanished there.
  if (!IsLeaf() || m_objects.empty() || BoxDistanceSquared(m_box, eye) >= distanceSquared) {
    return;
  }
  visit(*this);
}

void CPQuadTree::VisitVisibleLeaves(const CPPerspectiveCamera& camera,
                                    const std::function<void(const CPQuadTree&)>& visit) const {
  // The level's view camera has its far plane at the drawing distance, and
  // its view volume reaches farther than that at the sides: cut at the
  // distance itself, leaves the view shows there went missing.
  const float reach = float(g_Settings.distance) * ViewReach(camera);
  Visit(camera, reach * reach, visit);
}

void CPQuadTree::Draw(const CPPerspectiveCamera& camera, CPRenderBlock* block) const {
  CPSmartPtr<CPRenderBlock> dynamic;
  if (!block) {
    CPRender* render = GetRender();
    dynamic = render ? render->GetRenderBlock() : nullptr;
    block = dynamic.Get();
  }
  if (!block) {
    return;
  }
  const auto distance = float(g_Settings.distance);
  const float limitSquared = distance * distance;
  const PVector3& eye = camera.GetEye();
  VisitVisibleLeaves(camera, [&](const CPQuadTree& leaf) {
    // As the level's tree draws a leaf: moving objects first, then each
    // static one at its level of detail.
    // One look-up of each held pointer, not one per use.
    for (const auto& held : leaf.m_objects) {
      CPRenderNode* object = held.Get();
      if (object && !object->IsStatic()) {
        block->AddObjectTree(object);
      }
    }
    for (const auto& held : leaf.m_objects) {
      CPRenderNode* object = held.Get();
      if (object && object->IsStatic()) {
        if (CPRenderNode* chosen = object->ChooseDetail(eye, limitSquared)) {
          block->AddObjectTree(chosen);
        }
      }
    }
    for (const auto& object : leaf.m_singles) {
      block->AddObject(object.Get());
    }
  });
}
