// Interface screens built from their layout files: the file of the screen
// width, the material, light and script, elements and their mesh, texts,
// edit boxes and cursors, drawing and activation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Render/PRenderBlock.h"
#include "UiStage.h"

namespace {

const std::string kLayout =
    "screen_a\n"
    "menu.tga, 256, 128\n"
    "on, 0, 0, 1, 1, 0.5, 0.25\n"
    "window\n"
    "panel 10,20,100,50,0,0,64,32\n"
    "window\n"
    "hidden 0,0,8,8,0,0,8,8,false\n"
    "button\n"
    "play 270,200,100,30,0,32,100,30\n"
    "play_over 0,0,110,34,0,64,100,30\n"
    "play_down 0,0,100,30,0,96,100,30\n"
    "window\n"
    "panel 300,300,10,10,64,0,10,10\n"
    "window\n"
    "cursor 5,5,16,24,240,0,16,24\n"
    "text\n"
    "title small,100,40,title\n"
    "text\n"
    "nothing small,0,0,no_such_key\n"
    "textedit\n"
    "player 260,300,small,12,Anon\n"
    "textedit\n"
    "empty 260,330,small,12\n";

class InterfaceScreenTest : public ::testing::Test {
 protected:
  UiStage m_stage;
};

// The first corner of quad `index` of a mesh.
PVector2 Corner(CPRenderObject& mesh, size_t index) {
  const CPVertex& v = mesh.GetLocalVertices()[index * 4];
  return PVector2(v.x, v.y);
}

}  // namespace

TEST_F(InterfaceScreenTest, LayoutBuildsTheScreen) {
  CPInterface& screen = m_stage.MakeScreen("menu", kLayout, 7);
  EXPECT_EQ(screen.GetName(), "menu");
  EXPECT_STREQ(screen.GetClassName(), "CPInterface - menu");
  ASSERT_TRUE(screen.GetScript());
  EXPECT_EQ(screen.GetScript()->GetName(), "screen_a");

  CPRenderObject& mesh = *screen.GetMesh();
  ASSERT_TRUE(mesh.GetMaterial());
  EXPECT_EQ(mesh.GetMaterial()->GetOrder(), 207);
  EXPECT_EQ(mesh.GetMaterial()->GetEffect()->GetKey(), "interface.fx");
  EXPECT_EQ(mesh.GetMaterial()->GetTextures()->GetTexture(0)->GetKey(), "menu.tga");

  ASSERT_TRUE(screen.IsLightOn());
  const PLight& light = screen.GetLight();
  EXPECT_EQ(light.type, 3u);
  EXPECT_EQ(light.direction.z, 1);
  EXPECT_EQ(light.diffuse.g, 0.5f);
  EXPECT_EQ(light.specular.b, 0.25f);
  EXPECT_EQ(light.diffuse.a, 1);
  EXPECT_EQ(light.ambient.r, 0);
  EXPECT_EQ(light.range, 10000);

  // Four elements in file order; the cursor window is none of them. Two
  // windows of one name are both there; the name finds the later one.
  ASSERT_EQ(screen.GetElements().size(), 4u);
  ASSERT_EQ(screen.GetButtons().size(), 1u);
  EXPECT_EQ(screen.FindElement("panel"), screen.GetElements()[3].get());
  EXPECT_FALSE(screen.FindElement("cursor"));
  EXPECT_EQ(screen.FindButton("play"), screen.GetButtons()[0]);
  EXPECT_FALSE(screen.FindButton("panel"));

  // The mesh: the visible elements, each at its position less half a pixel;
  // the hidden one takes no room.
  ASSERT_EQ(mesh.GetLocalVertices().size(), 12u);
  EXPECT_EQ(Corner(mesh, 0), PVector2(9.5f, 19.5f));
  EXPECT_EQ(Corner(mesh, 1), PVector2(269.5f, 199.5f));
  EXPECT_EQ(Corner(mesh, 2), PVector2(299.5f, 299.5f));
  const CPVertex& far = mesh.GetLocalVertices()[2];
  EXPECT_EQ(far.x, 109.5f);
  EXPECT_EQ(far.y, 69.5f);
  EXPECT_FLOAT_EQ(far.tu0, 64.0f / 256);
  EXPECT_FLOAT_EQ(far.tv0, 32.0f / 128);
  EXPECT_EQ(mesh.GetIndices(),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
  EXPECT_EQ(mesh.GetWorldVertices().size(), 12u);

  // Children: the cursor and one text object per text and edit box.
  ASSERT_EQ(screen.GetChildren().size(), 5u);
  CPGameObject* cursor = screen.GetCursor();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->GetName(), "cursor");
  auto* cursorMesh = dynamic_cast<CPRenderObject*>(cursor->GetRenderObject());
  ASSERT_TRUE(cursorMesh);
  ASSERT_EQ(cursorMesh->GetLocalVertices().size(), 4u);
  EXPECT_EQ(cursorMesh->GetLocalVertices()[2].x, 16);
  EXPECT_EQ(cursorMesh->GetLocalVertices()[2].y, 24);
  // Above the screen on layer 7 (order 207).
  EXPECT_EQ(cursorMesh->GetMaterial()->GetOrder(), 208);
  EXPECT_EQ(cursorMesh->GetMaterial()->GetEffect()->GetKey(), "interface.fx");

  // The text of a key; a missing key shows nothing.
  const CPInterfaceText* title = screen.FindText("title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->font, "small");
  EXPECT_EQ(title->x, 100.5f);
  auto& titleMesh = *dynamic_cast<CPRenderObject*>(title->object->GetRenderObject());
  EXPECT_EQ(titleMesh.GetLocalVertices().size(), std::string("Main menu").size() * 4);
  EXPECT_EQ(titleMesh.GetLocalVertices()[0].x, 100.5f);
  const CPInterfaceText* nothing = screen.FindText("nothing");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(dynamic_cast<CPRenderObject*>(nothing->object->GetRenderObject())
                  ->GetLocalVertices()
                  .empty());

  // Edit boxes show their initial text without the caret until edited.
  ASSERT_TRUE(screen.FindEditBox("player"));
  EXPECT_EQ(screen.GetEditBoxText("player"), "Anon");
  const CPInterfaceText* player = screen.FindText("player");
  ASSERT_TRUE(player);
  EXPECT_EQ(
      dynamic_cast<CPRenderObject*>(player->object->GetRenderObject())->GetLocalVertices().size(),
      16u);
  EXPECT_EQ(screen.GetEditBoxText("empty"), "");
  EXPECT_TRUE(dynamic_cast<CPRenderObject*>(screen.FindText("empty")->object->GetRenderObject())
                  ->GetLocalVertices()
                  .empty());
  EXPECT_EQ(screen.GetEditBoxText("nonesuch"), "");
}

TEST_F(InterfaceScreenTest, SmoothLayoutsUseTheSecondEffect) {
  CPInterface& screen =
      m_stage.MakeScreen("menu", "screen_a\nmenu.tga,64,64\noff,1,1,1,1,1,1,smooth\n");
  EXPECT_FALSE(screen.IsLightOn());
  EXPECT_EQ(screen.GetMesh()->GetMaterial()->GetEffect()->GetKey(), "interface2.fx");
}

// The file of the configured screen width; a width without files, or a bad
// file, gives an empty screen and a log line naming the file.
TEST_F(InterfaceScreenTest, LayoutFilesByScreenWidth) {
  TempDir::WriteFile("Data/Interface/menu1024.int", kLayout);
  TempDir::WriteFile("Data/Interface/menu800.int", "screen_a\nmenu.tga,64\noff\nwindow\n");
  const struct {
    int width;
    size_t elements;
    const char* log;
  } cases[] = {
      {1024, 4, ""},
      {640, 0, "Interface: Data\\Interface\\menu640.int cannot be read: the screen \"menu\" stays"},
      {800, 0,
       "Interface: Data\\Interface\\menu800.int line 2: the texture line is a texture, its "
       "width and its height (1 to 16384); the screen \"menu\" stays empty"},
  };
  for (const auto& c : cases) {
    g_Settings.screenWidth = c.width;
    m_stage.Log().Clear();
    CPInterface screen;
    EXPECT_EQ(screen.Load("menu", 0), c.elements != 0) << c.width;
    EXPECT_EQ(screen.GetName(), "menu");
    EXPECT_EQ(screen.GetElements().size(), c.elements) << c.width;
    if (c.elements == 0) {
      EXPECT_TRUE(screen.GetMesh()->GetLocalVertices().empty());
      EXPECT_FALSE(screen.GetMesh()->GetMaterial());
      EXPECT_FALSE(screen.GetScript());
      EXPECT_FALSE(screen.IsLightOn());
      EXPECT_TRUE(screen.GetChildren().empty());
      EXPECT_TRUE(m_stage.Log().Contains(c.log)) << m_stage.Log().Text();
    }
  }
}

// A line that cannot be read as it stands costs its own element at most: the
// rest of the screen is built, and the log names the line and what became
// of it.
TEST_F(InterfaceScreenTest, ABadLineKeepsTheRestOfTheScreen) {
  CPInterface& screen = m_stage.MakeScreen("menu",
                                           "screen_a\n"
                                           "menu.tga, 256, 128\n"
                                           "off, 0, 0, 0, 0, 0, 0\n"
                                           "window\n"
                                           "past 0,0,10,10,250,0,10,8\n"
                                           "window\n"
                                           "broken 0,0,10,10,0,0,eight,8\n"
                                           "textedit\n"
                                           "player 260,300,small,16.5,Hello, world\n"
                                           "text\n"
                                           "title small,100,40,title,more\n"
                                           "button\n"
                                           "play 270,200,100,30,0,32,100,30\n"
                                           "play_over 0,0,110,34,0,64,100,30\n"
                                           "play_down 0,0,100,30,0,96,100,30\n");
  ASSERT_TRUE(screen.GetScript());
  ASSERT_TRUE(screen.GetMesh()->GetMaterial());
  ASSERT_EQ(screen.GetElements().size(), 2u);
  EXPECT_TRUE(screen.FindElement("past"));
  EXPECT_FALSE(screen.FindElement("broken"));
  EXPECT_TRUE(screen.FindButton("play"));
  // The rectangle is cut to the texture's right edge.
  EXPECT_FLOAT_EQ(screen.GetMesh()->GetLocalVertices()[1].tu0, 1.0f);
  EXPECT_EQ(screen.GetEditBoxText("player"), "Hello");
  ASSERT_TRUE(screen.FindText("title"));
  for (const char* line :
       {"menu.int line 5: the texture rectangle of the window \"past\" leaves the texture",
        "menu.int line 7: the window \"broken\" is skipped: its field 7 is no number",
        "menu.int line 9: the length of the edit box \"player\" is read as the whole number 16",
        "menu.int line 9: the edit box \"player\" has more than 5 fields",
        "menu.int line 11: the text \"title\" has more than 4 fields"}) {
    EXPECT_TRUE(m_stage.Log().Contains(line)) << line << "\n" << m_stage.Log().Text();
  }
  // The length read stands: a sixteenth character is refused.
  for (char c : std::string("abcdefghijklmnop")) {
    screen.FindEditBox("player")->ProcessKey(uint8_t(c));
  }
  EXPECT_EQ(screen.GetEditBoxText("player").size(), 16u);
}

TEST_F(InterfaceScreenTest, UnknownScriptsAndFontsAreReported) {
  CPInterface& screen =
      m_stage.MakeScreen("menu", "nobody\nmenu.tga,64,64\noff\ntext\nt nofont,0,0,title\n");
  EXPECT_FALSE(screen.GetScript());
  ASSERT_TRUE(screen.FindText("t"));
  EXPECT_TRUE(m_stage.Log().Contains("menu.int line 1: no script is named \"nobody\""));
  EXPECT_TRUE(m_stage.Log().Contains("menu.int line 5: the font \"nofont\" is not loaded"))
      << m_stage.Log().Text();
}

TEST_F(InterfaceScreenTest, VisibilityAndPositionsShowAtTheNextRebuild) {
  CPInterface& screen = m_stage.MakeScreen("menu", kLayout);
  screen.ShowElement("hidden", true);
  screen.SetElementPosition("play", 5, 6);
  EXPECT_EQ(screen.GetElementPosition("play"), PVector2(5, 6));
  // An element the screen lacks has no position and takes none.
  screen.SetElementPosition("no such element", 1, 2);
  EXPECT_EQ(screen.GetElementPosition("no such element"), std::nullopt);
  EXPECT_EQ(screen.GetMesh()->GetLocalVertices().size(), 12u);
  screen.RebuildVertices();
  ASSERT_EQ(screen.GetMesh()->GetLocalVertices().size(), 16u);
  EXPECT_EQ(Corner(*screen.GetMesh(), 1), PVector2(-0.5f, -0.5f));
  EXPECT_EQ(Corner(*screen.GetMesh(), 2), PVector2(5, 6));
  screen.ShowElement("no such element", false);
}

TEST_F(InterfaceScreenTest, DrawSubmitsTheScreenItsTextsAndItsLight) {
  CPInterface& screen = m_stage.MakeScreen("menu", kLayout);
  CPRender& render = m_stage.Render();
  render.SetLightCount(0);
  screen.Draw();
  EXPECT_EQ(render.GetLightCount(), 1);
  EXPECT_EQ(render.GetLights()[0].type, 3u);
  // The screen's mesh and the texts' font share the frame's batches.
  EXPECT_EQ(render.GetRenderBlock()->GetBatchCount(), 3u);

  // A full light list leaves the screen's light out.
  render.SetLightCount(CPRender::kMaxLights);
  screen.Draw();
  EXPECT_EQ(render.GetLightCount(), CPRender::kMaxLights);
  render.SetLightCount(0);
}

TEST_F(InterfaceScreenTest, SelectCursorByName) {
  CPInterface& screen = m_stage.MakeScreen("menu", kLayout);
  CPGameObject* cursor = screen.GetCursor();
  ASSERT_TRUE(cursor);
  screen.OnMouseMove(40, 50);
  EXPECT_EQ(screen.GetCursorName(), "");

  // A name without a cursor hides the old one and shows none.
  screen.SelectCursor("crosshair");
  EXPECT_EQ(screen.GetCursorName(), "crosshair");
  EXPECT_FALSE(screen.GetCursor());
  EXPECT_FALSE(cursor->IsVisible());

  // The layout's cursor is "cursor": shown again at the last mouse position.
  screen.SelectCursor("cursor");
  EXPECT_EQ(screen.GetCursor(), cursor);
  EXPECT_TRUE(cursor->IsVisible());
  EXPECT_EQ(cursor->GetPosition(), PVector3(40, 50, 0));
  EXPECT_EQ(cursor->GetWorldMatrix().GetTranslation(), PVector3(40, 50, 0));
}

TEST_F(InterfaceScreenTest, NamedCursorWindowsAreCrosshairsShownWhenSelected) {
  // A panel's crosshairs: windows "cursor_<name>" are the cursors <name>,
  // neither elements nor shown until selected; "cursor" stays the current one.
  const std::string layout = kLayout +
                             "window\n"
                             "cursor_bullet 0,0,32,32,0,64,32,32\n"
                             "window\n"
                             "cursor_ 0,0,8,8,0,0,8,8\n";
  CPInterface& screen = m_stage.MakeScreen("panel", layout);
  CPGameObject* pointer = screen.GetCursor();
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->GetName(), "cursor");
  EXPECT_FALSE(screen.FindElement("cursor_bullet"));
  // A bare prefix names no cursor: it stays a window.
  EXPECT_TRUE(screen.FindElement("cursor_"));

  screen.OnMouseMove(100, 120);
  screen.SelectCursor("bullet");
  CPGameObject* crosshair = screen.GetCursor();
  ASSERT_TRUE(crosshair);
  EXPECT_EQ(crosshair->GetName(), "bullet");
  EXPECT_TRUE(crosshair->IsVisible());
  EXPECT_FALSE(pointer->IsVisible());
  EXPECT_EQ(crosshair->GetPosition(), PVector3(100, 120, 0));
  auto* mesh = dynamic_cast<CPRenderObject*>(crosshair->GetRenderObject());
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetLocalVertices().size(), 4u);
  EXPECT_EQ(mesh->GetLocalVertices()[2].x, 32);
  EXPECT_FLOAT_EQ(mesh->GetLocalVertices()[0].tv0, 64.0f / 128);

  screen.SelectCursor("cursor");
  EXPECT_FALSE(crosshair->IsVisible());
  EXPECT_TRUE(pointer->IsVisible());
}

TEST_F(InterfaceScreenTest, CursorsDrawAboveTheirScreenOnEveryLayer) {
  // Order 205 for the cursor lay under screens from layer 5 on (205 and up).
  for (const int32_t layer : {-3, 0, 4, 5, 6, 40}) {
    SCOPED_TRACE(layer);
    CPInterface& screen = m_stage.MakeScreen("menu", kLayout, layer);
    const int32_t screenOrder = screen.GetMesh()->GetMaterial()->GetOrder();
    auto* cursor = dynamic_cast<CPRenderObject*>(screen.GetCursor()->GetRenderObject());
    ASSERT_TRUE(cursor && cursor->GetMaterial());
    EXPECT_GT(cursor->GetMaterial()->GetOrder(), screenOrder);
    EXPECT_GE(cursor->GetMaterial()->GetOrder(), 205);
  }
}

TEST_F(InterfaceScreenTest, ActivationRunsTheListenerScript) {
  CPInterface& screen = m_stage.MakeScreen("menu", kLayout);
  EXPECT_FALSE(screen.IsScreenActive());
  screen.SilentActivate(450);
  EXPECT_TRUE(screen.IsScreenActive());
  EXPECT_EQ(screen.GetScript()->GetPriority(), 450);
  const std::vector<std::string> added = m_stage.Take("screen_a");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].rfind("add_object ", 0), 0u);
  screen.Deactivate();
  EXPECT_FALSE(screen.IsScreenActive());
  EXPECT_EQ(m_stage.Take("screen_a").size(), 1u);
}

// Screens made and deleted again leave nothing behind.
TEST_F(InterfaceScreenTest, ScreensComeAndGo) {
  // The first screens make the shared materials, which stay.
  m_stage.MakeScreen("menu", kLayout);
  m_stage.MakeScreen("other", "screen_b\nmenu.tga,64,64\noff\n");
  m_stage.DeleteScreens();
  const size_t objects = GetLiveObjectCount();
  const size_t screens = CPInputScreen::GetInterfaceList().size();
  for (int i = 0; i < 20; ++i) {
    m_stage.MakeScreen("menu", kLayout);
    m_stage.MakeScreen("other", "screen_b\nmenu.tga,64,64\noff\n");
  }
  EXPECT_EQ(CPInputScreen::GetInterfaceList().size(), screens + 40);
  m_stage.DeleteScreens();
  EXPECT_EQ(CPInputScreen::GetInterfaceList().size(), screens);
  EXPECT_EQ(GetLiveObjectCount(), objects);
}
