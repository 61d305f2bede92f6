// A script world for the script function tests: a renderer on the null
// device, a material manager, an object loader, the script object store, a
// kernel and a script manager with every function table installed. Scripts
// run as chunks of their own; their globals are read back as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "platform/gfx/NullDevice.h"
#include "scriptapi/ScriptFunctionTables.h"
#include "scriptapi/ScriptObjectStore.h"
#include "support/ScriptTestSupport.h"
#include "world/PObjectLoader.h"

class ScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameCount = 0;
    g_FrameTime = 0;
    g_TimeScale = 1.0f;
    SetGfxSystemFactory([] { return std::make_unique<CNullGfxSystem>(); });
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start());
    m_loader = std::make_unique<CPObjectLoader>();
    m_store = std::make_unique<CScriptObjectStore>();
    m_kernel = std::make_unique<CPKernel>();
    m_manager = std::make_unique<CPScriptManager>();
    InstallScriptFunctionTables(*m_manager);
  }

  void TearDown() override {
    m_script.reset();
    m_manager.reset();
    m_store.reset();
    m_kernel.reset();
    m_loader.reset();
    m_render.reset();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
    g_TimeScale = 1.0f;
    g_FrameTime = 0;
  }

  // A new script state (with every table) holding the code, not yet run.
  CPLuaScript& Load(const std::string& code) {
    m_script = std::make_unique<CPLuaScript>();
    m_script->LoadText("probe", code.data(), code.size());
    m_script->Start();
    return *m_script;
  }
  // Runs the script loaded last up to its end or its first "Update".
  void Run() { m_script->Update(); }
  // Loads and runs code; false when the script ended with an error.
  bool Exec(const std::string& code) {
    Load(code);
    Run();
    return !m_script->IsKilled();
  }
  std::string Get(const char* name) const { return Global(*m_script, name); }

  TempDir m_dir;
  LogCapture m_log;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  std::unique_ptr<CPObjectLoader> m_loader;
  std::unique_ptr<CScriptObjectStore> m_store;
  std::unique_ptr<CPKernel> m_kernel;
  std::unique_ptr<CPScriptManager> m_manager;
  std::unique_ptr<CPLuaScript> m_script;
};

// The handle of an object that is gone.
inline const void* StaleHandle() {
  auto* object = new CPGameObject("gone");
  const void* handle = GetObjectHandle(object);
  delete object;
  return handle;
}
