// A stand-in for the demo level until it exists: a lit ground of 200 x 200
// units and 36 demo models (crates, trees, lamp posts, cars) on a 6 x 6 grid,
// loaded from the game directory. To measure the level instead, load it here
// and submit its objects in SubmitStandInScene.
#pragma once

#include <memory>
#include <vector>

#include "Render/PLight.h"
#include "Render/PMaterial.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "world/PGameObject.h"
#include "world/PObjectLoader.h"

struct CPStandInScene {
  std::vector<CPSmartPtr<CPGameObject>> models;
  std::unique_ptr<CPGameObject> ground;
  std::unique_ptr<CPGameObject> sun;
};

// The render and the material manager must exist; the current directory is
// the game directory.
inline std::unique_ptr<CPStandInScene> MakeStandInScene(CPObjectLoader& loader,
                                                        CPMaterialManager& materials) {
  auto scene = std::make_unique<CPStandInScene>();
  const char* const names[] = {"crate.rdf", "tree.rdf", "lamppost.rdf", "car.rdf"};
  for (int i = 0; i < 36; ++i) {
    CPSmartPtr<CPGameObject> model = loader.Load(names[i % 4], 20);
    if (!model) {
      continue;
    }
    model->SetPosition(PVector3(float(i % 6) * 12 - 30, float(i / 6) * 12, 0));
    model->UpdateTransform();
    scene->models.push_back(model);
  }
  scene->ground = std::make_unique<CPGameObject>("ground");
  auto* mesh = new CPRenderObject(scene->ground.get());
  const float corners[4][2] = {{-100, -40}, {100, -40}, {100, 160}, {-100, 160}};
  for (const auto& c : corners) {
    CPVertex v;
    v.x = c[0];
    v.y = c[1];
    v.nz = 1;
    v.diffuse = 0xFFFFFFFF;
    v.tu0 = c[0] / 10;
    v.tv0 = c[1] / 10;
    mesh->GetLocalVertices().push_back(v);
  }
  mesh->GetIndices() = {0, 2, 1, 0, 3, 2};
  mesh->SetMaterial(materials.GetMaterial(20, "simple.fx", {"metal.tga"}));
  scene->ground->SetRenderObject(RENDERKIND_OBJECT, mesh);
  scene->ground->UpdateTransform();
  scene->sun = std::make_unique<CPGameObject>("sun");
  auto* light = new CPLight();
  light->GetRecord().type = LIGHT_DIRECTIONAL;
  light->GetRecord().direction = Vec3Normalize(PVector3(0.3f, 0.5f, -1));
  light->GetRecord().diffuse = {1, 1, 0.9f, 1};
  scene->sun->SetRenderObject(RENDERKIND_LIGHT, light);
  return scene;
}

inline void SubmitStandInScene(const CPStandInScene& scene, CPRenderBlock& block) {
  block.AddObject(scene.sun.get());
  block.AddObjectTree(scene.ground.get());
  for (const auto& model : scene.models) {
    block.AddObjectTree(model.Get());
  }
}

inline void DeleteStandInScene(std::unique_ptr<CPStandInScene> scene) {
  for (auto& model : scene->models) {
    delete model.Get();
  }
}
