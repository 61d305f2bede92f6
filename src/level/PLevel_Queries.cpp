// What projectiles, vehicles and scripts ask of the level: ray tests, sphere
// and half-plane queries, the next checkpoint and the camera. The static
// scenery answers through the level's tree, also when the renderer's
// quadtree ("quadlevels") draws it.
#include <algorithm>
#include <cmath>

#include "engine/script/PScriptManager.h"
#include "level/PCamera.h"
#include "level/PCheckpointPointer.h"
#include "level/PLevel.h"
#include "ui/PLensFlare.h"
#include "vehicles/PVehicle.h"
#include "world/PLevelBranch.h"
#include "world/PRay.h"

namespace {

// Props are only tested when the segment passes this close to the player.
constexpr float kNearMargin = 30;
constexpr const char* kLensFlareName = "lensflare2";
// The flare's order is 200 + layer: 198 puts it after the picture's post
// effects (195) and under every interface screen (the race's panel at 199,
// the menus at 200), so its rings never cross a menu.
constexpr int32_t kLensFlareLayer = -2;

bool NearPlayer(const CPRay& ray, const CPGameObject* player) {
  if (!player) {
    return false;
  }
  const float h = ray.length / 2;
  const PVector3 middle = ray.origin + ray.direction * h;
  const PVector3 d = player->GetPosition() - middle;
  const PVector3& dir = ray.direction;
  return std::fabs(d.x) <= h * std::fabs(dir.x) + kNearMargin &&
         std::fabs(d.y) <= h * std::fabs(dir.y) + kNearMargin &&
         std::fabs(dir.y * d.x - d.y * dir.x) <=
             (std::fabs(dir.x) + std::fabs(dir.y)) * kNearMargin;
}

}  // namespace

bool CPLevel::RayTest(CPRay& ray, PVector3* endPoint) {
  const bool hit = RayTestLevel(ray, false);
  if (endPoint) {
    *endPoint = ray.origin + ray.direction * ray.length;
  }
  return hit;
}

bool CPLevel::RayTestAll(CPRay& ray, PVector3* endPoint) {
  const bool hit = RayTestLevel(ray, true);
  if (endPoint) {
    *endPoint = ray.origin + ray.direction * ray.length;
  }
  return hit;
}

bool CPLevel::RayTestLevel(CPRay& ray, bool withPlayer) {
  // Such a ray hits nothing.
  if (!CPRaySlabs::Usable(ray)) {
    return false;
  }
  // Prepared once for the whole ray: what it turns away at the full length
  // it also turns away at any shorter one.
  const CPRaySlabs slabs(ray);
  bool hit = false;
  if (m_tree) {
    hit = m_tree->RayTest(ray, slabs);
  }
  if (NearPlayer(ray, m_player.Get())) {
    if (withPlayer && m_player->RayTest(ray, slabs)) {
      hit = true;
    }
    for (const auto& prop : m_activeObjects) {
      if (prop && prop->RayTest(ray, slabs)) {
        hit = true;
      }
    }
    for (const auto& extra : m_extraObjects) {
      if (extra && extra->RayTest(ray, slabs)) {
        hit = true;
      }
    }
  }
  return hit;
}

bool CPLevel::RayTestCars(CPRay& ray) {
  for (const auto& car : m_cars) {
    if (car && car->RayTest(ray)) {
      return true;
    }
  }
  return m_player && m_player->RayTest(ray);
}

void CPLevel::QueryObjectsInSphere(const PVector3& centre, float radius,
                                   std::vector<CPGameObject*>& out) const {
  if (m_tree) {
    m_tree->QueryBox(centre, radius, out);
  }
  CPGameObject* player = m_player.Get();
  if (player && player->GetQueryBox().IntersectsSphere(centre, radius)) {
    out.push_back(player);
  }
  if (player && std::fabs(player->GetPosition().x - centre.x) < radius + kNearMargin &&
      std::fabs(player->GetPosition().y - centre.y) < radius + kNearMargin) {
    for (const auto& prop : m_activeObjects) {
      if (prop && prop->GetQueryBox().IntersectsSphere(centre, radius)) {
        out.push_back(prop.Get());
      }
    }
  }
  for (const auto& extra : m_extraObjects) {
    if (extra && extra->GetQueryBox().IntersectsSphere(centre, radius)) {
      out.push_back(extra.Get());
    }
  }
}

void CPLevel::CollectObjectsBetweenLines(const PVector3& line1, const PVector3& line2,
                                         std::vector<CPGameObject*>& out) const {
  const auto collect = [&](CPGameObject* object) {
    if (!object || object == m_player.Get()) {
      return;
    }
    const PVector3& p = object->GetPosition();
    if (line1.x * p.x + line1.y * p.y + line1.z > 0 &&
        line2.x * p.x + line2.y * p.y + line2.z < 0) {
      out.push_back(object);
    }
  };
  // The extra objects alone are never filled, and homing shots would find
  // nothing: the cars and the props that answer to hits (those with a
  // script) are their targets too.
  for (const auto& car : m_cars) {
    collect(car.Get());
  }
  for (const auto& prop : m_activeObjects) {
    if (prop && prop->GetScript()) {
      collect(prop.Get());
    }
  }
  for (const auto& extra : m_extraObjects) {
    collect(extra.Get());
  }
}

void CPLevel::ShowCheckPoint() {
  if (m_currentCheckpoint >= m_checkpoints.size()) {
    m_shownCheckpoint = nullptr;
  } else {
    CPGameObject* marker = m_checkpoints[m_currentCheckpoint].marker.Get();
    m_shownCheckpoint = marker;
    if (marker) {
      marker->SetVisible(true);
    }
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToGroup("main", "say_show", "");
    }
  }
  if (m_checkpointPointer) {
    m_checkpointPointer->SetTarget(m_shownCheckpoint.Get());
  }
}

CPSmartPtr<CPCamera> CPLevel::GetCamera() const {
  return m_camera.get();
}

bool CPLevel::TestShotRay(CPRay& ray, EShotRayTargets targets) {
  switch (targets) {
    case EShotRayTargets::kScenery:
      return RayTest(ray);
    case EShotRayTargets::kSceneryAndPlayer:
      return RayTestAll(ray);
    case EShotRayTargets::kCars:
      return RayTestCars(ray);
  }
  return false;
}

bool CPLevel::GetViewPosition(PVector3* eye) const {
  const CPPerspectiveCamera* view = m_camera ? m_camera->GetViewCamera().Get() : nullptr;
  if (!view) {
    return false;
  }
  *eye = view->GetEye();
  return true;
}

void CPLevel::AddPlayerArmour(float amount) {
  if (auto* vehicle = dynamic_cast<CPVehicle*>(m_player.Get())) {
    vehicle->AddArmour(amount);
  }
}

void CPLevel::SetWeaponPos(const PVector3& aim, CPGameObject* target) {
  if (CPGameObject* player = m_player.Get()) {
    GetPlayerFactory().SetWeaponPos(*player, aim, target);
  }
}

void CPLevel::SetLensFlare(const PVector3& /*source*/) {
  ReleaseLensFlare();
  auto* flare = new CPLensFlare();
  m_lensFlare = flare;
  flare->Load(kLensFlareName, kLensFlareLayer);
}
