/*
 * Keeps the one registered sun light target in a file-local pointer; a release clears it only when
 * the releasing target still holds it.
 */
#include "DynamicSky/SunLightTarget.h"

namespace {

CPSunLightTarget* g_target = nullptr;

}  // namespace

void SetSunLightTarget(CPSunLightTarget* target) {
  g_target = target;
}

void ReleaseSunLightTarget(const CPSunLightTarget* target) {
  if (g_target == target) {
    g_target = nullptr;
  }
}

CPSunLightTarget* GetSunLightTarget() {
  return g_target;
}
