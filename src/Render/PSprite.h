// A camera-facing quad at its owner's position: a sprite turns with the main
// camera (g_MainCamera), may be rotated about the view axis and may face one
// direction only, fading out as the camera moves round beyond a fade angle.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRenderable.h"
#include "Render/PTexAnim.h"
#include "platform/Math3D.h"

class CPRenderNode;

class CPSprite : public CPRenderable {
 public:
  // halfSize: half the side of the quad, in world units.
  explicit CPSprite(float halfSize);
  ~CPSprite() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPSprite"; }

  bool IsStatic() const override { return false; }
  void SetStatic(bool) override {}
  // 4 and 6 while UpdateFade finds the sprite visible, else 0.
  int GetVertexCount() override;
  int GetIndexCount() override;
  // The four corners facing the main camera (no camera: facing down the z
  // axis) and the indices base + (0, 2, 1, 0, 3, 2); nothing when not visible.
  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) override;
  void FillIndices(uint16_t*, int, uint16_t*, uint16_t*) override {}
  const CPSmartPtr<CPMaterial>& GetMaterial() const override { return m_material; }

  // Not owned; the sprite sits at the owner's world position.
  void SetOwner(CPRenderNode* owner) { m_owner = owner; }
  void SetMaterial(const CPSmartPtr<CPMaterial>& material) { m_material = material; }
  // The direction the sprite faces, in the space of its owner's root object,
  // and the angle (radians) beyond which it is hidden; 0 shows it from
  // everywhere.
  void SetFacing(const PVector3& direction, float fadeAngle);
  float GetHalfSize() const { return m_halfSize; }
  // Radians about the view axis.
  void SetRotation(float rotation) { m_rotation = rotation; }
  // ARGB; opaque white by default.
  void SetColor(uint32_t color) { m_color = color; }
  uint32_t GetColor() const { return m_color; }
  void SetTextureRect(float uMin, float vMin, float uMax, float vMax);
  // Takes ownership; the animators run in the order they were added.
  void AddTexAnim(CPTexAnim* anim);
  const std::vector<std::unique_ptr<CPTexAnim>>& GetTexAnims() const { return m_texAnims; }
  // Takes the source's size, material, rotation, colour, texture rectangle,
  // facing and animators (cloned); the owner stays.
  void CopyFrom(const CPSprite& source);

  // Whether the sprite shows from where the main camera is. With a fade angle
  // it compares the horizontal direction to the camera with the facing
  // direction turned by the root object's orientation: beyond the angle it is
  // hidden, within it the colour becomes a grey that falls to 30% at the
  // angle (alpha included).
  bool UpdateFade();

 private:
  bool m_animated = false;
  std::vector<std::unique_ptr<CPTexAnim>> m_texAnims;
  CPRenderNode* m_owner = nullptr;
  CPSmartPtr<CPMaterial> m_material;
  float m_halfSize;
  float m_rotation = 0;
  uint32_t m_color = 0xFFFFFFFF;
  float m_uMin = 0, m_vMin = 0, m_uMax = 1, m_vMax = 1;
  PVector3 m_facing;
  float m_fadeAngle = 0;
};
