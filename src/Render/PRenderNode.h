// What the renderer sees of a scene object: its visual and the kind of it, its
// world matrix and orientation, its own box, the flags that decide drawing,
// and its place in the tree. Scene objects (world's CPGameObject) derive from
// it, so the render block, the visuals and the ground shadow read scene
// objects without the renderer depending on the world above it. The fields
// live here so the per-frame reads stay plain loads; only the tree walk is
// virtual. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/PBoundingBox.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"

// What the visual of an object is.
enum CPRenderKind : int32_t {
  RENDERKIND_OBJECT = 0,    // CPRenderObject: a mesh
  RENDERKIND_ANIMATED = 1,  // CPAnimatedObject: a mesh with vertex frames
  RENDERKIND_LIGHT = 2,     // CPLight
  RENDERKIND_SPRITE = 3,    // CPSprite
  RENDERKIND_PSYSTEM = 4,   // CPParticleSystem, a kernel task
  RENDERKIND_NONE = 5,      // nothing to draw
};

class CPRenderable;
class CPRenderObject;

class CPRenderNode : public CPObject {
 public:
  // The direct children in order, and the parent (nullptr for a root).
  virtual size_t GetNodeChildCount() const = 0;
  virtual CPRenderNode* GetNodeChild(size_t index) const = 0;
  virtual CPRenderNode* GetNodeParent() const = 0;

  // What the level's spatial trees draw for this static object seen from
  // `eye` when the drawing distance, squared, is `limitSquared`: the object,
  // one of its levels of detail, or null when it is too far. An object
  // without levels of detail is drawn at any distance.
  virtual CPRenderNode* ChooseDetail(const PVector3& eye, float limitSquared) {
    (void)eye;
    (void)limitSquared;
    return this;
  }

  // The visual and its kind; the scene object owns the visual.
  CPRenderKind GetRenderKind() const { return m_renderKind; }
  CPObject* GetRenderObject() const { return m_renderObject.Get(); }
  // The visual as a renderable (mesh, animated mesh, sprite), and as a mesh;
  // null when it is not one or is gone. Cast once when the visual is set, so
  // the per-frame submission and transform update need no cast.
  CPRenderable* GetRenderable() const { return m_renderObject.Get() ? m_renderable : nullptr; }
  CPRenderObject* GetMesh() const { return m_renderObject.Get() ? m_mesh : nullptr; }

  const PMatrix& GetWorldMatrix() const { return m_worldMatrix; }
  const PQuaternion& GetOrientation() const { return m_orientation; }
  // The object's own oriented box (in object space; world space after a
  // transform update, which keeps no corners: GetCornersPlacedBy with the
  // world matrix makes them).
  const CPBoundingBox& GetBoundingBox() const { return m_ownBox; }

  // An invisible object and its whole subtree are not drawn.
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsStatic() const { return m_isStatic; }
  void SetStatic(bool isStatic) { m_isStatic = isStatic; }
  bool CastsShadow() const { return m_castsShadow; }
  void SetCastsShadow(bool casts) { m_castsShadow = casts; }
  // Set by every transform update that recomputed the world matrix; a render
  // object clears it once it has moved its vertices along.
  bool IsMatrixChanged() const { return m_matrixChanged; }
  void SetMatrixChanged(bool changed) { m_matrixChanged = changed; }

  // Events of the object's animated visual (CPAnimatedObject): its play
  // stopped at its loop limit, or reached its report frame in this pass.
  // Scene objects with an enemy controller take them; others ignore them.
  virtual void OnAnimationStopped() {}
  virtual void OnAnimationReport() {}

 protected:
  CPRenderNode() = default;
  // Sets the visual and its kind (nothing else: the old visual is the
  // caller's).
  void SetVisual(CPRenderKind kind, CPObject* visual);

  // The flags and the visual, which every draw of the object reads, lead,
  // beside the object's header.
  CPRenderKind m_renderKind = RENDERKIND_NONE;
  bool m_visible = true;
  bool m_isStatic = true;
  bool m_matrixChanged = true;
  bool m_castsShadow = true;

 private:
  CPSmartPtr<CPObject> m_renderObject;
  CPRenderable* m_renderable = nullptr;
  CPRenderObject* m_mesh = nullptr;

 protected:
  PMatrix m_worldMatrix;
  PQuaternion m_orientation;
  CPBoundingBox m_ownBox;
};
