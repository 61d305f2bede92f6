// The explosion ("s_explosion" and "s_explosion1" in "Data\weapons.dat"): a
// flash and a light that fade in 0.4 s, a stack of glow sprites that run
// through a texture atlas facing the viewer, three bursts of particles, a ring
// of secondary shots thrown upwards in random directions, and a blast that
// pushes and damages the bodies within 1.5 radii. Variant 0 ("s_explosion")
// also sets what it reaches on fire and tells the objects' scripts of the
// damage; variant 1 does neither.
//
// Parameters (from 0): glow texture, secondary shot names ("," between them),
// a text, secondary impulse factor, blast impulse factor, damage factor, atlas
// columns, atlas rows, atlas frames per second, radius, glow sprite count,
// sprite size step, sprite height step, light colour "r,g,b", first particle
// type and count, second particle type and count, third particle type, and the
// launch sound last. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "weapons/PShot.h"

class CPSprite;

class CPSExplosionShot : public CPShot {
 public:
  // The flash and the light last this long.
  static constexpr float kFlashSeconds = 0.4f;
  // The blast reaches this many radii.
  static constexpr float kBlastReach = 1.5f;

  CPSExplosionShot(const std::string& prototypeName, uint8_t variant);

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  // At the position: the bursts, the secondary shots and the blast at once;
  // the direction places the light (half a unit behind the centre).
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return m_secondaryNames; }

  uint8_t GetVariant() const { return m_variant; }
  float GetRadius() const { return m_radius; }
  int32_t GetFrameIndex() const { return m_frameIndex; }
  int32_t GetFrameCount() const { return int32_t(m_frames.size()); }
  const PLight& GetLight() const { return m_light; }
  const std::vector<CPSprite*>& GetGlowSprites() const { return m_glowSprites; }
  CPGameObject* GetFlash() const { return m_flash; }

 protected:
  // The object with its children and every field (the ground explosion's
  // clone builds on it).
  void CopyTo(CPSExplosionShot& clone) const;

 private:
  void BuildSprites(const std::string& glowTexture);
  void Burst() const;
  void LaunchSecondaryShots() const;
  void Blast();
  void TurnTowardsViewer();

  std::vector<std::string> m_secondaryNames;
  float m_secondaryImpulse = 0;
  float m_blastImpulse = 0;
  float m_damageFactor = 0;
  PColorValue m_baseColor;
  PLight m_light{};
  int32_t m_columns = 1;
  int32_t m_rows = 1;
  float m_framesPerSecond = 1;
  int32_t m_frameIndex = 0;
  float m_elapsed = 0;
  int32_t m_glowCount = 0;
  float m_sizeStep = 0;
  float m_heightStep = 0;
  std::string m_text;
  // Children of this object (owned through the child list).
  std::vector<CPSprite*> m_glowSprites;
  CPGameObject* m_flash = nullptr;
  // The flash's visual, found once rather than cast every update.
  CPSprite* m_flashSprite = nullptr;
  // Texture rectangles of the atlas: left, top, right, bottom; rows outer.
  std::vector<std::array<float, 4>> m_frames;
  float m_radius = 0;
  std::string m_thirdType;
  std::string m_secondType;
  int32_t m_secondCount = 0;
  std::string m_firstType;
  int32_t m_firstCount = 0;
  uint8_t m_variant = 0;
  // What the blast's query names, kept so that a pooled explosion's blast
  // allocates nothing; empty between launches.
  std::vector<CPGameObject*> m_blastObjects;
};
