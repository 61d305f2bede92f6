// A scratch game directory for the interface tests: the renderer and the
// materials on the null device, a kernel, a script manager whose scripts
// only queue the commands they get ("watcher" in the group "interface",
// "screen_a" and "screen_b" the screens' listeners), the game data with a
// string table, and a font "small" whose glyphs are all 8 pixels wide.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/NullDevice.h"
#include "support/FontFiles.h"
#include "support/ScriptTestSupport.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"
#include "world/PGameData.h"

class UiStage {
 public:
  UiStage() {
    g_Settings = CPSettings();
    g_Settings.screenWidth = 640;
    g_Settings.screenHeight = 480;
    g_FrameCount = 0;
    SetGfxSystemFactory([] { return std::make_unique<CNullGfxSystem>(); });
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    EXPECT_TRUE(m_render->Start());

    // The interface effects and the screens' texture, so the materials are
    // what the layouts ask for.
    for (const char* effect : {"interface.fx", "interface2.fx"}) {
      TempDir::WriteFile(std::string("Data/Effects/") + effect,
                         "parameter texture tex0\ntechnique t\n  pass p0\n    lighting false\n");
    }
    PImageLevel texture;
    texture.width = 4;
    texture.height = 4;
    texture.pixels.assign(4 * 4 * 4, 0xFF);
    TempDir::WriteFile("Data/Textures/menu.tga", EncodeTga(texture, true, false));

    WriteList(
        "watcher t_system interface\n"
        "screen_a t_interface\n"
        "screen_b t_interface\n");
    for (const char* name : {"watcher", "screen_a", "screen_b"}) {
      WriteScript(name, "while true do Update() end\n");
    }
    m_scripts = std::make_unique<CPScriptManager>();
    EXPECT_TRUE(m_scripts->LoadList());
    for (const char* name : {"watcher", "screen_a", "screen_b"}) {
      CPSmartPtr<CPLuaScript> script = m_scripts->GetScript(name);
      EXPECT_TRUE(script && script->Start()) << name;
    }

    TempDir::WriteFile("Data/strings.txt", "title~Main menu\nstart~Start race\n");
    m_data = std::make_unique<CPGameData>();
    m_data->LoadStrings();

    TempDir::WriteFile("Data/Fonts/fonts.dat", "small\t0\t0\t0\n");
    TempDir::WriteFile("Data/Fonts/small.fnt", FontText(256, 256, 16, 16, AsciiGlyphs(8)));
    m_fonts = std::make_unique<SPFontManager>();
    m_fonts->LoadFonts();
    EXPECT_TRUE(m_fonts->GetFont("small"));
  }

  ~UiStage() {
    m_screens.clear();
    m_fonts.reset();
    m_scripts.reset();
    m_data.reset();
    m_render.reset();
    m_materials.reset();
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
  }
  UiStage(const UiStage&) = delete;
  UiStage& operator=(const UiStage&) = delete;

  // A screen built from a layout text, owned by the stage.
  CPInterface& MakeScreen(const std::string& name, const std::string& layout, int32_t layer = 0) {
    m_screens.push_back(std::make_unique<CPInterface>());
    m_screens.back()->LoadText(name, layer, layout.data(), layout.size(), name + ".int");
    return *m_screens.back();
  }
  void DeleteScreens() { m_screens.clear(); }

  // The commands a script received since the last call, as "command params".
  std::vector<std::string> Take(const std::string& script) {
    std::vector<std::string> commands;
    CPSmartPtr<CPLuaScript> held = m_scripts->GetScript(script);
    while (held && held->NextCommand()) {
      const CPScriptCommand* command = held->GetCurrentCommand();
      std::string params;
      for (size_t i = 0; i < command->params.size(); ++i) {
        params += (i ? "," : "") + command->params[i];
      }
      commands.push_back(command->command + (params.empty() ? "" : " " + params));
    }
    return commands;
  }
  // Forgets what every script received so far.
  void Clear() {
    for (const char* name : {"watcher", "screen_a", "screen_b"}) {
      Take(name);
    }
  }

  CPRender& Render() { return *m_render; }
  SPFontManager& Fonts() { return *m_fonts; }
  LogCapture& Log() { return m_log; }

 private:
  TempDir m_dir;
  LogCapture m_log;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPKernel m_kernel;
  std::unique_ptr<CPScriptManager> m_scripts;
  std::unique_ptr<CPGameData> m_data;
  std::unique_ptr<SPFontManager> m_fonts;
  std::vector<std::unique_ptr<CPInterface>> m_screens;
};
