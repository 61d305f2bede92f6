/*
 * Keeps the installed level in a file-scope pointer and trims query results to distinct objects
 * ordered by serial.
 */
#include "weapons/PShotLevel.h"

#include <algorithm>

#include "world/PGameObject.h"

namespace {

IPShotLevel* g_shotLevel = nullptr;

}  // namespace

IPShotLevel* GetShotLevel() {
  return g_shotLevel;
}

void SetShotLevel(IPShotLevel* level) {
  g_shotLevel = level;
}

void KeepOnceBySerial(std::vector<CPGameObject*>& objects) {
  // Nulls go before sorting, since the comparator dereferences both sides.
  std::erase(objects, nullptr);
  const auto bySerial = [](const CPGameObject* a, const CPGameObject* b) {
    return a->GetSerial() < b->GetSerial();
  };
  std::sort(objects.begin(), objects.end(), bySerial);
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
}
