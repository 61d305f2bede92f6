/*
 * Keeps a tree of scene objects, each owning its children, level-of-detail attachments, part
 * animations, visual, physics data, car and enemy links. The position, orientation, parent and
 * animation setters only mark the object dirty. UpdateTransform then rebuilds the local and world
 * matrices, places the own and collision boxes, and recurses into the children, whose boxes grow
 * the parent's query and cull boxes. Children and collision boxes are grouped into runs of
 * kChildRun so that ray tests can skip whole groups. Activate and Deactivate start and stop the
 * kernel tasks and notify the script. The copy methods duplicate a whole tree, and one update at
 * the end places it.
 */
#include "world/PGameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "Render/PAnimatedObject.h"
#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "engine/ObjectHandle.h"
#include "engine/PEventCounts.h"
#include "engine/PKernel.h"
#include "engine/PXmlDocument.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticleSystem.h"
#include "particles/PParticlesManager.h"
#include "platform/MathLanes.h"
#include "platform/Random.h"
#include "world/PPartAnimation.h"
#include "world/PPhysicData.h"
#include "world/PPhysicsWorldLink.h"

namespace {

// Whether the point lies inside the box's six outward faces (on or behind
// each).
bool BoxContains(const CPBoundingBox::Planes& planes, const PVector3& point) {
  // The point is outside as soon as one plane gives a positive value, so a point lying exactly on
  // a face counts as inside.
  for (const PPlane& plane : planes) {
    if (PlaneDotCoord(plane, point) > 0) {
      return false;
    }
  }
  return true;
}

void SendToScript(const CPSmartPtr<CPLuaScript>& script, const char* command,
                  const std::string& params) {
  // With no script manager the command is dropped without any message.
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToObject(script, command, params);
  }
}

// Takes a part animation out of the kernel and deletes it.
void DeletePartAnimation(CPPartAnimation* animation) {
  // Null is accepted, so callers can pass an empty animation slot. The animation is stopped and
  // removed from the kernel before it is deleted.
  if (!animation) {
    return;
  }
  animation->Stop();
  if (CPKernel* kernel = GetKernel()) {
    kernel->RemoveTask(animation);
  }
  delete animation;
}

}  // namespace

CPGameObject::CPGameObject(const std::string& name) : m_name(name) {
  // Both derived boxes are set from the still-empty own box and box list, so they hold values
  // before the first update.
  m_cullBox.FromBoundingBox(m_ownBox);
  m_queryBox.FromBoxes(m_collisionBoxes);
}

CPGameObject::~CPGameObject() {
  // Deactivate runs first, so the particle task and the animation are stopped and the script gets
  // delete_object while this object is still whole.
  CPGameObject::Deactivate();
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    std::erase_if(siblings, [this](const auto& child) { return child.Get() == this; });
    std::erase_if(m_parent->m_childObjects,
                  [this](const CPGameObject* child) { return child == this; });
    // The parent's child runs were built by index from its children, so removing one entry makes
    // them stale.
    m_parent->m_childRunsValid = false;
    std::erase_if(m_parent->m_childMap,
                  [this](const auto& entry) { return entry.second.Get() == this; });
    m_parent = nullptr;
  }
  // The children and level-of-detail objects are ours. The references are let
  // go while the objects live; each is then deleted once, unlinked first so
  // that it does not touch our lists.
  std::vector<CPGameObject*> owned;
  for (const auto& child : m_children) {
    owned.push_back(child.Get());
  }
  for (const CPAttachment& entry : m_lodList) {
    // An entry that points back at this object is skipped, so the object never deletes itself.
    if (entry.object && entry.object.Get() != this) {
      owned.push_back(entry.object.Get());
    }
  }
  m_children.clear();
  m_childObjects.clear();
  m_childMap.clear();
  m_lodList.clear();
  // An object listed both as a child and as a level-of-detail entry appears twice in owned. The
  // set deletes it only once.
  std::unordered_set<CPGameObject*> deleted;
  for (CPGameObject* object : owned) {
    if (!deleted.insert(object).second) {
      continue;
    }
    if (object->m_parent == this) {
      object->m_parent = nullptr;
    }
    delete object;
  }
  m_currentAnimation = nullptr;
  for (auto& [name, animation] : m_animations) {
    CPPartAnimation* task = animation.Get();
    // The map's reference is cleared before the task is deleted, so no smart pointer names a
    // deleted animation.
    animation = nullptr;
    DeletePartAnimation(task);
  }
  m_animations.clear();
  m_shadowMaterial = nullptr;
  m_overrideMaterial = nullptr;
  m_script = nullptr;
  // Each setter deletes the object it held when the new value differs, so passing null frees the
  // car, enemy link, physics data and visual.
  SetCar(nullptr);
  SetEnemy(nullptr);
  SetPhysicData(nullptr);
  SetRenderObject(RENDERKIND_NONE, nullptr);
}

const char* CPGameObject::GetClassName() const {
  // The string is kept in a member, so the returned pointer stays valid until the next call or
  // until the object is destroyed.
  m_className = "CPGameObject - " + m_name;
  return m_className.c_str();
}

void CPGameObject::CollectObjects(std::vector<CPSmartPtr<CPGameObject>>& objects) {
  // Pre-order: this object comes first, then each child's subtree in child order.
  objects.push_back(this);
  for (const auto& child : m_children) {
    child->CollectObjects(objects);
  }
}

void CPGameObject::AddChild(const CPSmartPtr<CPGameObject>& child) {
  // A null child is ignored. A child whose name is already in the map replaces that map entry, but
  // both children stay in the lists.
  if (!child) {
    return;
  }
  child->m_parent = this;
  m_children.push_back(child);
  // m_childObjects must stay in the same order and length as m_children, because the recompute and
  // ray-test loops index both with one counter.
  m_childObjects.push_back(child.Get());
  m_childRunsValid = false;
  m_childMap[child->GetName()] = child;
}

CPSmartPtr<CPGameObject> CPGameObject::GetChild(const std::string& name) const {
  // Looks only at direct children, through the name map. Returns an empty pointer when the name is
  // absent.
  const auto found = m_childMap.find(name);
  return found != m_childMap.end() ? found->second : CPSmartPtr<CPGameObject>();
}

CPSmartPtr<CPGameObject> CPGameObject::FindChild(const std::string& name) const {
  // A direct child wins over any deeper match. After that the subtrees are searched depth-first in
  // child order.
  if (CPSmartPtr<CPGameObject> child = GetChild(name)) {
    return child;
  }
  for (const auto& child : m_children) {
    if (CPSmartPtr<CPGameObject> found = child->FindChild(name)) {
      return found;
    }
  }
  return {};
}

void CPGameObject::SetPosition(const PVector3& position) {
  // Entries from index 1 on get the same position, while entry 0 is not forwarded. Entries
  // pointing back at this object are skipped to avoid endless recursion.
  for (size_t i = 1; i < m_lodList.size(); ++i) {
    if (m_lodList[i].object && m_lodList[i].object.Get() != this) {
      m_lodList[i].object->SetPosition(position);
    }
  }
  m_position = position;
  m_localStale = true;
  // The setters clear m_matrixChanged; only Recompute sets it again, after the matrices have been
  // rebuilt.
  m_matrixChanged = false;
  m_dirty = true;
  if (m_physicData) {
    m_physicData->SetPosition(position);
  }
}

void CPGameObject::SetOrientation(const PQuaternion& orientation) {
  for (size_t i = 1; i < m_lodList.size(); ++i) {
    if (m_lodList[i].object && m_lodList[i].object.Get() != this) {
      m_lodList[i].object->SetOrientation(orientation);
    }
  }
  // The same bits make the same rotation rows.
  if (std::memcmp(&m_orientation, &orientation, sizeof(PQuaternion)) != 0) {
    // Setting the same quaternion leaves m_turnStale as it was, so MakeLocalMatrix then rewrites
    // only the translation row.
    m_turnStale = true;
  }
  m_orientation = orientation;
  m_localStale = true;
  m_matrixChanged = false;
  m_dirty = true;
  if (m_physicData) {
    m_physicData->SetRotation(orientation);
  }
}

void CPGameObject::SetPhysicData(CPPhysicData* data) {
  // Takes ownership of the new data. Passing the pointer already held returns early, so the object
  // is never deleted while still in use.
  CPPhysicData* old = m_physicData.Get();
  if (old == data) {
    return;
  }
  m_physicData = data;
  delete old;
}

void CPGameObject::SetCar(CPCarBase* car) {
  // Same ownership rule as SetPhysicData: the old car is deleted only when it is replaced by a
  // different pointer.
  CPCarBase* old = m_car.Get();
  if (old == car) {
    return;
  }
  m_car = car;
  delete old;
}

void CPGameObject::SetEnemy(CPEnemyLink* enemy) {
  // Same ownership rule: the old link is deleted only when it is replaced by a different pointer.
  CPEnemyLink* old = m_enemy.Get();
  if (old == enemy) {
    return;
  }
  m_enemy = enemy;
  delete old;
}

void CPGameObject::SetParentMatrix(const PMatrix& matrix) {
  // The matrix is not applied here. It takes effect at the next UpdateTransform, through the dirty
  // flag.
  m_parentMatrix = matrix;
  m_matrixChanged = false;
  m_dirty = true;
}

CPRenderKind CPGameObject::UpdateTransform() {
  // A clean object returns its render kind at once, without recursing into its children.
  if (!m_dirty) {
    return m_renderKind;
  }
  // When the parent matrix is the identity, Recompute copies the local matrix as the world matrix
  // and skips a product.
  Recompute(IsIdentity(m_parentMatrix));
  if (m_parent) {
    // This object's query box may have moved, and the parent's child runs enclose the old one, so
    // the parent must rebuild them.
    m_parent->m_childRunsValid = false;
  }
  return m_renderKind;
}

void CPGameObject::Recompute(bool parentIsIdentity) {
  // The order matters. PlaceOwnBoxes resets the query and cull boxes from this object's own boxes,
  // and only after that does RecomputeChildren grow them by each child's boxes. Swapping the two
  // would lose the children's extents.
  for (size_t i = 1; i < m_lodList.size(); ++i) {
    if (m_lodList[i].object && m_lodList[i].object.Get() != this) {
      m_lodList[i].object->UpdateTransform();
    }
  }
  MakeLocalMatrix();
  if (parentIsIdentity) {
    m_worldMatrix = m_localMatrix;
  } else {
    // The local matrix is carried by the parent matrix, giving the world matrix that the boxes and
    // the children are placed from.
    MultiplyInto(m_worldMatrix, m_localMatrix, m_parentMatrix);
  }
  PlaceOwnBoxes();
  RecomputeChildren();
  if (!m_children.empty()) {
    m_queryBox.SplitAsUnion();
  }
  if (m_castsShadow) {
    // The shadow's corners are placed from the half and centre.
    m_cullBox.SplitAsUnion();
    m_cullBox.Transform();
  }
  m_cullBox.UpdateCentre();
  m_matrixChanged = true;
  m_dirty = false;
  // Only a mesh visual is given the world matrix here.
  if (m_renderKind == RENDERKIND_OBJECT) {
    if (CPRenderObject* mesh = GetMesh()) {
      mesh->SetWorldMatrix(m_worldMatrix);
    }
  }
}

void CPGameObject::MakeLocalMatrix() {
  // The rotation followed by the translation: the rotation with the position
  // as its translation row. Products with identity matrices (roots, boxes
  // placed at the object's origin) are exact and skipped. A child carried by
  // a moving parent keeps its local matrix, and a move alone keeps its
  // rotation rows.
  if (!m_localStale) {
    return;
  }
  // With a non-identity animation matrix the product depends on both parts, so the full matrix is
  // rebuilt on every call. Example: a move alone, with an unchanged quaternion and an identity
  // animation matrix, takes the else branch and writes only the translation.
  if (m_turnStale || !m_animationIsIdentity) {
    m_localMatrix = MatrixRotationQuaternion(m_orientation);
    m_localMatrix.SetTranslation(m_position);
    if (!m_animationIsIdentity) {
      // The animation matrix comes first in the product, so it acts in the object's local frame,
      // before the rotation and the position are applied.
      m_localMatrix = m_animationMatrix * m_localMatrix;
    }
    m_turnStale = false;
  } else {
    m_localMatrix.SetTranslation(m_position);
  }
  m_localStale = false;
}

void CPGameObject::PlaceOwnBoxes() {
  // A box with an identity local matrix takes the world matrix directly, skipping a matrix
  // product.
  const auto place = [this](CPBoundingBox& box) {
    if (box.IsLocalIdentity()) {
      box.Update(m_worldMatrix);
    } else {
      box.Update(box.GetLocalMatrix() * m_worldMatrix);
    }
  };
  for (CPBoundingBox& box : m_collisionBoxes) {
    place(box);
  }
  // Runs pay off only from kChildRunsFrom boxes on. Below that the runs are marked invalid, and
  // the ray test scans all boxes in one pass.
  if (m_collisionBoxes.size() >= kChildRunsFrom) {
    PlaceBoxRuns();
  } else {
    m_boxRunsValid = false;
  }
  // Its corners are read rarely enough to be made again on demand.
  if (m_ownBox.IsLocalIdentity()) {
    m_ownBox.UpdateExtent(m_worldMatrix);
  } else {
    m_ownBox.UpdateExtent(m_ownBox.GetLocalMatrix() * m_worldMatrix);
  }
  // Must follow the placement loop, because the query box is built from the boxes just placed.
  m_queryBox.FromBoxes(m_collisionBoxes);
  // The cull box takes the own extent alone: its half and centre are made
  // once the children are in.
  m_cullBox.min = m_ownBox.GetMin();
  m_cullBox.max = m_ownBox.GetMax();
}

void CPGameObject::RecomputeChildren() {
  // The run decision is made before the loop, so m_childRuns is either filled for every child or
  // left empty.
  const bool runs = m_children.size() >= kChildRunsFrom;
  m_childRuns.clear();
  // Every child takes the same parent matrix, tested once; its update ends
  // with the flags set, and this object's runs are made below.
  const bool worldIsIdentity = !m_children.empty() && IsIdentity(m_worldMatrix);
  for (size_t i = 0; i < m_children.size(); ++i) {
    CPGameObject& child = *m_childObjects[i];
    child.m_parentMatrix = m_worldMatrix;
    child.Recompute(worldIsIdentity);
    m_queryBox.Grow(child.m_queryBox);
    m_cullBox.Grow(child.m_cullBox);
    if (runs) {
      // The child indexes arrive in order from 0, which AddToRuns needs in order to open a new run
      // at each group start.
      AddToRuns(m_childRuns, i, child.m_queryBox.MinLanes(), child.m_queryBox.MaxLanes());
    }
  }
  for (CChildRun& run : m_childRuns) {
    // Room for the rounding of the children's own tests at the run's
    // coordinates, which may lie farther out than the ray's.
    const float scale =
        std::max({std::fabs(run.low[0]), std::fabs(run.low[1]), std::fabs(run.low[2]),
                  std::fabs(run.high[0]), std::fabs(run.high[1]), std::fabs(run.high[2])});
    // Example: a run reaching x = 2000 gives scale 2000 and grow 0.2, so every face of the run
    // moves 0.2 outward.
    const float grow = 1e-4f * scale;
    run.low = run.low - grow;
    run.high = run.high + grow;
  }
  // Valid only when the runs were actually built, so the ray test falls back to a plain scan
  // otherwise.
  m_childRunsValid = runs;
}

void CPGameObject::SetRenderObject(CPRenderKind kind, CPObject* visual) {
  // The new visual is set first and the old one deleted afterwards. Passing the visual already
  // held keeps it alive.
  CPObject* old = GetRenderObject();
  SetVisual(kind, visual);
  if (old != visual) {
    // A visual that is a kernel task (a particle system) leaves the kernel
    // before it is deleted.
    if (auto* task = dynamic_cast<CPTask*>(old)) {
      task->Stop();
      if (CPKernel* kernel = GetKernel()) {
        kernel->RemoveTask(task);
      }
    }
    delete old;
  }
}

void CPGameObject::SetBoundingBox(const CPBoundingBox& box) {
  m_ownBox = box;
  // The cull box takes the new extent right away; its children are added back at the next update.
  m_cullBox.FromBoundingBox(m_ownBox);
}

void CPGameObject::AddCollisionBox(const CPBoundingBox& box) {
  m_collisionBoxes.push_back(box);
  // The runs no longer cover every box, so they are rebuilt by the next PlaceOwnBoxes.
  m_boxRunsValid = false;
}

void CPGameObject::AddToRuns(std::vector<CChildRun>& runs, size_t index, const PLanes& low,
                             const PLanes& high) {
  // An index that starts a group of kChildRun opens a new run with that element's bounds, and
  // later indexes widen the last run lane by lane. Example: if kChildRun were 4, indexes 0 to 3
  // form run 0 and index 4 opens run 1.
  if (index % kChildRun == 0) {
    runs.push_back({low, high});
    return;
  }
  CChildRun& run = runs.back();
  run.low = LaneMin(run.low, low);
  run.high = LaneMax(run.high, high);
}

void CPGameObject::PlaceBoxRuns() {
  const size_t count = m_collisionBoxes.size();
  m_boxRuns.clear();
  // The runs are always built, but they are used only when every box extent is finite.
  bool finite = true;
  for (size_t i = 0; i < count; ++i) {
    const CPBoundingBox& box = m_collisionBoxes[i];
    const PVector3& low = box.GetMin();
    const PVector3& high = box.GetMax();
    // An infinite or NaN extent would not order the slab test's answers.
    finite = finite && std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(low.z) &&
             std::isfinite(high.x) && std::isfinite(high.y) && std::isfinite(high.z);
    AddToRuns(m_boxRuns, i, box.GetMinLanes(), box.GetMaxLanes());
  }
  m_boxRunsValid = finite;
}

void CPGameObject::ReleaseCollisionBoxes() {
  // Swapping with empty vectors frees the storage; clear would keep the capacity. The query box
  // stays as it is until the next update.
  std::vector<CPBoundingBox>().swap(m_collisionBoxes);
  std::vector<CChildRun>().swap(m_boxRuns);
  m_boxRunsValid = false;
  for (const auto& child : m_children) {
    if (child) {
      child->ReleaseCollisionBoxes();
    }
  }
}

void CPGameObject::SetStatic(bool isStatic) {
  m_isStatic = isStatic;
  // Forwarded to the level-of-detail entries from index 1 on, but not to the children.
  for (size_t i = 1; i < m_lodList.size(); ++i) {
    if (m_lodList[i].object && m_lodList[i].object.Get() != this) {
      m_lodList[i].object->SetStatic(isStatic);
    }
  }
}

void CPGameObject::AddAttachment(const CPSmartPtr<CPGameObject>& object, int32_t distance) {
  // Entries are appended. ChooseDetail reads them from the last one down to index 1, so their
  // distances are expected to grow with the index, and entry 0's distance is never read.
  m_lodList.push_back({object, distance});
}

CPRenderNode* CPGameObject::ChooseDetail(const PVector3& eye, float limitSquared) {
  // With fewer than two entries there is nothing to choose, and the object itself is drawn at any
  // distance.
  if (m_lodList.size() < 2) {
    return this;
  }
  const PVector3 d = m_position - eye;
  const float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  if (distanceSquared > limitSquared) {
    // Beyond the overall limit nothing is drawn.
    return nullptr;
  }
  float limit = limitSquared;
  for (size_t i = m_lodList.size() - 1; i >= 1; --i) {
    const float f = float(m_lodList[i].distance);
    // Entry i covers the distances above its own and up to the next entry's (the overall limit for
    // the last entry). Example: distances 0, 10 and 50 with limitSquared 10000; at distance 30,
    // entry 2 fails (2500 < 900 is false), then entry 1 matches (100 < 900 ≤ 2500). At distance 5
    // no entry matches and the object itself is returned.
    if (f * f < distanceSquared && distanceSquared <= limit) {
      return m_lodList[i].object ? m_lodList[i].object.Get() : this;
    }
    limit = f * f;
  }
  return this;
}

void CPGameObject::SetScript(const CPSmartPtr<CPLuaScript>& script) {
  // An empty script (a name the script manager does not know) clears the
  // object's script like any other.
  m_script = script;
  // A scripted object can move, so it and its direct children stop being static; deeper
  // descendants keep their flag.
  m_isStatic = false;
  for (const auto& child : m_children) {
    if (child) {
      child->m_isStatic = false;
    }
  }
}

CPGameObject* CPGameObject::GetScriptOwner() {
  // Walks up to the nearest object, this one included, that has a script. The root is returned
  // when none has one.
  if (m_script || !m_parent) {
    return this;
  }
  return m_parent->GetScriptOwner();
}

void CPGameObject::Activate(int32_t priority) {
  // A second call does nothing, so tasks are never added twice. The priority is kept for
  // animations started later by PlayAnimation.
  if (m_active) {
    return;
  }
  m_active = true;
  m_activePriority = priority;
  CPKernel* kernel = GetKernel();
  if (CPPartAnimation* animation = m_currentAnimation.Get(); animation && kernel) {
    animation->SetPriority(priority);
    kernel->AddTask(animation);
  }
  // A particle system joins the kernel only while visible and not yet started.
  if (m_renderKind == RENDERKIND_PSYSTEM && m_visible) {
    auto* task = dynamic_cast<CPTask*>(GetRenderObject());
    if (task && !task->IsStarted() && kernel) {
      task->SetPriority(priority);
      kernel->AddTask(task);
    }
  }
  for (const auto& child : m_children) {
    child->Activate(priority);
  }
  // The children are activated before this object's script is added and told add_object with this
  // object's handle.
  if (m_script) {
    m_script->SetPriority(priority);
    if (kernel) {
      kernel->AddTask(m_script.Get());
    }
    SendToScript(m_script, "add_object", HandleToString(GetObjectHandle(this)));
  }
}

void CPGameObject::Deactivate() {
  // Tasks are stopped here and the flag is cleared before the children are walked.
  if (!m_active) {
    return;
  }
  if (m_renderKind == RENDERKIND_PSYSTEM) {
    if (auto* task = dynamic_cast<CPTask*>(GetRenderObject())) {
      task->Stop();
    }
  }
  if (CPPartAnimation* animation = m_currentAnimation.Get()) {
    animation->Stop();
  }
  m_active = false;
  for (const auto& child : m_children) {
    child->Deactivate();
  }
  if (m_script) {
    SendToScript(m_script, "delete_object", HandleToString(GetObjectHandle(this)));
  }
}

bool CPGameObject::Damage(const PVector3& hitPoint, const PVector3& direction, float amount,
                          bool noSplash, bool silent) {
  bool reached = false;
  // The physics world hears only of a positive amount on an object that has physics data.
  if (CPPhysicsWorldLink* world = CPPhysicsWorldLink::Get(); world && m_physicData && amount > 0) {
    world->OnObjectDamaged(this, amount);
    reached = true;
  }
  if (!silent && m_script) {
    char text[64];
    // Example: an amount of 7.5 reaches the script as the text "7.50". A zero amount is still sent
    // to the script.
    std::snprintf(text, sizeof(text), "%.2f", amount);
    SendToScript(m_script, "damage", text);
    reached = true;
  }
  if (CPEnemyLink* enemy = m_enemy.Get()) {
    enemy->Damage(hitPoint, direction, amount, noSplash, silent);
    reached = true;
  }
  // Returns true only when some receiver was reached and the amount is positive. A zero amount
  // sent to the script returns false.
  return reached && amount > 0;
}

void CPGameObject::SetEnemyModeRandom(bool burst) {
  // The burst mode changes only when there is an enemy and the low bit of Rand() is set.
  if (CPEnemyLink* enemy = m_enemy.Get(); enemy && (Rand() & 1)) {
    enemy->SetBurstsIntoGibs(burst);
  }
}

void CPGameObject::OnAnimationStopped() {
  if (CPEnemyLink* enemy = m_enemy.Get()) {
    enemy->OnAnimationStopped();
  }
}

void CPGameObject::OnAnimationReport() {
  if (CPEnemyLink* enemy = m_enemy.Get()) {
    enemy->Think();
  }
}

bool CPGameObject::RayTest(CPRay& ray) {
  // If the ray cannot be turned into slabs, the test answers false without touching the ray.
  return CPRaySlabs::Usable(ray) && RayTest(ray, CPRaySlabs(ray));
}

bool CPGameObject::RayTest(CPRay& ray, const CPRaySlabs& slabs) {
  // The object's query box, which holds its own boxes and its children's, is tested first, so a
  // miss skips the whole subtree.
  return slabs.Meets(m_queryBox.MinLanes(), m_queryBox.MaxLanes(), ray.length) &&
         RayTestWithinBox(ray, slabs);
}

bool CPGameObject::RayTestWithinBox(CPRay& ray, const CPRaySlabs& slabs) {
  // A skipped object returns before its children loop, so the ignore rules also hide its whole
  // subtree.
  if (!m_collision || &*this == ray.ignore ||
      (ray.ignoreSerials && std::find(ray.ignoreSerials->begin(), ray.ignoreSerials->end(),
                                      GetSerial()) != ray.ignoreSerials->end())) {
    return false;
  }
  bool hit = false;
  // Without runs, one run of every box.
  const size_t boxCount = m_collisionBoxes.size();
  // ray.length is passed in and out of each box test, so every later box and child is tested
  // against a segment already shortened by earlier hits.
  const size_t runCount = m_boxRunsValid ? m_boxRuns.size() : 1;
  for (size_t run = 0; run < runCount; ++run) {
    size_t first = 0;
    size_t last = boxCount;
    if (m_boxRunsValid) {
      // A run the segment misses holds only boxes it would turn away; the
      // length only shrinks over the run, so they stay turned away.
      if (!slabs.Meets(m_boxRuns[run].low, m_boxRuns[run].high, ray.length)) {
        continue;
      }
      first = run * kChildRun;
      last = std::min(boxCount, first + kChildRun);
    }
    for (size_t i = first; i < last; ++i) {
      const CPBoundingBox& box = m_collisionBoxes[i];
      // A box the slabs turn away can be neither hit nor hold the origin.
      if (!slabs.Meets(box.GetMinLanes(), box.GetMaxLanes(), ray.length)) {
        continue;
      }
      // Most boxes are not turned: whether they hold the origin needs no
      // planes, and the face test makes them only when it runs.
      bool inside = false;
      if (box.ContainsWithoutPlanes(ray.origin, &inside)) {
        if (inside) {
          // An origin inside a box counts as a hit at distance zero.
          ray.length = 0;
          hit = true;
        } else if (box.IntersectRay(ray.origin, ray.direction, &ray.length, &ray.plane)) {
          hit = true;
        }
        continue;
      }
      const CPBoundingBox::Planes planes = box.GetPlanes();
      if (BoxContains(planes, ray.origin)) {
        ray.length = 0;
        hit = true;
      } else if (box.IntersectRay(planes, ray.origin, ray.direction, &ray.length, &ray.plane)) {
        hit = true;
      }
    }
  }
  if (hit) {
    // Set before the children are tested, so a child that hits afterwards replaces these values.
    ray.hitObject = this;
    ray.scriptOwner = GetScriptOwner();
  }
  // Children the same way. A child whose query box the segment misses
  // answers false and changes nothing: the runs only pass over such
  // children, in the same order.
  const size_t childCount = m_childObjects.size();
  const size_t childRunCount = m_childRunsValid ? m_childRuns.size() : 1;
  for (size_t run = 0; run < childRunCount; ++run) {
    size_t first = 0;
    size_t last = childCount;
    if (m_childRunsValid) {
      if (!slabs.Meets(m_childRuns[run].low, m_childRuns[run].high, ray.length)) {
        continue;
      }
      first = run * kChildRun;
      last = std::min(childCount, first + kChildRun);
    }
    for (size_t i = first; i < last; ++i) {
      CPGameObject* child = m_childObjects[i];
      if (slabs.Meets(child->m_queryBox.MinLanes(), child->m_queryBox.MaxLanes(), ray.length)) {
        // The child is called before hit is read, so short-circuiting never skips a child.
        hit = child->RayTestWithinBox(ray, slabs) || hit;
      }
    }
  }
  return hit;
}

void CPGameObject::CopyFrom(const CPGameObject& source) {
  // CopyTree places nothing, so the single update afterwards positions the whole copied tree.
  CopyTree(source);
  UpdateTransform();
}

void CPGameObject::CopyTree(const CPGameObject& source) {
  // Collision boxes and children are appended to any this object already holds. The visual,
  // animations and physics data are duplicated, while the materials and the script are assigned.
  m_ownBox = source.m_ownBox;
  m_cullBox = source.m_cullBox;
  m_description = source.m_description;
  SetRenderObject(source.m_renderKind, CopyVisual(source));
  m_collisionBoxes.reserve(m_collisionBoxes.size() + source.m_collisionBoxes.size());
  m_collisionBoxes.insert(m_collisionBoxes.end(), source.m_collisionBoxes.begin(),
                          source.m_collisionBoxes.end());
  m_boxRunsValid = false;
  CopyChildren(source);
  m_shadowMaterial = source.m_shadowMaterial;
  m_overrideMaterial = source.m_overrideMaterial;
  m_flameType = source.m_flameType;
  m_position = source.m_position;
  m_orientation = source.m_orientation;
  m_parentMatrix = source.m_parentMatrix;
  m_localMatrix = source.m_localMatrix;
  m_worldMatrix = source.m_worldMatrix;
  m_name = source.m_name;
  m_visible = source.m_visible;
  m_isStatic = source.m_isStatic;
  m_castsShadow = source.m_castsShadow;
  m_script = source.m_script;
  m_animationMatrix = source.m_animationMatrix;
  m_animationIsIdentity = source.m_animationIsIdentity;
  // Both stale flags are forced, so the local matrix is rebuilt in full from the copied position
  // and orientation.
  m_localStale = true;
  m_turnStale = true;
  CopyAnimations(source);
  m_matrixChanged = false;
  m_dirty = true;
  if (source.m_physicData) {
    // Only the description is copied into new data owned by this object.
    auto* data = new CPPhysicData(this);
    data->CopyDescription(*source.m_physicData);
    SetPhysicData(data);
  }
}

CPObject* CPGameObject::CopyVisual(const CPGameObject& source) {
  CPObject* visual = nullptr;
  // Returns null when the kind is unknown or when the source visual is not of the kind's type.
  // SetRenderObject then stores the kind with no visual.
  switch (source.m_renderKind) {
    case RENDERKIND_OBJECT:
      if (CPRenderObject* mesh = source.GetMesh()) {
        auto* copy = new CPRenderObject(this);
        copy->CopyFrom(*mesh);
        copy->SetOwner(this);
        visual = copy;
      }
      break;
    case RENDERKIND_ANIMATED:
      if (auto* animated = dynamic_cast<CPAnimatedObject*>(source.GetRenderObject())) {
        auto* copy = new CPAnimatedObject(this);
        copy->CopyFrom(*animated);
        visual = copy;
      }
      break;
    case RENDERKIND_LIGHT:
      if (auto* light = dynamic_cast<CPLight*>(source.GetRenderObject())) {
        auto* copy = new CPLight();
        copy->GetRecord() = light->GetRecord();
        copy->SetOwner(this);
        visual = copy;
      }
      break;
    case RENDERKIND_SPRITE:
      if (auto* sprite = dynamic_cast<CPSprite*>(source.GetRenderObject())) {
        auto* copy = new CPSprite(1);
        copy->CopyFrom(*sprite);
        copy->SetOwner(this);
        visual = copy;
      }
      break;
    case RENDERKIND_PSYSTEM:
      if (auto* system = dynamic_cast<CPParticleSystem*>(source.GetRenderObject())) {
        // Particle systems are duplicated through Clone, and the result is used only if it is a
        // particle system.
        CPSmartPtr<CPTask> clone = system->Clone();
        if (auto* copy = dynamic_cast<CPParticleSystem*>(clone.Get())) {
          copy->SetOwner(this);
          visual = copy;
        }
      }
      break;
    default:
      break;
  }
  return visual;
}

void CPGameObject::CopyChildren(const CPGameObject& source) {
  m_children.reserve(m_children.size() + source.m_children.size());
  m_childObjects.reserve(m_childObjects.size() + source.m_children.size());
  for (const auto& child : source.m_children) {
    // Each child is copied with CopyTree rather than CopyFrom, so the children get no update of
    // their own.
    CPSmartPtr<CPGameObject> copy = new CPGameObject(child->GetName());
    copy->m_parent = this;
    // Placed by the update that ends CopyFrom, with the rest of the tree.
    copy->CopyTree(*child);
    m_children.push_back(copy);
    m_childObjects.push_back(copy.Get());
    m_childRunsValid = false;
    m_childMap[copy->GetName()] = copy;
  }
}

void CPGameObject::CopyAnimations(const CPGameObject& source) {
  // Null entries are skipped. AddAnimation makes a copied "idle" animation the current one.
  for (const auto& [name, animation] : source.m_animations) {
    if (animation) {
      auto* copy = new CPPartAnimation();
      copy->CopyKeys(*animation);
      copy->SetOwner(this);
      AddAnimation(name, copy);
    }
  }
}

void CPGameObject::ApplyMaterialOverride() {
  // Only mesh and animated visuals take the material. Each child then applies its own override,
  // not this one's.
  if (m_overrideMaterial && m_renderKind == RENDERKIND_OBJECT) {
    if (auto* mesh = dynamic_cast<CPRenderObject*>(GetRenderObject())) {
      mesh->SetMaterial(m_overrideMaterial);
    }
  }
  if (m_overrideMaterial && m_renderKind == RENDERKIND_ANIMATED) {
    if (auto* animated = dynamic_cast<CPAnimatedObject*>(GetRenderObject())) {
      animated->SetMaterial(m_overrideMaterial);
    }
  }
  for (const auto& child : m_children) {
    child->ApplyMaterialOverride();
  }
}

void CPGameObject::AttachFlame() {
  CPParticlesManager* particles = GetParticlesManager();
  // Nothing happens while no particle manager exists, and the flame type is kept for a later call.
  if (m_flameType >= 0 && particles) {
    if (CPSmartPtr<CPParticleSystem> flame = particles->GetFlame(m_flameType)) {
      auto* child = new CPGameObject("flame");
      flame->SetOwner(child);
      child->SetRenderObject(RENDERKIND_PSYSTEM, flame.Get());
      flame->SetPriority(200);
      // Only a flame the kernel runs burns.
      CPKernel* kernel = GetKernel();
      const bool burning = kernel && kernel->AddTask(flame.Get());
      AddChild(child);
      // Marks the object dirty so that UpdateTransform, which returns at once when clean, places
      // the new child.
      SetPosition(m_position);
      UpdateTransform();
      if (burning) {
        CPEventCounts::Count("flame.attached");
      }
    }
    // Reset even when no flame was found, so each flame type is tried only once.
    m_flameType = -1;
  }
  for (const auto& child : m_children) {
    child->AttachFlame();
  }
}

void CPGameObject::DamageScriptOwner(float amount) {
  // The hit point is the translation row of the world matrix, and the direction is zero.
  GetScriptOwner()->Damage(
      PVector3(m_worldMatrix.m[3][0], m_worldMatrix.m[3][1], m_worldMatrix.m[3][2]), PVector3(),
      amount, false, false);
}

void CPGameObject::ApplyMaterialOverrideToScriptOwner() {
  GetScriptOwner()->ApplyMaterialOverride();
}

bool CPGameObject::LoadDescription() {
  return m_description.LoadFile("Data\\Descriptions\\" + m_descriptionName);
}

CPSmartPtr<CPLuaScript> CPGameObject::GetScript() const {
  return m_script;
}

void CPGameObject::AddAnimation(const std::string& name, CPPartAnimation* animation) {
  // operator[] creates an empty entry for a new name. Passing the animation already stored returns
  // early.
  CPSmartPtr<CPPartAnimation>& entry = m_animations[name];
  CPPartAnimation* old = entry.Get();
  if (old == animation) {
    return;
  }
  entry = animation;
  // The current animation is cleared if it is the one being deleted, so it never names a freed
  // task.
  if (m_currentAnimation == old) {
    m_currentAnimation = nullptr;
  }
  DeletePartAnimation(old);
  m_hasAnimations = true;
  m_isStatic = false;
  // Only "idle" becomes current on its own, looping.
  if (name == "idle" && animation) {
    m_currentAnimation = animation;
    // An object already active starts it at its next activation.
    animation->SetLoop(true);
  }
}

CPPartAnimation* CPGameObject::GetAnimation(const std::string& name) const {
  const auto found = m_animations.find(name);
  return found != m_animations.end() ? found->second.Get() : nullptr;
}

void CPGameObject::PlayAnimation(const CPAnimationRequest& request, bool force) {
  if (m_renderKind == RENDERKIND_ANIMATED) {
    auto* animated = dynamic_cast<CPAnimatedObject*>(GetRenderObject());
    // The visual's animation restarts only when forced or when its current name differs.
    if (animated && (force || animated->GetCurrentName() != request.name)) {
      animated->Play(request.name, request.speed, request.loop, request.reportFrame,
                     request.listener, request.startOffset);
    }
  }
  CPPartAnimation* animation = GetAnimation(request.name);
  // A part animation already current and running is left alone unless forced. A different current
  // animation is stopped first.
  if (animation && (force || animation != m_currentAnimation.Get() || !animation->IsStarted())) {
    if (CPPartAnimation* current = m_currentAnimation.Get(); current && current != animation) {
      current->Stop();
    }
    m_currentAnimation = animation;
    animation->Rewind();
    // A loop value of zero or less means loop.
    animation->SetLoop(request.loop <= 0);
    CPKernel* kernel = GetKernel();
    // An inactive object only rewinds here. Activate adds the current animation to the kernel
    // later.
    if (m_active && kernel && !animation->IsStarted()) {
      animation->SetPriority(m_activePriority);
      kernel->AddTask(animation);
    }
  }
  for (const auto& child : m_children) {
    // Every child gets the same request, and children without a matching animation do nothing.
    child->PlayAnimation(request, force);
  }
}

void CPGameObject::OnAnimationEnd() {
  // Objects without a script are not notified.
  if (m_script) {
    SendToScript(m_script, "animation_end", HandleToString(GetObjectHandle(this)));
  }
}

void CPGameObject::SetAnimationMatrix(const PMatrix& matrix) {
  m_animationMatrix = matrix;
  // Compared with a default-constructed PMatrix. Both stale flags are set, so the next update
  // rebuilds the full local matrix.
  m_animationIsIdentity = matrix == PMatrix();
  m_localStale = true;
  m_turnStale = true;
  m_matrixChanged = false;
  m_dirty = true;
}
