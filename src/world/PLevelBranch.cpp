#include "world/PLevelBranch.h"

#include <algorithm>

#include "Render/PBaseCamera.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"
#include "world/PRay.h"

namespace {

constexpr int32_t kTunnelMaterial = 3;
constexpr int32_t kSceneryMaterial = 2;
constexpr int32_t kLevelTaskPriority = 200;

float Axis(const PVector3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

CPLevelBranch::~CPLevelBranch() = default;

void CPLevelBranch::Build(const ObjectList& objects) {
  m_objects.clear();
  m_rayNodes.clear();
  for (const auto& object : objects) {
    if (object) {
      m_objects.push_back(object);
    }
  }
  if (m_objects.empty()) {
    return;
  }
  m_box = m_objects.front()->GetCullBox();
  ObjectList flattened;
  for (const auto& object : m_objects) {
    m_box.Include(object->GetCullBox());
    object->CollectObjects(flattened);
  }
  // Collision may stick out of what is drawn; an object without any leaves
  // its query box inverted, which widens nothing.
  m_reachBox = m_box;
  for (const auto& object : m_objects) {
    m_reachBox.Include(object->GetQueryBox());
  }
  RegisterObjects(flattened);
  SortObjects();
}

void CPLevelBranch::RegisterObjects(const ObjectList& flattened) {
  for (const auto& pointer : flattened) {
    CPGameObject* object = pointer.Get();
    if (!object || object->GetRenderKind() == RENDERKIND_NONE) {
      continue;
    }
    CPPhysicData* data = object->GetPhysicData();
    if (object->GetCollision() && data) {
      const bool tunnel = object->GetName() == "tunnel";
      const bool hadBody = data->HasBody();
      data->Attach(tunnel ? kTunnelMaterial : kSceneryMaterial);
      // Each new tunnel body fills one slot once, however many candidate
      // nodes register it.
      if (tunnel && !hadBody && data->GetAnimatedBody()) {
        for (PBodyHandle& slot : s_tunnels) {
          if (slot == 0) {
            slot = data->GetAnimatedBody();
            break;
          }
        }
      }
    }
    object->Activate(kLevelTaskPriority);
    if (object->IsStatic() && object->GetRenderKind() == RENDERKIND_OBJECT) {
      if (auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderObject())) {
        if (CPMaterial* material = mesh->GetMaterial().Get()) {
          m_materials.insert(material);
        }
      }
      if (object->CastsShadow()) {
        if (CPMaterial* shadow = object->GetShadowMaterial().Get()) {
          m_materials.insert(shadow);
        }
      }
    }
  }
}

void CPLevelBranch::SortObjects() {
  m_staticObjects.clear();
  m_dynamicObjects.clear();
  for (const auto& object : m_objects) {
    (object->IsStatic() ? m_staticObjects : m_dynamicObjects).push_back(object);
  }
}

void CPLevelBranch::Split(int depth) {
  m_rayNodes.clear();
  if (m_objects.empty() || depth >= kMaxLevelTreeDepth) {
    return;
  }
  CPAxisBox centres;
  centres.min = centres.max = m_objects.front()->GetCullBox().centre;
  for (const auto& object : m_objects) {
    const PVector3& c = object->GetCullBox().centre;
    centres.min = PVector3(std::min(centres.min.x, c.x), std::min(centres.min.y, c.y),
                           std::min(centres.min.z, c.z));
    centres.max = PVector3(std::max(centres.max.x, c.x), std::max(centres.max.y, c.y),
                           std::max(centres.max.z, c.z));
  }
  const PVector3 middle = (centres.min + centres.max) * 0.5f;
  for (int axis = 0; axis < 3; ++axis) {
    ObjectList upper, lower;
    for (const auto& object : m_objects) {
      const float c = Axis(object->GetCullBox().centre, axis);
      (c > Axis(middle, axis) ? upper : lower).push_back(object);
    }
    if (upper.empty() || lower.empty()) {
      continue;
    }
    auto first = std::make_unique<CPLevelBranch>();
    auto second = std::make_unique<CPLevelBranch>();
    first->Build(upper);
    second->Build(lower);
    const size_t cost = first->GetMaterialCount() + second->GetMaterialCount();
    if (!m_first || cost < m_first->GetMaterialCount() + m_second->GetMaterialCount()) {
      m_first = std::move(first);
      m_second = std::move(second);
    }
  }
  if (m_first) {
    m_first->Split(depth + 1);
    m_second->Split(depth + 1);
  }
}

void CPLevelBranch::Draw(const CPPerspectiveCamera& camera, CPRenderBlock& block,
                         CPRenderBlock* staticBlock) {
  if (m_objects.empty() || !camera.IsBoxVisible(m_box.min, m_box.max)) {
    return;
  }
  if (m_first) {
    m_first->Draw(camera, block, staticBlock);
    m_second->Draw(camera, block, staticBlock);
    return;
  }
  DrawLeaf(camera, block, staticBlock ? *staticBlock : block);
}

void CPLevelBranch::DrawLeaf(const CPPerspectiveCamera& camera, CPRenderBlock& block,
                             CPRenderBlock& staticBlock) {
  for (const auto& object : m_dynamicObjects) {
    if (object) {
      block.AddObjectTree(object.Get());
    }
  }
  const float drawDistance = float(g_Settings.distance);
  const float limitSquared = drawDistance * drawDistance;
  for (const auto& object : m_staticObjects) {
    if (CPRenderNode* chosen =
            object ? object->ChooseDetail(camera.GetEye(), limitSquared) : nullptr) {
      staticBlock.AddObjectTree(chosen);
    }
  }
}

void CPLevelBranch::AppendRayNodes(std::vector<RayNode>& nodes) const {
  const size_t at = nodes.size();
  RayNode& node = nodes.emplace_back();
  node.low = m_reachBox.min;
  node.high = m_reachBox.max;
  node.leaf = m_first ? nullptr : this;
  if (m_first) {
    m_first->AppendRayNodes(nodes);
    m_second->AppendRayNodes(nodes);
  }
  nodes[at].next = uint32_t(nodes.size());
}

bool CPLevelBranch::RayTest(CPRay& ray) {
  if (m_objects.empty() || !CPRaySlabs::Usable(ray)) {
    return false;
  }
  if (m_rayNodes.empty()) {
    AppendRayNodes(m_rayNodes);
  }
  // A node is passed over only when no object in it can be hit, so the
  // objects are tested in the same order with the same results.
  const CPRaySlabs slabs(ray);
  bool hit = false;
  const RayNode* nodes = m_rayNodes.data();
  const uint32_t count = uint32_t(m_rayNodes.size());
  for (uint32_t i = 0; i < count;) {
    const RayNode& node = nodes[i];
    // Inner nodes are large: the extent test is nearly as selective there
    // and far cheaper.
    if (node.leaf ? !slabs.Meets(node.low, node.high, ray.length)
                  : !slabs.Overlaps(node.low, node.high)) {
      i = node.next;
      continue;
    }
    if (node.leaf) {
      // One lookup of each held object, not one per use.
      for (const auto& held : node.leaf->m_objects) {
        if (CPGameObject* object = held.Get(); object && object->RayTest(ray, slabs)) {
          hit = true;
        }
      }
      i = node.next;
    } else {
      ++i;
    }
  }
  return hit;
}

void CPLevelBranch::QueryBox(const PVector3& centre, float radius,
                             std::vector<CPGameObject*>& result) const {
  if (m_objects.empty() || !m_reachBox.IntersectsSphere(centre, radius)) {
    return;
  }
  if (m_first) {
    m_first->QueryBox(centre, radius, result);
    m_second->QueryBox(centre, radius, result);
    return;
  }
  for (const auto& held : m_objects) {
    if (CPGameObject* object = held.Get();
        object && object->GetQueryBox().IntersectsSphere(centre, radius)) {
      result.push_back(object);
    }
  }
}

void CPLevelBranch::DeactivateAll() {
  for (const auto& object : m_dynamicObjects) {
    if (object) {
      object->Deactivate();
    }
  }
}
