#include "weapons/PShotLevel.h"

#include <algorithm>

namespace {

IPShotLevel* g_shotLevel = nullptr;

}  // namespace

IPShotLevel* GetShotLevel() {
  return g_shotLevel;
}

void SetShotLevel(IPShotLevel* level) {
  g_shotLevel = level;
}

std::vector<CPGameObject*> ObjectsInSphere(const IPShotLevel& level, const PVector3& centre,
                                           float radius) {
  std::vector<CPGameObject*> named;
  level.QueryObjectsInSphere(centre, radius, named);
  std::vector<CPGameObject*> objects;
  objects.reserve(named.size());
  for (CPGameObject* object : named) {
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) {
      objects.push_back(object);
    }
  }
  return objects;
}
