// The interface script functions run from scripts against a real screen,
// and every one of them called with hostile arguments.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Render/PRenderBlock.h"
#include "ScriptApiFixture.h"
#include "engine/script/ScriptCallRecord.h"
#include "scriptapi/InterfaceScriptFunctions.h"
#include "scriptapi/ObjectScriptFunctions.h"
#include "support/FontFiles.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"
#include "world/PGameData.h"

namespace {

// The layout of the "menu" screen at width 640: a listener, the texture and its size, then the
// elements. These are a window "ok", a button "play" with its over and down images, a window
// "cursor", a text slot "title" in font "small", and an edit box "name" holding "abc" with a limit
// of 5.
const char* const kLayout =
    "listener\n"
    "menu.tga, 256, 256\n"
    "on, 0, 0, 1, 1, 1, 1\n"
    "window\n"
    "ok 10,20,100,50,0,0,100,50\n"
    "button\n"
    "play 100,100,100,20,0,64,100,20\n"
    "play_over 0,0,100,20,0,96,100,20\n"
    "play_down 0,0,100,20,0,128,100,20\n"
    "window\n"
    "cursor 0,0,16,16,240,0,16,16\n"
    "text\n"
    "title small,10,10,title\n"
    "textedit\n"
    "name 10,200,small,5,abc\n";

class InterfaceFunctions : public ScriptApiTest {
 protected:
  // The layout file's name carries the width 640. The fonts "small" and "big" and the strings
  // "title" and "greeting" are all written and loaded before the script makes the screen.
  void SetUp() override {
    ScriptApiTest::SetUp();
    TempDir::WriteFile("Data/Interface/menu640.int", kLayout);
    TempDir::WriteFile("Data/Fonts/fonts.dat", "small\t0\t0\t0\nbig\t0\t0\t0\n");
    TempDir::WriteFile("Data/Fonts/small.fnt", FontText(256, 256, 16, 16, AsciiGlyphs(8)));
    TempDir::WriteFile("Data/Fonts/big.fnt", FontText(512, 512, 32, 32, AsciiGlyphs(16)));
    TempDir::WriteFile("Data/strings.txt", "title~Menu\ngreeting~Hello\n");
    m_data = std::make_unique<CPGameData>();
    m_data->LoadStrings();
    m_fonts = std::make_unique<SPFontManager>();
    m_fonts->LoadFonts();
    ASSERT_TRUE(Exec("menu = CreateInterface('menu', 3)"));
    // The screen's handle is kept, so each later script run can be given the same screen.
    m_menu = HandleValue("menu");
  }
  void TearDown() override {
    m_fonts.reset();
    ScriptApiTest::TearDown();
    m_data.reset();
  }

  // Runs code in which `menu` is the screen "CreateInterface" made.
  bool WithMenu(const std::string& code) {
    // The global is set after Load and before Run, so the loaded code sees `menu`. A script that
    // raises an error is killed, and then false is returned.
    Load(code);
    SetGlobalHandleValue(*m_script, "menu", m_menu);
    Run();
    return !m_script->IsKilled();
  }
  // Returns null once the screen has been deleted.
  CPInterface* Menu() { return FindLiveObject<CPInterface>(m_menu); }
  // Returns the global's userdata pointer, or null when the global holds no userdata. Popping the
  // value leaves the Lua stack as it was.
  const void* HandleValue(const char* name) {
    lua_State* L = m_script->GetState();
    lua_getglobal(L, name);
    const void* handle = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return handle;
  }
  // The vertices of a text slot's mesh.
  std::vector<CPVertex> SlotVertices(const char* slot) {
    // Each glyph takes 4 vertices, so 'AB' gives 8 and 'ABC' gives 12.
    return dynamic_cast<CPRenderObject*>(Menu()->FindText(slot)->object->GetRenderObject())
        ->GetLocalVertices();
  }

  std::unique_ptr<CPGameData> m_data;
  std::unique_ptr<SPFontManager> m_fonts;
  const void* m_menu = nullptr;
};

}  // namespace

TEST_F(InterfaceFunctions, CreateInterfaceReadsTheLayoutOfTheScreenWidth) {
  ASSERT_TRUE(
      WithMenu("empty = CreateInterface('nonesuch', 0)\n"
               "kind = type(empty)\n"
               "none = CreateInterface({}, 0)\n"
               "noneIsNull = none == GetParentObject(nil)\n"
               "width = GetCurrentResolution()"));
  CPInterface* menu = Menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->GetName(), "menu");
  EXPECT_EQ(menu->GetElements().size(), 2u);
  EXPECT_EQ(menu->GetMesh()->GetMaterial()->GetOrder(), 203);
  // A missing layout still gives a screen, an empty one.
  EXPECT_EQ(Get("kind"), "userdata");
  CPInterface* empty = FindLiveObject<CPInterface>(HandleValue("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->GetElements().empty());
  // The null handle that GetParentObject(nil) returns is what CreateInterface gives for a name
  // that is not text.
  EXPECT_EQ(Get("noneIsNull"), "true");
  EXPECT_EQ(Get("width"), "640");
  EXPECT_TRUE(m_log.Contains("Data\\Interface\\nonesuch640.int cannot be read"));
  // The store owns the screens.
  EXPECT_EQ(m_store->GetObjectCount(), 2u);
  m_store.reset();
  EXPECT_FALSE(IsLiveObject(m_menu));
}

TEST_F(InterfaceFunctions, ActivationAndDrawing) {
  ASSERT_TRUE(WithMenu("SilentActivateInterface(menu)"));
  EXPECT_TRUE(Menu()->IsScreenActive());
  ASSERT_TRUE(WithMenu("DeactivateInterface(menu)"));
  EXPECT_FALSE(Menu()->IsScreenActive());
  ASSERT_TRUE(WithMenu("ActivateInterface(menu)"));
  EXPECT_TRUE(Menu()->IsScreenActive());
  ASSERT_TRUE(WithMenu("ActivateObject(menu, 450)\nDeactivateObject(menu)"));
  EXPECT_FALSE(Menu()->IsScreenActive());

  // "DeactivateInterface" is the engine's "DeactivateObject" itself.
  lua_State* L = m_script->GetState();
  lua_getglobal(L, "DeactivateInterface");
  lua_getglobal(L, "DeactivateObject");
  // Both globals resolve to the same registered function.
  EXPECT_EQ(RegisteredScriptFunction(L, -1), RegisteredScriptFunction(L, -2));
  lua_pop(L, 2);

  m_render->SetLightCount(0);
  ASSERT_TRUE(WithMenu("UpdateInterface(menu)\nUpdateInterface(nil)"));
  // UpdateInterface on the screen sets the light count to 1, and calling it with nil raises no
  // error.
  EXPECT_EQ(m_render->GetLightCount(), 1);
  EXPECT_GE(m_render->GetRenderBlock()->GetBatchCount(), 2u);
  m_render->SetLightCount(0);

  // Changes show at the next rebuild.
  ASSERT_TRUE(WithMenu("SetWindowVisible(menu, 'ok', false)"));
  // The element is hidden at once, but the mesh keeps both quads (8 vertices) until the buffers
  // are rebuilt, which leaves 4.
  EXPECT_EQ(Menu()->GetMesh()->GetLocalVertices().size(), 8u);
  EXPECT_FALSE(Menu()->FindElement("ok")->IsVisible());
  ASSERT_TRUE(WithMenu("SetWindowVisible(menu, 'ok', false)\nUpdateInterfaceBuffers(menu)"));
  EXPECT_EQ(Menu()->GetMesh()->GetLocalVertices().size(), 4u);
}

TEST_F(InterfaceFunctions, WindowPositionsAndSizes) {
  ASSERT_TRUE(
      WithMenu("SetWindowPosition(menu, 'ok', 10, 20)\n"
               "x1, y1 = GetWindowPosition(menu, 'ok')\n"
               "SetWindowPositionShop(menu, 'play', 10, 20)\n"
               "x2, y2 = GetWindowPosition(menu, 'play')\n"
               "x3, y3 = GetWindowPosition(menu, 'nonesuch')\n"
               "x4, y4 = GetWindowPosition(nil, 'ok')\n"
               "SetWindowSize(menu, 'ok', 7, 8)\n"
               "SetWindowPosition(menu, 'nonesuch', 1, 1)\n"
               "SetWindowPositionShop(nil, 'ok', 1, 1)"));
  EXPECT_EQ(Get("x1") + "," + Get("y1"), "10,20");
  // The shop variant places 'play' half a unit less on each axis: 10, 20 becomes 9.5, 19.5.
  EXPECT_EQ(Get("x2") + "," + Get("y2"), "9.5,19.5");
  // An unknown window and a nil screen both read as 0, 0.
  EXPECT_EQ(Get("x3") + "," + Get("y3"), "0,0");
  EXPECT_EQ(Get("x4") + "," + Get("y4"), "0,0");
  const std::array<CPVertex, 4>& quad = Menu()->FindElement("ok")->GetVertices();
  EXPECT_EQ(quad[2].x, 7);
  EXPECT_EQ(quad[2].y, 8);
}

TEST_F(InterfaceFunctions, TextsIntoSlots) {
  ASSERT_TRUE(WithMenu("SetFont(menu, 'title', 'big', 'AB')"));
  std::vector<CPVertex> v = SlotVertices("title");
  ASSERT_EQ(v.size(), 8u);
  // The glyph step of 'big' is 16.
  EXPECT_EQ(v[4].x - v[0].x, 16);
  // "SetText" after "SetFont" draws in the slot's own font.
  ASSERT_TRUE(WithMenu("SetText(menu, 'title', 'ABC')"));
  v = SlotVertices("title");
  ASSERT_EQ(v.size(), 12u);
  // The step is now 8, that of the slot's font "small", and the first glyph starts at 10.5 for a
  // slot placed at x 10.
  EXPECT_EQ(v[4].x - v[0].x, 8);
  EXPECT_EQ(v[0].x, 10.5f);
  ASSERT_TRUE(WithMenu("SetTextString(menu, 'title', 'greeting')"));
  // The string "greeting" is "Hello", 5 glyphs times 4 vertices, which makes 20.
  EXPECT_EQ(SlotVertices("title").size(), 20u);
  ASSERT_TRUE(WithMenu("SetFontString(menu, 'title', 'big', 'nonesuch')"));
  // A string key that is not found leaves the slot empty.
  EXPECT_TRUE(SlotVertices("title").empty());
  ASSERT_TRUE(
      WithMenu("SetText(menu, 'nonesuch', 'x')\nSetText(nil, 'title', 'x')\n"
               "SetText(menu, 'title')\nSetFont(menu, 'title', nil, 'x')"));
  // A missing slot, a nil screen, a missing text and a nil font all raise no error, and the slot
  // stays empty.
  EXPECT_TRUE(SlotVertices("title").empty());
}

TEST_F(InterfaceFunctions, EditBoxes) {
  ASSERT_TRUE(
      WithMenu("n0 = EditBoxTextLength(menu, 'name')\n"
               "t0 = GetEditBoxText(menu, 'name')\n"
               "EditBoxProcessKey(menu, 'name', 321)\n"
               "EditBoxProcessKey(menu, 'name', 8)\n"
               "EditBoxProcessKey(menu, 'name', 0x1C0)\n"
               "t1 = GetEditBoxText(menu, 'name')\n"
               "SetEditBoxText(menu, 'name', 'abcdefgh')\n"
               "t2 = GetEditBoxText(menu, 'name')\n"
               "n2 = EditBoxTextLength(menu, 'name')\n"
               "n3 = EditBoxTextLength(menu, 'nonesuch')\n"
               "t3 = GetEditBoxText(menu, 'nonesuch')\n"
               "count1 = select('#', EditBoxTextLength(nil, 'name'))\n"
               "count2 = select('#', GetEditBoxText(nil, 'name'))"));
  // The box starts with the layout's "abc".
  EXPECT_EQ(Get("n0"), "3");
  EXPECT_EQ(Get("t0"), "abc");
  // 321 is "A" (65) in its low byte; 0x1C0 the Cyrillic "А".
  EXPECT_EQ(Get("t1"), "abc\xC0");
  // "abcdefgh" is cut to the box's limit of 5.
  EXPECT_EQ(Get("t2"), "abcde");
  EXPECT_EQ(Get("n2"), "5");
  EXPECT_EQ(Get("n3"), "0");
  EXPECT_EQ(Get("t3"), "");
  // A nil screen returns no values at all, while a missing box gives 0 and "".
  EXPECT_EQ(Get("count1"), "0");
  EXPECT_EQ(Get("count2"), "0");
}

TEST_F(InterfaceFunctions, CursorsFocusAndButtons) {
  ASSERT_TRUE(
      WithMenu("c0 = GetCursor(menu)\n"
               "SetCursor(menu, 'crosshair')\n"
               "c1 = GetCursor(menu)\n"
               "c2 = GetCursor(nil)\n"
               "SetCursor(nil, 'cursor')"));
  EXPECT_EQ(Get("c0"), "");
  // GetCursor reads back the name it was given, even though no element is called "crosshair", so
  // the screen has no cursor object.
  EXPECT_EQ(Get("c1"), "crosshair");
  EXPECT_EQ(Get("c2"), "");
  EXPECT_FALSE(Menu()->GetCursor());
  // The name is a required string.
  EXPECT_FALSE(WithMenu("SetCursor(menu, {})"));
  EXPECT_FALSE(WithMenu("SetCursor(menu)"));
  ASSERT_TRUE(WithMenu("SetCursor(menu, 'cursor')"));
  ASSERT_TRUE(Menu()->GetCursor());
  EXPECT_TRUE(Menu()->GetCursor()->IsVisible());

  // Focus steps, Enter's buttons locked and unlocked, the focus dropped.
  ASSERT_TRUE(WithMenu("SilentActivateInterface(menu)\nIMenuRight()"));
  CPButton* play = Menu()->FindButton("play");
  // One step to the right puts the hover on "play".
  EXPECT_EQ(Menu()->GetHovered(), play);
  ASSERT_TRUE(WithMenu("LockButton(menu, 'play')\nLockButton(menu, 'ok')\nLockButton(menu)"));
  EXPECT_FALSE(play->IsEnabled());
  // Locking the hovered button disables it and drops the hover. Locking the window "ok", or giving
  // no name, raises no error.
  EXPECT_EQ(Menu()->GetHovered(), nullptr);
  ASSERT_TRUE(WithMenu("IMenuLeft()"));
  // With "play" locked there is no button left to step onto.
  EXPECT_EQ(Menu()->GetHovered(), nullptr);
  ASSERT_TRUE(WithMenu("UnlockButton(menu, 'play')\nUnlockButton(nil, 'play')\nIMenuLeft()"));
  EXPECT_TRUE(play->IsEnabled());
  EXPECT_EQ(Menu()->GetHovered(), play);
  ASSERT_TRUE(WithMenu("DeselectCurrentButton(menu)\nDeselectCurrentButton()"));
  EXPECT_EQ(Menu()->GetHovered(), nullptr);
}

TEST_F(InterfaceFunctions, ArrowsScriptsAndTheRest) {
  TempDir::WriteFile("Data/Meshes/arrow.rdf", "mesh = empty\n");
  ASSERT_TRUE(
      WithMenu("arrow = CreateArrow('arrow.rdf', 2)\n"
               "none = CreateArrow({}, 2)\n"
               "noneIsNull = none == GetParentObject(nil)\n"
               "saved = select('#', SaveLog('anything'))\n"
               "InitWarning(40)"));
  CPGameObject* arrow = FindLiveObject<CPGameObject>(HandleValue("arrow"));
  ASSERT_TRUE(arrow);
  // The arrow takes the name of the mesh in its model file, "empty".
  EXPECT_EQ(arrow->GetName(), "empty");
  EXPECT_EQ(Get("noneIsNull"), "true");
  // The store keeps the arrow beside the screen.
  EXPECT_EQ(m_store->GetObjectCount(), 2u);
  // "SaveLog" answers nothing and writes nothing.
  EXPECT_EQ(Get("saved"), "0");
  EXPECT_FALSE(m_log.Contains("anything"));

  // "StopScript" sets the kill flag of the script it names.
  CPLuaScript other;
  // 26 is the length of the script's text.
  other.LoadText("other", "while true do Update() end", 26);
  ASSERT_TRUE(other.Start());
  // The order follows WithMenu: load, then set the global, then run.
  Load("StopScript(other)\nStopScript(nil)\nStopScript(menu)");
  SetGlobalHandle(*m_script, "other", &other);
  Run();
  EXPECT_TRUE(other.IsKilled());
  // StopScript with nil or with a screen handle leaves the running script alive.
  EXPECT_FALSE(m_script->IsKilled());
}

// Every interface function, and "LockButton" and "UnlockButton", called with
// every kind of hostile argument: only "SetCursor" raises (its name is
// required), nothing crashes.
TEST_F(InterfaceFunctions, HostileArgumentsAreHarmless) {
  std::string names;
  // Each luaL_Reg table ends with an entry whose name is null, and the inner loop stops there.
  for (const luaL_Reg* table :
       {InterfaceScriptFunctions(), SecondTableInterfaceScriptFunctions()}) {
    for (const luaL_Reg* entry = table; entry->name; ++entry) {
      names += std::string("'") + entry->name + "', ";
    }
  }
  names += "'LockButton', 'UnlockButton'";
  // For each name there are 2 bare calls plus 6 shapes of call for each of the 21 values, 128
  // calls in all. `unexpected` lists, once each, every function other than SetCursor that raised
  // an error.
  Load(
      "menu = CreateInterface('menu', 0)\n"
      "SilentActivateInterface(menu)\n"
      "local values = {0/0, 2^53, -2^53, 1/0, -1/0, 1e300, '', string.rep('x', 65536),\n"
      "  'a\\0b', {}, function() end, stale, globalObject, object, menu, 'play', 'name',\n"
      "  'title', 'ok', 'cursor', 'small'}\n"
      "local n = 21\n"
      "unexpected = ''\n"
      "calls = 0\n"
      "local function try(name, ...)\n"
      "  calls = calls + 1\n"
      "  local ok = pcall(_G[name], ...)\n"
      "  if not ok and name ~= 'SetCursor' and not string.find(unexpected, name, 1, true) then\n"
      "    unexpected = unexpected .. name .. ' '\n"
      "  end\n"
      "end\n"
      "for _, name in ipairs({" +
      names +
      "}) do\n"
      "  try(name)\n"
      "  try(name, nil, nil, nil, nil)\n"
      "  for i = 1, n do\n"
      "    local v = values[i]\n"
      "    try(name, v)\n"
      "    try(name, menu, v)\n"
      "    try(name, menu, 'play', v, v)\n"
      "    try(name, menu, 'name', v)\n"
      "    try(name, menu, 'title', 'small', v)\n"
      "    try(name, v, v, v, v)\n"
      "  end\n"
      "end\n");
  // `stale` and `object` are set after Load and before Run. `object` lives on the stack until the
  // test ends.
  SetGlobalHandleValue(*m_script, "stale", StaleHandle());
  CPGameObject object("object");
  SetGlobalHandle(*m_script, "object", &object);
  Run();
  EXPECT_EQ(Get("unexpected"), "");
  // At 128 calls per name, going past 3000 calls needs more than 23 names in the walk.
  EXPECT_GT(std::stoi(Get("calls")), 30 * 100);
}
