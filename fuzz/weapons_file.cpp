// "Data\weapons.dat" as the weapons system reads it, then every name that
// became a prototype launched three ways (along x, straight up and with no
// direction) and flown for a bounded number of frames through a level of one
// wall and the player's car, so that hits, impacts and fading all run. Every
// streak corner must stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzQuietLog.h"
#include "Render/PRenderObject.h"
#include "engine/PGlobalTimer.h"
#include "weapons/PShotLevel.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsFile.h"
#include "weapons/PWeaponsSystem.h"

namespace {

constexpr int kFrames = 120;
constexpr size_t kMaxLaunchedNames = 64;

class WallLevel : public IPShotLevel {
 public:
  WallLevel() : m_wall("wall"), m_car("car") {
    m_wall.AddCollisionBox(CPBoundingBox(PVector3(), PVector3(0.5f, 20, 20)));
    m_wall.SetPosition(PVector3(30, 0, 0));
    m_wall.UpdateTransform();
    m_car.AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
    m_car.SetPosition(PVector3(10, 0, 0));
    m_car.UpdateTransform();
  }
  bool TestShotRay(CPRay& ray, EShotRayTargets targets) override {
    if (targets == EShotRayTargets::kCars) {
      return m_car.RayTest(ray);
    }
    bool hit = m_wall.RayTest(ray);
    if (targets == EShotRayTargets::kSceneryAndPlayer) {
      hit = m_car.RayTest(ray) || hit;
    }
    return hit;
  }
  void QueryObjectsInSphere(const PVector3&, float, std::vector<CPGameObject*>&) const override {}
  // Homing shots chase the car wherever it stands.
  void CollectObjectsBetweenLines(const PVector3&, const PVector3&,
                                  std::vector<CPGameObject*>& out) const override {
    out.push_back(const_cast<CPGameObject*>(&m_car));
  }
  bool GetViewPosition(PVector3* eye) const override {
    *eye = PVector3(0, -20, 5);
    return true;
  }
  CPGameObject* GetShotPlayer() const override { return const_cast<CPGameObject*>(&m_car); }
  void AddPlayerArmour(float) override {}

 private:
  CPGameObject m_wall;
  CPGameObject m_car;
};

void CheckStreaks(const CPWeaponsSystem& weapons) {
  for (const auto& shot : weapons.GetLiveShots()) {
    const auto* tracer = dynamic_cast<const CPTrasserShot*>(shot.Get());
    CPRenderObject* streak = tracer ? tracer->GetStreak() : nullptr;
    if (!streak) {
      continue;
    }
    for (const CPVertex& v : streak->GetLocalVertices()) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) ||
          !std::isfinite(v.tu0)) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  WallLevel level;
  SetShotLevel(&level);
  {
    CPWeaponsSystem weapons;
    weapons.LoadPrototypes(data, size, "Data\\weapons.dat");
    std::vector<std::string> names;
    for (const CPWeaponsLine& line : ReadWeaponsLines(data, size, "fuzz")) {
      if (names.size() < kMaxLaunchedNames && weapons.FindPool(line.name)) {
        names.push_back(line.name);
      }
    }
    for (const std::string& name : names) {
      weapons.CreateShot(name, PVector3(0, 0, 0), PVector3(1, 0, 0), -1, {}, 0);
      weapons.CreateShot(name, PVector3(0, 0, 0), PVector3(0, 0, 1), 3, {}, 0);
      weapons.CreateShot(name, PVector3(10, 0, 0), PVector3(), -1, {}, 0);
    }
    g_FrameTime = 0.05f;
    for (int frame = 0; frame < kFrames && !weapons.GetLiveShots().empty(); ++frame) {
      weapons.Update();
      CheckStreaks(weapons);
    }
    weapons.ClearShots();
    FlushDeferredDeletes();
  }
  SetShotLevel(nullptr);
  return 0;
}
