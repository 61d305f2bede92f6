// A mesh visual: local vertices in its owner's space, a triangle list of
// 16-bit indices and a material. It keeps a world-space copy of its vertices,
// recomputed only in frames after its owner moved, and copies that into the
// frame's buffers (through its texture animators, when it has any). A render
// object may instead be drawn from a shared static mesh with its own world
// matrix. Also the base of the particle types. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRenderable.h"
#include "Render/PTexAnim.h"
#include "engine/PBoundingBox.h"
#include "platform/Math3D.h"

class CPRenderNode;
class CPStaticMesh;

// A box of the mesh's collision body that follows the owner; boxes with a
// weight of 1 or more stay where they are.
struct CPBoxRecord {
  CPBoundingBox box;
  float weight = 0;
};

class CPRenderObject : public CPRenderable {
 public:
  // `owner` places the mesh; may be null (the vertices are then already in
  // world space). Not owned.
  explicit CPRenderObject(CPRenderNode* owner);
  ~CPRenderObject() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPRenderObject"; }
  CPRenderObject* AsMesh() override { return this; }

  bool IsStatic() const override { return m_static; }
  void SetStatic(bool isStatic) override { m_static = isStatic; }
  int GetVertexCount() override { return int(m_localVertices.Read().size()); }
  int GetIndexCount() override { return int(m_indices.Read().size()); }
  // Writes nothing for a static object or one without vertices. Otherwise
  // moves the world-space copy along when the owner's changed flag is set
  // (and clears the flag), runs it through the animators and writes it, and
  // writes every index plus base. A world-space copy that no longer matches
  // the local vertices is made again first.
  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) override;
  void FillIndices(uint16_t* indices, int ignored, uint16_t* first, uint16_t* last) override;
  const CPSmartPtr<CPMaterial>& GetMaterial() const override { return m_material; }

  // Copies the source's owner, vertices, indices, material, static mode (a
  // static copy shares the static mesh of the source's key) and animators
  // (cloned). The caller then points the copy at its new owner.
  virtual void CopyFrom(const CPRenderObject& source);

  void SetMaterial(const CPSmartPtr<CPMaterial>& material) { m_material = material; }
  void SetOwner(CPRenderNode* owner) { m_owner = owner; }
  CPRenderNode* GetOwner() const { return m_owner; }
  // Bakes a placement into the local vertices: positions by the whole matrix,
  // normals by its upper 3x3 (not renormalised).
  void Transform(const PMatrix& matrix);
  // World-space vertices = local ones by the owner's world matrix (copied
  // when there is no owner); boxes of weight below 1 follow when the
  // boxes-follow flag is set. Nothing for a static object.
  void UpdateWorldVertices();

  // A world-space copy made anew from the local vertices, colours and texture
  // coordinates included, then moved as UpdateWorldVertices moves it. (That
  // one moves positions and normals only.)
  void RefreshWorldVertices();

  // The mesh data. Whoever refills them calls RefreshWorldVertices after.
  // Copies share them until one side asks for them here.
  std::vector<CPVertex>& GetLocalVertices() { return m_localVertices.Write(); }
  std::vector<uint16_t>& GetIndices() { return m_indices.Write(); }
  // The same for reading only, which keeps them shared.
  const std::vector<CPVertex>& ReadLocalVertices() const { return m_localVertices.Read(); }
  const std::vector<uint16_t>& ReadIndices() const { return m_indices.Read(); }
  // Lets go of them without first making a copy's own.
  void ReleaseMeshData() {
    m_localVertices.Release();
    m_indices.Release();
  }
  std::vector<CPVertex>& GetWorldVertices() { return m_worldVertices; }

  // Takes ownership; the animators run in the order they were added.
  void AddTexAnim(CPTexAnim* anim);
  const std::vector<std::unique_ptr<CPTexAnim>>& GetTexAnims() const { return m_texAnims; }

  std::vector<CPBoxRecord>& GetBoxes() { return m_boxes; }
  void SetBoxesFollow(bool follow) { m_boxesFollow = follow; }

  // The matrix a static mesh is drawn with (the owner's transform update
  // copies its world matrix here).
  const PMatrix& GetWorldMatrix() const { return m_worldMatrix; }
  void SetWorldMatrix(const PMatrix& matrix) { m_worldMatrix = matrix; }
  // Makes the object static and draws it from the shared mesh of the key
  // (made from this object's vertices by the first user of the key).
  void SetStaticMesh(const std::string& key);
  CPStaticMesh* GetStaticMesh() const { return m_staticMesh; }
  const std::string& GetStaticMeshKey() const { return m_staticMeshKey; }

 private:
  // A list that copies share until one of them writes to it: every copy of
  // a car or a prop would otherwise hold its model's vertices again.
  template <typename T>
  class SharedList {
   public:
    const std::vector<T>& Read() const { return m_list ? *m_list : Empty(); }
    void Release() { m_list.reset(); }
    std::vector<T>& Write() {
      if (!m_list) {
        m_list = std::make_shared<std::vector<T>>();
      } else if (m_list.use_count() > 1) {
        m_list = std::make_shared<std::vector<T>>(*m_list);
      }
      return *m_list;
    }

   private:
    static const std::vector<T>& Empty() {
      static const std::vector<T> empty;
      return empty;
    }
    std::shared_ptr<std::vector<T>> m_list;
  };

  CPRenderNode* m_owner;
  bool m_animated = false;
  std::vector<std::unique_ptr<CPTexAnim>> m_texAnims;
  SharedList<CPVertex> m_localVertices;
  SharedList<uint16_t> m_indices;
  std::vector<CPVertex> m_worldVertices;
  CPSmartPtr<CPMaterial> m_material;
  std::vector<CPBoxRecord> m_boxes;
  bool m_boxesFollow = false;
  bool m_static = false;
  PMatrix m_worldMatrix;
  std::string m_staticMeshKey;
  CPStaticMesh* m_staticMesh = nullptr;
};
