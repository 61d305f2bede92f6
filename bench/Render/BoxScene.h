// The scene of the render benchmarks: 2000 boxes of 24 vertices and 36
// indices in 50 materials (10 effects x 5 texture sets), laid out on a grid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRenderObject.h"
#include "support/TempDir.h"
#include "world/PGameObject.h"

constexpr int kBoxes = 2000;
constexpr int kBoxEffects = 10;
constexpr int kBoxTextureSets = 5;

// A unit box: 6 faces of 4 vertices.
inline void AddBox(CPRenderObject& mesh) {
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& f : n) {
    const PVector3 normal(f[0], f[1], f[2]);
    const PVector3 u(f[1], f[2], f[0]);
    const PVector3 v = Vec3Cross(normal, u);
    const uint16_t base = uint16_t(mesh.GetLocalVertices().size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      const PVector3 p = (normal + u * c[0] + v * c[1]) * 0.5f;
      CPVertex vertex;
      vertex.x = p.x;
      vertex.y = p.y;
      vertex.z = p.z;
      vertex.nx = normal.x;
      vertex.ny = normal.y;
      vertex.nz = normal.z;
      vertex.diffuse = 0xFFFFFFFF;
      vertex.tu0 = (c[0] + 1) / 2;
      vertex.tv0 = (c[1] + 1) / 2;
      mesh.GetLocalVertices().push_back(vertex);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
      mesh.GetIndices().push_back(uint16_t(base + i));
    }
  }
}

// Writes the effects into the current directory (a TempDir).
inline void WriteBoxEffects() {
  for (int e = 0; e < kBoxEffects; ++e) {
    TempDir::WriteFile("data/effects/fx" + std::to_string(e) + ".fx",
                       "parameter texture tex0\ntechnique t\n  pass p\n");
  }
}

// The boxes, placed and transformed; the render and materials must exist.
inline std::vector<std::unique_ptr<CPGameObject>> MakeBoxes(CPMaterialManager& materials) {
  std::vector<std::unique_ptr<CPGameObject>> objects;
  for (int i = 0; i < kBoxes; ++i) {
    const int material = i % (kBoxEffects * kBoxTextureSets);
    auto object = std::make_unique<CPGameObject>("box");
    auto* mesh = new CPRenderObject(object.get());
    AddBox(*mesh);
    mesh->SetMaterial(materials.GetMaterial(
        20 + material % 3, "fx" + std::to_string(material % kBoxEffects) + ".fx",
        {"t" + std::to_string(material / kBoxEffects) + ".tga"}));
    object->SetRenderObject(RENDERKIND_OBJECT, mesh);
    object->SetPosition(PVector3(float(i % 50), float(i / 50), 0));
    object->UpdateTransform();
    objects.push_back(std::move(object));
  }
  return objects;
}
