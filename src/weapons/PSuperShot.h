// The super weapon's flash ("super" in "Data\weapons.dat"): a quad over the
// whole screen (material order 197, effect "super.fx") that brightens from
// black to white within 0.2 s, holds until 1 s, and darkens back to black
// within the next second. Its launch plays the flash sound from the sound
// table and tells the main scripts ("say_super"). It ends at the update that
// finishes the darkening.
//
// Parameters (from 0): the flash sound's name in the sound table, and the
// launch sound last. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "weapons/PShot.h"

class CPRenderObject;

class CPSuperShot : public CPShot {
 public:
  enum EState { kRising = 0, kHolding = 1, kFalling = 2, kDone = 3 };

  static constexpr int32_t kOrder = 197;

  explicit CPSuperShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

  EState GetState() const { return m_state; }
  float GetBrightness() const { return m_brightness; }
  float GetTime() const { return m_time; }
  const std::string& GetFlashSoundName() const { return m_flashSound; }
  CPRenderObject* GetQuad() const;

 private:
  void MakeQuad();
  // Every corner opaque, grey at the brightness.
  void Colour();

  float m_time = 0;
  EState m_state = kRising;
  float m_brightness = 0;
  std::string m_flashSound;
};
