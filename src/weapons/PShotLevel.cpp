#include "weapons/PShotLevel.h"

namespace {

IPShotLevel* g_shotLevel = nullptr;

}  // namespace

IPShotLevel* GetShotLevel() {
  return g_shotLevel;
}

void SetShotLevel(IPShotLevel* level) {
  g_shotLevel = level;
}
