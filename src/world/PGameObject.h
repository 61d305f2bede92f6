// The scene object: base of everything that lives in the scene (props and
// their parts, loaded models, vehicles, shots, interface screens). An object
// has a name, a place in a parent/child tree, a local pose (position and
// orientation), a world matrix derived from the tree, boxes for culling and
// queries, an optional visual of one of the render kinds, an optional XML
// description, an optional script and optional physics data.
//
// Ownership: an object owns its visual, its physics data, its children and
// the level-of-detail objects it carries (every attachment entry but one
// naming the object itself). Deleting an object deletes that whole tree; a
// child deleted on its own first leaves its parent's lists. Materials belong
// to the material manager, scripts to the script manager. Main thread only.
#pragma once

#include "engine/PXmlDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRenderNode.h"
#include "engine/PBoundingBox.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "engine/script/PScriptOwner.h"
#include "particles/PParticleSystem.h"
#include "platform/Math3D.h"
#include "platform/MathLanes.h"
#include "world/PCarBase.h"
#include "world/PEnemyLink.h"
#include "world/PRay.h"

class CPLuaScript;
class CPPartAnimation;
class CPPhysicData;

// A request to play a named animation on an object and its descendants.
struct CPAnimationRequest {
  std::string name;
  float speed = 1.0f;
  // Passes after which the play stops; 0 or less plays for ever.
  int32_t loop = 0;
  // Receives "animation_stopped" and "animation_report" with its own handle:
  // a script, or an object whose script takes them. May be empty.
  CPSmartPtr<CPObject> listener;
  // The frame at which the play reports once a pass; -1 never.
  int32_t reportFrame = -1;
  // Seconds added to the game time at which the play starts.
  float startOffset = 0;
};

// One entry of an object's level-of-detail list: an object drawn in the
// owner's place beyond the distance.
struct CPAttachment {
  CPSmartPtr<CPGameObject> object;
  int32_t distance = 0;
};

class CPGameObject : public CPRenderNode, public IPScriptOwner, public IPParticleOwner {
 public:
  // Visible, static, colliding, casting a shadow, dirty and changed; flame
  // type -1, cable colour 0xff4e4e4e; no parent, visual, script or physics.
  explicit CPGameObject(const std::string& name);
  // Deactivates the object, leaves its parent, and deletes its children, its
  // level-of-detail objects, its visual and its physics data.
  ~CPGameObject() override;
  CPGameObject(const CPGameObject&) = delete;
  CPGameObject& operator=(const CPGameObject&) = delete;

  uint32_t GetSize() const override { return sizeof(*this); }
  // "CPGameObject - " followed by the name.
  const char* GetClassName() const override;

  size_t GetNodeChildCount() const override { return m_children.size(); }
  CPRenderNode* GetNodeChild(size_t index) const override { return m_children[index].Get(); }
  CPRenderNode* GetNodeParent() const override { return m_parent; }

  // Appends the object itself, then every descendant in pre-order.
  virtual void CollectObjects(std::vector<CPSmartPtr<CPGameObject>>& objects);

  const std::string& GetName() const { return m_name; }
  // A parent keeps the object filed under the name it had when it was added.
  void SetName(const std::string& name) { m_name = name; }

  // Makes this the child's parent (and owner), appends the child and files
  // it under its name (replacing an earlier child of that name in the name
  // lookup only).
  void AddChild(const CPSmartPtr<CPGameObject>& child);
  // The direct child of that name, or empty.
  CPSmartPtr<CPGameObject> GetChild(const std::string& name) const;
  // The first descendant of that name: the direct children by name first,
  // then depth first; empty when none (the object itself is not a candidate).
  CPSmartPtr<CPGameObject> FindChild(const std::string& name) const;
  // Empty for a root.
  CPSmartPtr<CPGameObject> GetParent() const { return m_parent; }
  const std::vector<CPSmartPtr<CPGameObject>>& GetChildren() const { return m_children; }

  // The pose relative to the parent, given also to the level-of-detail
  // objects. Setting it marks the transforms for recomputation and clears
  // the changed flag (UpdateTransform applies it), and moves the object's
  // body when it has one.
  void SetPosition(const PVector3& position);
  void SetOrientation(const PQuaternion& orientation);
  const PVector3& GetPosition() const { return m_position; }
  // The matrix the local transform is multiplied by (the parent's world
  // matrix, or a placement for a root); written from outside it marks the
  // transforms for recomputation and clears the changed flag.
  void SetParentMatrix(const PMatrix& matrix);
  const PMatrix& GetParentMatrix() const { return m_parentMatrix; }

  // When the transforms are marked for recomputation: the level-of-detail
  // objects first, then world matrix = rotation x translation x parent
  // matrix, the boxes in world space, every child updated below it and merged
  // into the query and cull boxes (the cull box grown by its planar shadow
  // when the object casts one), the changed flag set and, for a mesh, the
  // world matrix copied into the render object. Returns the render kind.
  CPRenderKind UpdateTransform();
  bool IsDirty() const { return m_dirty; }

  // The visual and its kind: a CPRenderObject, CPAnimatedObject, CPLight,
  // CPSprite or CPParticleSystem. The object owns it and deletes it when it
  // is replaced or the object is destroyed.
  void SetRenderObject(CPRenderKind kind, CPObject* visual);

  // The object's own oriented box (in object space) and the cull box made
  // from it.
  void SetBoundingBox(const CPBoundingBox& box);
  // Collision boxes in object space, moved to world space by the update.
  void AddCollisionBox(const CPBoundingBox& box);
  // Room for `count` boxes in all, so that a loader adding a known number
  // holds no spare capacity (a ground part holds hundreds of boxes).
  void ReserveCollisionBoxes(size_t count) { m_collisionBoxes.reserve(count); }
  void ClearCollisionBoxes() {
    m_collisionBoxes.clear();
    m_boxRunsValid = false;
  }
  // Frees the collision boxes of the object and its descendants; their query
  // boxes stay as they were until the next update.
  void ReleaseCollisionBoxes();
  const std::vector<CPBoundingBox>& GetCollisionBoxes() const { return m_collisionBoxes; }
  // World box of the collision boxes of the object and its descendants.
  const CPAxisBox& GetQueryBox() const { return m_queryBox; }
  // World box of the own boxes of the object and its descendants, with the
  // planar shadow when the object casts one.
  const CPAxisBox& GetCullBox() const { return m_cullBox; }

  // Static flag of the object and of its level-of-detail objects.
  void SetStatic(bool isStatic);

  // Level of detail. The loader appends the root itself with distance 0
  // first; every later entry is an object the root owns, which takes its
  // pose and static flag.
  void AddAttachment(const CPSmartPtr<CPGameObject>& object, int32_t distance);
  const std::vector<CPAttachment>& GetAttachments() const { return m_lodList; }
  // With two or more entries: nothing past the distance (measured from the
  // position); within it, from the last entry down to the second, the first
  // whose distance lies below the object's (and whose upper limit, the next
  // entry's distance or the drawing distance, does not) is drawn in its
  // place; else the object itself.
  CPRenderNode* ChooseDetail(const PVector3& eye, float limitSquared) override;

  // The object's script: stored (not owned; an empty one clears it), and the
  // object and its direct children stop being static.
  void SetScript(const CPSmartPtr<CPLuaScript>& script);
  CPSmartPtr<CPLuaScript> GetScript() const override;
  // The object itself when it has a script, else its parent's script owner;
  // a root without a script answers itself.
  CPGameObject* GetScriptOwner();

  // Registers the object's tasks (the current part animation, a particle
  // system that is visible and not running, the script) with the kernel at
  // the priority, activates the
  // children and sends the script "add_object" with the object's handle.
  // Nothing when already active.
  virtual void Activate(int32_t priority);
  // Stops the particle system and the current part animation, deactivates
  // the children and sends the
  // script "delete_object"; the script task keeps running. Nothing when not
  // active.
  virtual void Deactivate();
  bool IsActive() const { return m_active; }

  // Part animations (matrix keys), kept and owned by name. Replacing one of
  // the same name deletes the old one. The name "idle" also makes it the
  // current animation, which loops and which Activate starts. The object
  // stops being static.
  void AddAnimation(const std::string& name, CPPartAnimation* animation);
  CPPartAnimation* GetAnimation(const std::string& name) const;
  CPPartAnimation* GetCurrentAnimation() const { return m_currentAnimation.Get(); }
  // Starts the request's animation here and then on every descendant: on an
  // animated mesh (render kind 1) its vertex animation of that name, unless
  // it plays that name already and `force` is clear; and a part animation of
  // that name becomes the current one, rewound, looping when the request's
  // loop is 0 or less (else one pass), running when the object is active.
  void PlayAnimation(const CPAnimationRequest& request, bool force);
  // Called by the current part animation after every pass through its keys:
  // sends the object's script "animation_end" with the object's handle.
  virtual void OnAnimationEnd();
  // The matrix a part animation moves the object by, applied in the object's
  // own space before its pose; identity by default.
  void SetAnimationMatrix(const PMatrix& matrix);
  const PMatrix& GetAnimationMatrix() const { return m_animationMatrix; }

  // Sends the script "damage" with the amount ("%.2f") unless `silent`; a
  // positive amount on an object with physics data is also told to the
  // physics world, where an explosive obstacle goes up. Then hands all five
  // to the enemy controller, when there is one (`silent` is its
  // machines-only flag). True when a positive amount reached one of the
  // three.
  bool Damage(const PVector3& hitPoint, const PVector3& direction, float amount, bool noSplash,
              bool silent);
  // With an enemy controller: gives its bursts-into-gibs flag the value when
  // the game's rand() is odd, else leaves it. Draws nothing without one.
  void SetEnemyModeRandom(bool burst);

  // Forwarded to the enemy controller, when there is one.
  void OnAnimationStopped() override;
  void OnAnimationReport() override;

  // Tests the ray against the collision boxes of the object and its
  // descendants (not when collision is off, the object is the ignored one or
  // the segment misses the query box). An origin inside a box is a hit at
  // length 0; otherwise the nearest face hit shortens the length. A hit makes
  // this the ray's hit object. True when this object or a descendant was hit.
  bool RayTest(CPRay& ray);
  // The same with the ray prepared once for a walk over many objects (a
  // usable ray, PRay.h).
  bool RayTest(CPRay& ray, const CPRaySlabs& slabs);
  // Children, and collision boxes, are grouped in runs of this many for the
  // ray test, once an object has kChildRunsFrom of them.
  static constexpr size_t kChildRun = 8;
  static constexpr size_t kChildRunsFrom = 16;

  // Copies another object into this one (the base of every clone): boxes,
  // render kind, description, a fresh visual of the source's kind (an
  // animated mesh shares the source's frames and keeps its play state), a
  // copy of every part animation owned by the copy, collision
  // boxes, children (copied recursively), materials, flame type, pose,
  // matrices, name, flags and the shared script, and the physics
  // description; then the transform update. Collision stays set; param,
  // description name, cable data and the level-of-detail list are not copied.
  virtual void CopyFrom(const CPGameObject& source);

 protected:
  // CopyFrom without the transform update, for a copy that is placed
  // (UpdateTransform) before anything reads its matrices or boxes: children
  // copied this way are placed by their new parent's update.
  void CopyTree(const CPGameObject& source);

 private:
  // CopyTree's steps: a new visual of the source's kind, a copy of its own
  // (null when the source has none); each child copied as a new object;
  // the part animations.
  CPObject* CopyVisual(const CPGameObject& source);
  void CopyChildren(const CPGameObject& source);
  void CopyAnimations(const CPGameObject& source);

 public:
  // Hands the override material (when set) to a mesh's visual, then the same
  // for every child.
  void ApplyMaterialOverride();

  // When the flame type is 0 or more: a clone of that flame of the particle
  // manager's flame table runs (priority 200) as the visual of a new child
  // "flame", and the flame type becomes -1. Then the same for every child.
  void AttachFlame();

  // What the object's particle systems read and call.
  const PMatrix& GetOwnerWorldMatrix() const override { return m_worldMatrix; }
  void DamageScriptOwner(float amount) override;
  void ApplyMaterialOverrideToScriptOwner() override;

  // Loads "Data\Descriptions\" + the description name into the description.
  // False when it is missing or does not parse.
  bool LoadDescription();
  void SetDescriptionName(const std::string& name) { m_descriptionName = name; }
  const std::string& GetDescriptionName() const { return m_descriptionName; }
  CPXmlDocument& GetDescription() { return m_description; }

  void SetShadowMaterial(const CPSmartPtr<CPMaterial>& material) { m_shadowMaterial = material; }
  CPSmartPtr<CPMaterial> GetShadowMaterial() const { return m_shadowMaterial; }
  void SetOverrideMaterial(const CPSmartPtr<CPMaterial>& material) {
    m_overrideMaterial = material;
  }
  CPSmartPtr<CPMaterial> GetOverrideMaterial() const { return m_overrideMaterial; }

  // The rigid-body description, or null. The object owns it and deletes it
  // when it is replaced or the object is destroyed.
  CPPhysicData* GetPhysicData() const { return m_physicData.Get(); }
  void SetPhysicData(CPPhysicData* data);

  // The driving model of a car, or null. The object owns it: replacing it or
  // destroying the object deletes it.
  CPCarBase* GetCar() const { return m_car.Get(); }
  void SetCar(CPCarBase* car);

  // The combat controller of an animated enemy, or null. The object owns it:
  // replacing it or destroying the object deletes it. Copies have none.
  CPEnemyLink* GetEnemy() const { return m_enemy.Get(); }
  void SetEnemy(CPEnemyLink* enemy);

  bool GetCollision() const { return m_collision; }
  void SetCollision(bool collision) { m_collision = collision; }
  const std::string& GetParam() const { return m_param; }
  void SetParam(const std::string& param) { m_param = param; }
  int32_t GetFlameType() const { return m_flameType; }
  void SetFlameType(int32_t type) { m_flameType = type; }
  bool IsTouched() const { return m_touched; }
  void SetTouched(bool touched) { m_touched = touched; }
  bool HasAnimations() const { return m_hasAnimations; }

  // Name of the model description the object was loaded from.
  const std::string& GetModelName() const { return m_modelName; }
  void SetModelName(const std::string& name) { m_modelName = name; }

  // Cable key points ("linekeypoint") and colour ("linecolor", ARGB).
  std::vector<PVector3>& GetCablePoints() { return m_cablePoints; }
  uint32_t GetCableColour() const { return m_cableColour; }
  void SetCableColour(uint32_t colour) { m_cableColour = colour; }

 private:
  // UpdateTransform's work on a dirty object whose parent matrix is the
  // identity or not, as the caller found it.
  void Recompute(bool parentIsIdentity);
  // Its steps: the local matrix from the pose (when stale); the collision
  // boxes, their runs, the own box and the query and cull boxes started from
  // them, in world space; every child recomputed below the world matrix and
  // merged into the boxes, with the children's runs.
  void MakeLocalMatrix();
  void PlaceOwnBoxes();
  void RecomputeChildren();
  // The ray test once the segment is known to meet the query box.
  bool RayTestWithinBox(CPRay& ray, const CPRaySlabs& slabs);
  // Makes the collision boxes' runs from their world extents, for
  // kChildRunsFrom boxes or more.
  void PlaceBoxRuns();

  // What the transform update and the draw read of every node of a tree
  // come first, together, so that a walk touches few cache lines of each.
  bool m_dirty = true;
  // The pose or the animation matrix changed since the local matrix was made.
  bool m_localStale = true;
  // The orientation or the animation matrix did too: with the animation
  // matrix the identity and this clear, the local matrix's rotation rows hold
  // and a move rewrites the translation row alone.
  bool m_turnStale = true;
  // The animation matrix equals the identity (as == has it), kept by its
  // setters so that the update does not compare sixteen elements.
  bool m_animationIsIdentity = true;
  bool m_childRunsValid = false;
  bool m_boxRunsValid = false;
  CPGameObject* m_parent = nullptr;
  std::vector<CPAttachment> m_lodList;
  std::vector<CPSmartPtr<CPGameObject>> m_children;
  // The same children, in the same order, as plain pointers: a child leaves
  // both lists when it is deleted, so the walks of every frame (transforms,
  // ray tests) need no look-up of each child.
  std::vector<CPGameObject*> m_childObjects;
  // The extent of each run of kChildRun children's query boxes, grown by its
  // rounding margin: a ray test passes over the runs its segment cannot
  // reach (a road of a hundred parts, most far from the ray). Made by
  // UpdateTransform; set aside while a child's box changed on its own or the
  // children changed, until the next update.
  // In lanes x, y and z, as the ray tests read them.
  struct CChildRun {
    PLanes low;
    PLanes high;
  };
  // Grows the run of the index-th child or box by its extent; the first of
  // each run starts it.
  static void AddToRuns(std::vector<CChildRun>& runs, size_t index, const PLanes& low,
                        const PLanes& high);
  std::vector<CChildRun> m_childRuns;
  std::vector<CPBoundingBox> m_collisionBoxes;
  // The same over runs of kChildRun collision boxes' world extents (a ground
  // part of forty boxes, a few near the ray), made with them by
  // UpdateTransform and set aside when boxes are added, cleared or copied in,
  // or when one is not finite. No margin: a run's extent holds its boxes',
  // and the slab test passes every box that holds one it passes.
  std::vector<CChildRun> m_boxRuns;
  PVector3 m_position;
  CPAxisBox m_queryBox;
  CPAxisBox m_cullBox;
  PMatrix m_parentMatrix;
  PMatrix m_localMatrix;
  PMatrix m_animationMatrix;
  CPXmlDocument m_description;
  int32_t m_flameType = -1;
  bool m_active = false;
  int32_t m_activePriority = 0;
  bool m_hasAnimations = false;
  std::unordered_map<std::string, CPSmartPtr<CPPartAnimation>> m_animations;
  CPSmartPtr<CPPartAnimation> m_currentAnimation;
  std::unordered_map<std::string, CPSmartPtr<CPGameObject>> m_childMap;
  std::string m_name;
  CPSmartPtr<CPLuaScript> m_script;
  bool m_collision = true;
  std::string m_param;
  std::string m_descriptionName;
  std::string m_modelName;
  CPSmartPtr<CPMaterial> m_shadowMaterial;
  CPSmartPtr<CPMaterial> m_overrideMaterial;
  bool m_touched = false;
  std::vector<PVector3> m_cablePoints;
  uint32_t m_cableColour = 0xFF4E4E4E;
  CPSmartPtr<CPPhysicData> m_physicData;
  CPSmartPtr<CPCarBase> m_car;
  CPSmartPtr<CPEnemyLink> m_enemy;
  mutable std::string m_className;
};
