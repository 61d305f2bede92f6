// The demo's message screen and its script "game_interface", on the data the
// build wrote: a race message shows in capitals, centred in the screen's line
// of the fixed-width font, for three seconds of game time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Render/PRenderBlock.h"
#include "ScriptApiFixture.h"
#include "support/BuildPaths.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"

TEST_F(ScriptApiTest, DemoMessageScreenShowsARaceMessageForThreeSeconds) {
  std::filesystem::copy(std::filesystem::path(BuiltGameDir()) / "Data", "Data",
                        std::filesystem::copy_options::recursive);
  g_Settings.screenWidth = 640;
  g_Settings.screenHeight = 480;
  SPFontManager fonts;
  fonts.LoadFonts();
  const SPFont* mono = fonts.GetFont("mono");
  ASSERT_TRUE(mono) << m_log.Text();
  ASSERT_TRUE(m_manager->LoadList()) << m_log.Text();
  CPSmartPtr<CPLuaScript> script = m_manager->GetScript("game_interface");
  ASSERT_TRUE(script && script->Start());

  ASSERT_TRUE(Exec("screen = CreateInterface('message', 0)\nSilentActivateInterface(screen)"));
  lua_State* L = m_script->GetState();
  lua_getglobal(L, "screen");
  CPInterface* screen = FindLiveObject<CPInterface>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ASSERT_TRUE(screen && screen->FindText("message")) << m_log.Text();

  // One frame of the script: true when it drew the screen.
  CPRenderBlock& block = *m_render->GetRenderBlock();
  const auto frame = [&](float seconds) {
    g_FrameTime = seconds;
    block.EndFrame();
    script->Update();
    return !block.GetFrameBatches().empty();
  };
  EXPECT_FALSE(frame(0.1f));  // the screen arrives; nothing to show yet
  script->PushCommand("show_message", "finish!");
  EXPECT_TRUE(frame(0.1f));

  // 24 characters to the line: (24 - 7) / 2 blanks before the text.
  const std::string shown = "        FINISH!";
  const CPInterfaceText* slot = screen->FindText("message");
  const std::vector<CPVertex>& vertices =
      dynamic_cast<CPRenderObject*>(slot->object->GetRenderObject())->GetLocalVertices();
  ASSERT_EQ(vertices.size(), shown.size() * 4);
  EXPECT_EQ(vertices[0].x, slot->x);
  for (size_t i = 0; i < shown.size(); ++i) {
    const SPGlyphRect& glyph = mono->GetGlyph(uint8_t(shown[i]));
    EXPECT_EQ(vertices[i * 4].tu0, glyph.left) << i;
    EXPECT_EQ(vertices[i * 4].tv0, glyph.top) << i;
  }

  EXPECT_TRUE(frame(1.0f));
  EXPECT_TRUE(frame(1.0f));
  EXPECT_TRUE(frame(1.0f));  // the frame in which the three seconds run out
  EXPECT_FALSE(frame(0.1f));
  EXPECT_FALSE(script->IsKilled()) << m_log.Text();
}
