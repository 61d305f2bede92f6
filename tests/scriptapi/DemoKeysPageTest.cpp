// The demo's key bindings page (the screen "options", its script "keys") on
// the data the build wrote, driven through the input task on a fake
// keyboard as a player drives it: Return on the focused key's button, then
// the new key, rebinds the action, and the new key drives it at once, with
// no restart; Escape leaves the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Input/NInput.h"
#include "ScriptApiFixture.h"
#include "support/BuildPaths.h"
#include "support/FakeInputDevice.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"

TEST_F(ScriptApiTest, DemoKeysPageRebindsAKeyThatDrivesAtOnceAndEscapeLeavesIt) {
  const std::filesystem::path game = BuiltGameDir();
  std::filesystem::copy(game / "Data", "Data", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(game / "Actions.cfg", "Actions.cfg");
  // The page's script, and a script of the group the keys' actions go to.
  WriteList("keys t_interface interface action_listener\nlistener t_system action_listener\n");
  WriteScript("listener", "while true do Update() end\n");
  g_Settings.screenWidth = 640;
  g_Settings.screenHeight = 480;
  SPFontManager fonts;
  fonts.LoadFonts();
  auto device = std::make_unique<FakeInputDevice>();
  FakeInputDevice& keyboard = *device;
  CNInput input(std::move(device));
  ASSERT_TRUE(input.Start()) << m_log.Text();
  ASSERT_TRUE(m_manager->LoadList()) << m_log.Text();
  CPSmartPtr<CPLuaScript> keys = m_manager->GetScript("keys");
  CPSmartPtr<CPLuaScript> listener = m_manager->GetScript("listener");
  ASSERT_TRUE(keys && keys->Start() && listener && listener->Start());

  ASSERT_TRUE(Exec("screen = CreateInterface('options', 0)\nActivateInterface(screen)"));
  lua_State* L = m_script->GetState();
  lua_getglobal(L, "screen");
  CPInterface* screen = FindLiveObject<CPInterface>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  ASSERT_TRUE(screen);
  // A frame: the input task reads the keyboard, then the page's script runs.
  const auto frame = [&](const std::function<void()>& change) {
    change();
    input.Update();
    keys->Update();
    ASSERT_FALSE(keys->IsKilled()) << m_log.Text();
  };
  const auto tap = [&](uint8_t key) {
    frame([&] { keyboard.Press(key); });
    frame([&] { keyboard.Release(key); });
  };
  frame([] {});  // the page comes up with the focus on its first key, Accelerate's
  tap(DIK_RETURN);
  tap(DIK_W);
  EXPECT_NE(TempDir::ReadFile("Actions.cfg").find("accelerate;Accelerate;W;false\r\n"),
            std::string::npos)
      << TempDir::ReadFile("Actions.cfg");
  TakeCommandTexts(*listener);

  frame([&] { keyboard.Press(DIK_W); });
  EXPECT_EQ(TakeCommandTexts(*listener), std::vector<std::string>{"key_action(accelerate,1)"});
  frame([&] { keyboard.Release(DIK_W); });

  EXPECT_TRUE(screen->IsScreenActive());
  tap(DIK_ESCAPE);
  EXPECT_FALSE(screen->IsScreenActive());
}
