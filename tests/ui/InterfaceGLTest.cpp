// Fonts and screens of the demo data drawn by the frame on the real OpenGL
// device: a Latin and a Cyrillic text whose glyph pixels land where the
// metrics put them, and the main menu with its first button under the mouse
// ("menu_hovered.tga" beside the test program).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Render/PRenderBlock.h"
#include "engine/Encoding.h"
#include "engine/files/PFileReader.h"
#include "engine/script/PScriptManager.h"
#include "platform/gfx/Image.h"
#include "support/BuildPaths.h"
#include "support/GLSceneTest.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"
#include "world/PGameData.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class InterfaceGLTest : public GLSceneTest {
 protected:
  InterfaceGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    // The log opened in the temporary directory; the data comes from the
    // game directory the build made.
    std::filesystem::current_path(BuiltGameDir());
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    m_render->SetFogColor(0);
    m_render->SetDefaultStates();
    m_data = std::make_unique<CPGameData>();
    m_data->LoadStrings();
    m_fonts = std::make_unique<SPFontManager>();
    m_fonts->LoadFonts();
  }

  void ReleaseScene() override {
    m_screen.reset();
    m_text.reset();
    m_fonts.reset();
    m_data.reset();
  }

  std::vector<uint32_t> Draw(CPRenderNode* object) {
    ++g_FrameCount;
    m_render->GetRenderBlock()->AddObjectTree(object);
    m_render->RenderFrame();
    return ReadFrame();
  }

  std::unique_ptr<CPGameData> m_data;
  std::unique_ptr<SPFontManager> m_fonts;
  std::unique_ptr<CPInterface> m_screen;
  std::unique_ptr<CPGameObject> m_text;
};

// The opaque texel of a glyph's cell that lies furthest from its edges, in
// texels from the cell's top-left corner; false for a glyph with none.
bool SolidTexel(const PImageLevel& texture, const SPGlyphRect& glyph, int cellWidth, int cellHeight,
                int* dx, int* dy) {
  const int left = int(glyph.left * float(texture.width) + 0.5f);
  const int top = int(glyph.top * float(texture.height) + 0.5f);
  const auto alpha = [&](int x, int y) {
    return texture.pixels[(size_t(top + y) * texture.width + size_t(left + x)) * 4 + 3];
  };
  const auto solid = [&](int x, int y) {
    return x > 0 && y > 0 && x + 1 < cellWidth && y + 1 < cellHeight && alpha(x, y) == 255 &&
           alpha(x - 1, y) == 255 && alpha(x + 1, y) == 255 && alpha(x, y - 1) == 255 &&
           alpha(x, y + 1) == 255;
  };
  for (int y = 0; y < cellHeight; ++y) {
    for (int x = 0; x < cellWidth; ++x) {
      if (solid(x, y)) {
        *dx = x;
        *dy = y;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

TEST_F(InterfaceGLTest, LatinAndCyrillicGlyphsLandWhereTheMetricsPutThem) {
  const SPFont* font = m_fonts->GetFont("menu");
  ASSERT_TRUE(font) << m_log.Text();
  CPFileReader file("Data\\Textures\\menu.tga", false);
  ASSERT_EQ(file.Load(), S_OK);
  PImage image;
  std::string error;
  ASSERT_TRUE(ReadImage(file.GetData(), file.GetSize(), &image, &error)) << error;
  const PImageLevel& texture = image.Level(0, 0);

  m_text = std::make_unique<CPGameObject>("text");
  m_text->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(m_text.get()));
  m_text->UpdateTransform();
  const std::string latin = "HELLO";
  const std::string cyrillic = Utf8ToCp1251("ПРИВЕТ");
  const float x = 100.5f;
  const float y = 200.5f;
  m_fonts->DrawText(m_text.get(), x, y, "menu", latin + "^" + cyrillic);
  const std::vector<uint32_t> pixels = Draw(m_text.get());
  SavePicture(pixels, "font_glyphs.tga");

  // For every character: where the pen put it, and within its quad the
  // glyph's solid texel, a bright pixel on the black frame.
  const int cellWidth = 32;
  const int cellHeight = 32;
  int checked = 0;
  const std::string lines[] = {latin, cyrillic};
  for (int row = 0; row < 2; ++row) {
    const std::string& line = lines[row];
    const float top = y + float(row) * font->GetLineHeight();
    float pen = x;
    for (const char c : line) {
      const uint8_t code = uint8_t(c);
      const SPGlyphRect& glyph = font->GetGlyph(code);
      int dx = 0;
      int dy = 0;
      ASSERT_TRUE(SolidTexel(texture, glyph, cellWidth, cellHeight, &dx, &dy)) << int(code);
      // The quad squeezes W + f texels... into W: a texel's pixel within it.
      const float scale = font->GetAdvance(code) / ((glyph.right - glyph.left) * texture.width);
      const int px = int(pen + (float(dx) + 0.5f) * scale);
      const int py = int(top + float(dy) + 0.5f);
      EXPECT_GT(Brightness(At(pixels, px, py)), 600)
          << "character " << int(code) << " at " << px << ", " << py;
      // Above the line nothing is drawn.
      EXPECT_LT(Brightness(At(pixels, px, int(y) - 4)), 30);
      pen += font->GetAdvance(code) - font->GetExtraWidth() - font->GetSpacing() * 0.5f;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 11);
  // The Cyrillic line lies one line height below the Latin one: the rows
  // between the lines' glyphs and below the second are dark.
  EXPECT_LT(Brightness(At(pixels, 300, int(y + 2 * font->GetLineHeight()) + 4)), 30);
}

TEST_F(InterfaceGLTest, MainMenuWithAHoveredButton) {
  CPScriptManager scripts;
  m_screen = std::make_unique<CPInterface>();
  ASSERT_TRUE(m_screen->Load("mainmenu", 0)) << m_log.Text();
  m_screen->SilentActivate(450);
  CPButton* start = m_screen->FindButton("start");
  CPButton* quit = m_screen->FindButton("quit");
  ASSERT_TRUE(start && quit);
  // The mouse over "start".
  const float overX = start->GetX() + 40;
  const float overY = start->GetY() + 10;
  CPInputScreen::MouseMoveAll(overX, overY);
  ASSERT_EQ(m_screen->GetHovered(), start);
  const std::vector<uint32_t> pixels = Draw(m_screen.get());
  SavePicture(pixels, "menu_hovered.tga");

  // Near the left end of each button, below its label: amber under the
  // mouse, steel blue on the other.
  const uint32_t hovered = At(pixels, int(start->GetX()) + 12, int(start->GetY()) + 30);
  const uint32_t plain = At(pixels, int(quit->GetX()) + 12, int(quit->GetY()) + 30);
  EXPECT_GT(Red(hovered), Blue(hovered) + 60) << std::hex << hovered;
  EXPECT_GT(Blue(plain), Red(plain)) << std::hex << plain;
  // The labels are white, the panel dark and translucent over the black
  // frame, the cursor's white body just below its tip.
  const CPInterfaceText* label = m_screen->FindText("start_label");
  ASSERT_TRUE(label);
  int bright = 0;
  for (int dy = 0; dy < 32; ++dy) {
    for (int dx = 0; dx < 80; ++dx) {
      bright += Brightness(At(pixels, int(label->x) + dx, int(label->y) + dy)) > 600 ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 60);
  const CPWindow* panel = m_screen->FindElement("menu");
  ASSERT_TRUE(panel);
  const uint32_t inside = At(pixels, int(panel->GetX()) + 20, int(panel->GetY()) + 80);
  EXPECT_LT(Brightness(inside), 100) << std::hex << inside;
  const uint32_t border = At(pixels, int(panel->GetX()) + 100, int(panel->GetY()) + 1);
  EXPECT_GT(Red(border), Blue(border) + 100) << std::hex << border;
  EXPECT_GT(Brightness(At(pixels, int(overX) + 4, int(overY) + 10)), 600);
}
