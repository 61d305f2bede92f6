// A white directional light on a scene object of its own, as a level's sun.
#pragma once

#include <memory>

#include "Render/PLight.h"
#include "world/PGameObject.h"

// `direction` is where the light goes (normalized by the caller).
inline std::unique_ptr<CPGameObject> MakeSun(const PVector3& direction) {
  auto sun = std::make_unique<CPGameObject>("sun");
  auto* light = new CPLight();
  light->GetRecord().type = LIGHT_DIRECTIONAL;
  light->GetRecord().direction = direction;
  light->GetRecord().diffuse = {1, 1, 1, 1};
  sun->SetRenderObject(RENDERKIND_LIGHT, light);
  return sun;
}
