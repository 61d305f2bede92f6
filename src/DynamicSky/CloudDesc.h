// One cloud: a set of textured quads (cloud particles) around a centre, lit by
// a vertical light profile and the sun, fading out from its core to its rim
// and in from its rim to its core. Loaded from a cloud description under
// "Data\Clouds\"; its layer moves it and calls Update every frame, which adds
// its shaded quads, in the sky's camera-centred space, to the sky's
// VolumeCloud. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math3D.h"

class VolumeCloud;
class SkyTextFile;

struct CloudParticle {
  PVector3 position;   // relative to the cloud's centre
  int32_t column = 0;  // atlas cell, 0..3
  int32_t row = 0;
  float angle = 0;  // turn of the quad in its own plane, radians
  PVector3 normal;
  float halfWidth = 0;
  float halfHeight = 0;
};

class CloudDesc {
 public:
  // Particles and fade limits per description file.
  static constexpr int kMaxParticles = 5000;

  CloudDesc() = default;
  virtual ~CloudDesc() = default;

  // Reads "Data\Clouds\<name>", scaled and turned about Z by `angle`
  // radians. A missing file leaves the cloud without particles (true); a
  // malformed one (a count beyond the file, a core index outside the core
  // points, a value that does not read, a fade time not above 0) is logged
  // and false.
  bool Load(const std::string& name, float scale, float angle);
  // The same from a file already read.
  bool Read(SkyTextFile& file, float scale, float angle);
  // Advances the fade by step x g_SkySpeed seconds, then shades.
  void Update(float step, VolumeCloud& cloud);
  // Adds one quad per particle that lies in front of the sky's eye (depth 1
  // or more in g_SkyView) to the volume cloud.
  void Shade(VolumeCloud& cloud);
  // The colour (ARGB) of a vertex at `position` with the unit normal.
  uint32_t ShadeVertex(const PVector3& position, const PVector3& normal) const;

  // Fade starts, as the layer sets them.
  void StartFadeOut(bool reset);
  void StartFadeIn(bool reset);
  void StopFading();

  const std::vector<CloudParticle>& GetParticles() const { return m_particles; }
  const PVector3& GetCentre() const { return m_centre; }
  void SetCentre(const PVector3& centre) { m_centre = centre; }
  const PVector3& GetBaseOffset() const { return m_baseOffset; }
  void SetBaseOffset(const PVector3& offset) { m_baseOffset = offset; }
  float GetRadius() const { return m_radius; }
  float GetHalfHeight() const { return m_halfHeight; }
  float GetCoreFade() const { return m_coreFade; }
  float GetEdgeAlpha() const { return m_edgeAlpha; }
  void SetFade(float coreFade, float edgeAlpha) {
    m_coreFade = coreFade;
    m_edgeAlpha = edgeAlpha;
  }
  bool IsFading() const { return m_fading; }
  bool IsFadingOut() const { return m_fadingOut; }
  bool IsFadingIn() const { return m_fadingIn; }
  bool IsInTransition() const { return m_inTransition; }
  void SetInTransition(bool on) { m_inTransition = on; }
  float GetBrightness() const { return m_brightness; }
  float GetOuterFadeTime() const { return m_outerFadeTime; }
  float GetInnerFadeTime() const { return m_innerFadeTime; }

 private:
  std::vector<CloudParticle> m_particles;
  float m_coreFade = 0;
  float m_edgeAlpha = 255;
  bool m_fadingOut = false;
  bool m_fadingIn = false;
  float m_innerFadeTime = 20;
  float m_outerFadeTime = 20;
  float m_brightness = 128;
  float m_topLevel = 128;
  float m_upperLevel = 128;
  float m_middleLevel = 128;
  float m_lowerLevel = 128;
  float m_bottomLevel = 128;
  float m_halfHeight = 0;
  float m_radius = 0;
  PVector3 m_centre;
  bool m_fading = false;
  float m_scale = 1;
  float m_angle = 0;
  PVector3 m_baseOffset;
  bool m_inTransition = false;
};
