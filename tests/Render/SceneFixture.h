// A renderer started on the null device with a material manager, effect files
// of its own and helpers that make meshes, for the tests of the render block
// and the frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "platform/gfx/NullDevice.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestCamera.h"
#include "world/PGameObject.h"

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameCount = 0;
    g_FrameTime = 0;
    g_MainCamera = nullptr;
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    // Each effect's technique is named after the file, so a draw tells which
    // effect made it.
    for (const char* name : {"simple", "red", "green", "blue", "shad2"}) {
      TempDir::WriteFile(std::string("data/effects/") + name + ".fx",
                         std::string("parameter texture tex0\ntechnique ") + name + "\n  pass p\n");
    }
    TempDir::WriteFile("data/effects/twopass.fx", "technique twopass\n  pass a\n  pass b\n");
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start());
    // The loading screen leaves its own states; a scene starts from the
    // defaults, as a level load sets them.
    m_render->SetDefaultStates();
    Device()->ClearRecord();
  }

  void TearDown() override {
    // The renderer first: its block may still hold this frame's submissions.
    m_render.reset();
    // A parent deletes its children: only the roots are deleted here.
    ReleaseAdopted(m_objects);
    ReleaseAdopted(m_kept);
    m_objects.clear();
    m_kept.clear();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
    g_MainCamera = nullptr;
    g_FrameCount = 0;
  }

  template <class T>
  static void ReleaseAdopted(std::vector<std::unique_ptr<T>>& objects) {
    for (auto& object : objects) {
      auto* node = dynamic_cast<CPGameObject*>(object.get());
      if (node && node->GetParent()) {
        (void)object.release();
      }
    }
  }

  CNullDevice* Device() const { return m_system->lastDevice; }
  CPRenderBlock& Block() const { return *m_render->GetRenderBlock(); }

  CPSmartPtr<CPMaterial> Material(int order, const std::string& effect,
                                  const std::vector<std::string>& textures = {}) {
    return m_materials->GetMaterial(order, effect, textures);
  }

  // A game object with a mesh of `quads` unit squares in the z = 0 plane
  // (4 vertices and 6 indices each), white, facing -z.
  CPGameObject* Mesh(const std::string& name, const CPSmartPtr<CPMaterial>& material,
                     int quads = 1) {
    auto object = std::make_unique<CPGameObject>(name);
    auto* mesh = new CPRenderObject(object.get());
    for (int q = 0; q < quads; ++q) {
      const float x = float(q);
      const float corners[4][2] = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
      for (const auto& c : corners) {
        CPVertex v;
        v.x = c[0];
        v.y = c[1];
        v.nz = -1;
        v.diffuse = 0xFFFFFFFF;
        mesh->GetLocalVertices().push_back(v);
      }
      const uint16_t base = uint16_t(4 * q);
      for (uint16_t i : {0, 3, 2, 0, 2, 1}) {
        mesh->GetIndices().push_back(uint16_t(base + i));
      }
    }
    mesh->SetMaterial(material);
    object->SetRenderObject(RENDERKIND_OBJECT, mesh);
    object->UpdateTransform();
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
  }

  // Deletes an object Mesh made, as its owner would.
  void DeleteMesh(CPGameObject* object) {
    std::erase_if(m_objects, [object](const auto& owned) { return owned.get() == object; });
  }

  // An object that lives until the renderer is gone.
  template <class T, class... Args>
  T* Keep(Args&&... args) {
    m_kept.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T*>(m_kept.back().get());
  }

  // The draws of triangle lists made from buffers (the batches).
  std::vector<PNullDraw> BatchDraws() const {
    std::vector<PNullDraw> draws;
    for (const PNullDraw& draw : Device()->Draws()) {
      if (draw.call == "DrawIndexedPrimitive") {
        draws.push_back(draw);
      }
    }
    return draws;
  }

  TempDir m_dir;
  LogCapture m_log;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
  std::vector<std::unique_ptr<CPObject>> m_kept;
};
