// One textured quad on the sky sphere (the sun, the moon, a star field): it
// orbits about an axis of its own at a fixed distance from the sphere's
// centre and is turned to face the centre, upright. The sky loader names,
// fills and builds it; each frame the sky writes the keyframe angle and scale
// and draws it. Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "DynamicSky/VertexObject.h"

class SkyLayer : public VertexObject {
 public:
  SkyLayer() = default;
  ~SkyLayer() override = default;

  // The two effect files the layer switches between (index 0 and 1).
  void SetEffectNames(const std::string& name0, const std::string& name1);
  void AddTexture(const std::string& name);
  // The quad of half size h in the X-Z plane facing +Y, its current texture
  // and effect 1. The layer needs at least one texture name.
  void BuildQuad(float halfSize);
  // Loads effect `index` (0 or 1; other indices change nothing).
  void SelectEffect(int index);
  // Steps to the next texture name, wrapping, and loads it.
  void NextTexture();
  // Alpha (0..255) of the quad's four drawn vertices.
  void SetAlpha(int alpha);
  // Places the quad for this frame (orbit, facing, upright, keyframe scale)
  // and draws it.
  void Draw(float frameTime);

  void SetAxis(const PVector3& axis) { m_axis = axis; }
  void SetBaseOrientation(const PMatrix& m) { m_baseOrientation = m; }
  void SetDistance(float distance) { m_distance = distance; }
  void SetAngle(float angle) { m_angle = angle; }
  void SetKeyframeAngle(float angle) { m_keyframeAngle = angle; }
  void SetKeyframeScale(float scale) { m_keyframeScale = scale; }

  const PVector3& GetAxis() const { return m_axis; }
  // Centre of the quad at its last draw; zero before.
  const PVector3& GetPosition() const { return m_position; }
  int GetEffectIndex() const { return m_effectIndex; }
  int GetTextureIndex() const { return m_textureIndex; }
  const std::vector<std::string>& GetTextureNames() const { return m_textureNames; }

 private:
  PVector3 m_axis;
  PVector3 m_position;
  float m_distance = 0;
  std::array<std::string, 2> m_effectNames;
  int m_effectIndex = 0;
  float m_angle = 0;
  float m_keyframeAngle = 0;
  float m_keyframeScale = 0;
  std::vector<std::string> m_textureNames;
  int m_textureIndex = 0;
  PMatrix m_baseOrientation;
};

// The rotation about `axis` by `angle` radians; identity about a zero axis.
PMatrix SkyRotation(const PVector3& axis, float angle);
// acos with its argument brought into [-1, 1].
float ClampedAcos(float x);
