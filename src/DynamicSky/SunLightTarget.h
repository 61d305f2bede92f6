// Where the sky's sun light goes. While a level is loaded it keeps the sun
// light and hands it to the renderer itself (the level lives above the sky, so
// it registers here); without one the sky submits its own copy, g_SunLight.
// Main thread only.
#pragma once

#include "platform/gfx/GfxTypes.h"

class CPSunLightTarget {
 public:
  // The light whose direction and colours the sky rewrites every frame.
  virtual PLight& GetSunLight() = 0;
  // Appends that light to the renderer's light list of this frame.
  virtual void SubmitSunLight() = 0;

 protected:
  ~CPSunLightTarget() = default;
};

// The target takes the sun from the next sky frame on; null returns the sun
// to the sky.
void SetSunLightTarget(CPSunLightTarget* target);
// Returns the sun to the sky when `target` is the current target.
void ReleaseSunLightTarget(const CPSunLightTarget* target);
CPSunLightTarget* GetSunLightTarget();
