// Bitmap fonts: the metrics file, the font list, and text drawn into a text
// object's mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiStage.h"

namespace {

bool ReadMetrics(const std::string& text, float extraWidth, int32_t spacing, SPFontMetrics& metrics,
                 int* line = nullptr, std::string* why = nullptr) {
  int ignoredLine = 0;
  std::string ignoredWhy;
  return ReadFontMetrics(text.data(), text.size(), "test.fnt", extraWidth, spacing, metrics,
                         line ? line : &ignoredLine, why ? why : &ignoredWhy);
}

// `count` glyph lines of one-pixel glyphs for codes the tests do not look
// at (no line ends, tabs, blanks or capital letters).
std::vector<std::string> Filler(int count) {
  std::vector<std::string> lines;
  for (int code = 1; int(lines.size()) < count; ++code) {
    if (code != '\t' && code != '\n' && code != '\r' && code != ' ' &&
        !(code >= 'A' && code <= 'Z')) {
      lines.push_back(std::string(1, char(code)) + "\t1");
    }
  }
  return lines;
}

// A text object: a scene object whose visual is a render object.
struct TextObject {
  TextObject() { object.SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(&object)); }
  CPRenderObject& Mesh() { return *dynamic_cast<CPRenderObject*>(object.GetRenderObject()); }
  CPGameObject object{"text"};
};

class FontTest : public ::testing::Test {
 protected:
  UiStage m_stage;
};

}  // namespace

TEST(FontMetrics, GlyphRectanglesAndAdvances) {
  // W = 256, X = 16, f = 2, s = 0: "A" 10 pixels wide in the first cell of the
  // second row.
  std::vector<std::string> lines = Filler(16);
  lines.push_back("A\t10");
  SPFontMetrics metrics;
  ASSERT_TRUE(ReadMetrics(FontText(256, 256, 16, 20, lines), 2, 0, metrics));
  const SPGlyphRect& a = metrics.glyphs['A'];
  EXPECT_FLOAT_EQ(a.left, 0);
  EXPECT_FLOAT_EQ(a.top, 20.0f / 256);
  EXPECT_FLOAT_EQ(a.bottom, 40.0f / 256);
  EXPECT_FLOAT_EQ(a.right, 12.0f / 258);
  EXPECT_FLOAT_EQ(metrics.advances['A'], 12);
  EXPECT_EQ(metrics.cellHeight, 20);
  // A code the file leaves out has no glyph.
  EXPECT_FLOAT_EQ(metrics.advances['B'], 0);
  EXPECT_FLOAT_EQ(metrics.glyphs['B'].right, 0);

  // The spacing widens the quad too.
  ASSERT_TRUE(ReadMetrics(FontText(256, 256, 16, 20, lines), 2, 4, metrics));
  EXPECT_FLOAT_EQ(metrics.advances['A'], 16);
  EXPECT_FLOAT_EQ(metrics.glyphs['A'].right, 16.0f / 258);
}

// A ".fnt" file is read like every text file: comments and empty lines take
// no cell, lines are trimmed, fields after the ones a line needs are not
// read, and a glyph line without a usable width leaves its cell empty.
TEST(FontMetrics, LinesAreReadLikeAnyTextFile) {
  const std::string text =
      "// made by hand\n"
      "width\t256\n"
      "\n"
      "height\t256\tpixels\n"
      "x\t16\n"
      "y\t16\n"
      "// the glyphs\n"
      "/\t5\n"
      "[\t6\n"
      "*\t7\n"
      "]\t8\n"
      "x\twide\n"
      " A \t15\textra\n"
      "/* no glyph here */\n"
      "space\t16\n"
      "\xC0\t13\n"
      "\xB8\t17\n"
      "B\t9\r\n";
  SPFontMetrics metrics;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ReadMetrics(text, 0, 0, metrics, &line, &why)) << line << ": " << why;
  EXPECT_EQ(metrics.textureHeight, 256);
  const struct {
    uint8_t code;
    int cell;
    float width;
  } cases[] = {
      {'/', 0, 5},  {'[', 1, 6},   {'*', 2, 7},   {']', 3, 8}, {'A', 5, 15},
      {' ', 6, 16}, {0xC0, 7, 13}, {0xB8, 8, 17}, {'B', 9, 9},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(metrics.advances[c.code], c.width) << int(c.code);
    EXPECT_FLOAT_EQ(metrics.glyphs[c.code].left, float(c.cell % 16) * 16 / 256) << int(c.code);
    EXPECT_FLOAT_EQ(metrics.glyphs[c.code].top, float(c.cell / 16) * 16 / 256) << int(c.code);
  }
  // The glyph without a width: its cell is used, the character undefined.
  EXPECT_FLOAT_EQ(metrics.advances['x'], 0);
  ASSERT_EQ(metrics.notes.size(), 1u);
  EXPECT_EQ(metrics.notes[0].line, 12);
  EXPECT_NE(metrics.notes[0].text.find("the glyph is skipped"), std::string::npos);
}

TEST(FontMetrics, AtMostOneGlyphPerCell) {
  std::vector<std::string> lines = Filler(159);
  lines.push_back("A\t3");
  lines.push_back("B\tnot read");
  SPFontMetrics metrics;
  ASSERT_TRUE(ReadMetrics(FontText(256, 256, 16, 16, lines), 0, 0, metrics));
  EXPECT_FLOAT_EQ(metrics.glyphs['A'].left, 15.0f * 16 / 256);
  EXPECT_FLOAT_EQ(metrics.glyphs['A'].top, 9.0f * 16 / 256);
  EXPECT_FLOAT_EQ(metrics.advances['B'], 0);
}

TEST(FontMetrics, BadHeadersNameTheirLine) {
  const std::string good = "width\t256\nheight\t256\nx\t16\ny\t16\n";
  const struct {
    std::string text;
    int line;
    const char* why;
  } cases[] = {
      {"", 1, "\"width\" is missing"},
      {"// only a comment\n", 1, "\"width\" is missing"},
      {"width\t256\nheight\t256\nx\t16\n", 4, "\"y\" is missing"},
      {"height\t256\nwidth\t256\nx\t16\ny\t16\n", 1, "must be \"width\""},
      {"Width\t256\nheight\t256\nx\t16\ny\t16\n", 1, "must be \"width\""},
      {"width 256\nheight\t256\nx\t16\ny\t16\n", 1, "must be \"width\""},
      {"width\t256.5\nheight\t256\nx\t16\ny\t16\n", 1, "no whole number"},
      {"width\t9000\nheight\t256\nx\t16\ny\t16\n", 1, "no whole number"},
      {"width\t256\nheight\t0\nx\t16\ny\t16\n", 2, "no whole number"},
      {"width\t256\nheight\t256\nx\t\ny\t16\n", 3, "must be \"x\""},
      {"width\t256\nheight\t256\nx\tsixteen\ny\t16\n", 3, "no whole number"},
      {"width\t256\nheight\t256\nx\t17\ny\t16\n", 4, "do not fit"},
      {"width\t256\nheight\t150\nx\t16\ny\t16\n", 4, "do not fit"},
  };
  for (const auto& c : cases) {
    SPFontMetrics metrics;
    int line = 0;
    std::string why;
    EXPECT_FALSE(ReadMetrics(c.text, 2, 0, metrics, &line, &why)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
  }
  // Bad glyph lines cost their own glyph only.
  SPFontMetrics metrics;
  ASSERT_TRUE(ReadMetrics(good + "A\nB\t-1\nC\t5000\nD\t5\n", 2, 0, metrics));
  EXPECT_EQ(metrics.notes.size(), 3u);
  EXPECT_FLOAT_EQ(metrics.advances['A'] + metrics.advances['B'] + metrics.advances['C'], 0);
  EXPECT_FLOAT_EQ(metrics.advances['D'], 7);
  EXPECT_FLOAT_EQ(metrics.glyphs['D'].left, 3.0f * 16 / 256);
  // A byte-order mark and line ends of CR LF are what editors save.
  EXPECT_TRUE(ReadMetrics("\xEF\xBB\xBFwidth\t256\r\nheight\t256\r\nx\t16\r\ny\t16\r\nA\t5\r\n", 2,
                          0, metrics));
  EXPECT_FLOAT_EQ(metrics.advances['A'], 7);
}

// One bad font skips that font alone; the list's defaults; materials; a
// comment before a header and fields past those a line needs.
TEST_F(FontTest, LoadFontsSkipsOnlyWhatIsBad) {
  TempDir::WriteFile("Data/Fonts/fonts.dat",
                     "plain\n"
                     "broken\t2\t0\t0\n"
                     "missing\t2\t0\t0\n"
                     "spaced\t1.5\t3\t4\n"
                     "odd\t2\tlots\t0\n"
                     "later\t2\t1\t0\tmore\n");
  const std::string glyphs = "A\t10\n";
  TempDir::WriteFile("Data/Fonts/plain.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\n" + glyphs);
  TempDir::WriteFile("Data/Fonts/broken.fnt", "height\t256\nwidth\t256\nx\t16\ny\t16\n" + glyphs);
  TempDir::WriteFile("Data/Fonts/spaced.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\n" + glyphs);
  TempDir::WriteFile("Data/Fonts/odd.fnt", "width\t256\nheight\t256\nx\t16\ny\t16\n" + glyphs);
  TempDir::WriteFile("Data/Fonts/later.fnt",
                     "// a comment first\nwidth\t256\nheight\t256\nx\t16\ny\t16\nA\t10\tB\n");
  m_stage.Log().Clear();
  SPFontManager fonts;
  fonts.LoadFonts();

  EXPECT_EQ(fonts.GetFontCount(), 3u);
  const SPFont* plain = fonts.GetFont("plain");
  ASSERT_TRUE(plain);
  EXPECT_FLOAT_EQ(plain->GetExtraWidth(), 2);
  EXPECT_FLOAT_EQ(plain->GetSpacing(), 0);
  EXPECT_FLOAT_EQ(plain->GetAdvance('A'), 12);
  ASSERT_TRUE(plain->GetMaterial());
  EXPECT_EQ(plain->GetMaterial()->GetOrder(), 201);
  const SPFont* spaced = fonts.GetFont("spaced");
  ASSERT_TRUE(spaced);
  EXPECT_FLOAT_EQ(spaced->GetExtraWidth(), 1.5f);
  EXPECT_FLOAT_EQ(spaced->GetSpacing(), 4);
  EXPECT_EQ(spaced->GetMaterial()->GetOrder(), 204);
  EXPECT_FLOAT_EQ(spaced->GetLineHeight(), 16);
  ASSERT_TRUE(fonts.GetFont("later"));
  EXPECT_EQ(fonts.GetFont("later")->GetMaterial()->GetOrder(), 202);
  EXPECT_FALSE(fonts.GetFont("broken"));
  EXPECT_FALSE(fonts.GetFont("missing"));
  EXPECT_FALSE(fonts.GetFont("odd"));

  EXPECT_TRUE(
      m_stage.Log().Contains("Data\\Fonts\\broken.fnt line 1: the header line must be "
                             "\"width\""));
  EXPECT_TRUE(m_stage.Log().Contains("Data\\Fonts\\missing.fnt cannot be read"));
  EXPECT_TRUE(m_stage.Log().Contains("Data\\Fonts\\fonts.dat line 5 skipped"));
  // A fifth field is not read; the font loads.
  EXPECT_TRUE(m_stage.Log().Contains(
      "Data\\Fonts\\fonts.dat line 6: the fields after the fourth are not read"));
  EXPECT_FLOAT_EQ(fonts.GetFont("later")->GetAdvance('A'), 12);
}

TEST_F(FontTest, MissingListLoadsNothing) {
  std::filesystem::remove("Data/Fonts/fonts.dat");
  SPFontManager fonts;
  fonts.LoadFonts();
  EXPECT_EQ(fonts.GetFontCount(), 0u);
  EXPECT_TRUE(m_stage.Log().Contains("fonts.dat cannot be read"));
}

TEST_F(FontTest, DrawTextLaysOutQuadsAndLines) {
  TextObject text;
  // "small": every glyph 8 pixels wide, cells of 16 x 16, no extra width.
  CPRenderObject* mesh = m_stage.Fonts().DrawText(&text.object, 10, 20, "small", "AB^C");
  ASSERT_EQ(mesh, &text.Mesh());
  const std::vector<CPVertex>& v = mesh->GetLocalVertices();
  ASSERT_EQ(v.size(), 12u);
  ASSERT_EQ(mesh->GetIndices().size(), 18u);
  EXPECT_EQ(mesh->GetMaterial(), m_stage.Fonts().GetFont("small")->GetMaterial());
  const struct {
    size_t quad;
    float x, y;
  } corners[] = {{0, 10, 20}, {1, 18, 20}, {2, 10, 36}};
  for (const auto& c : corners) {
    EXPECT_FLOAT_EQ(v[c.quad * 4].x, c.x) << c.quad;
    EXPECT_FLOAT_EQ(v[c.quad * 4].y, c.y) << c.quad;
    EXPECT_FLOAT_EQ(v[c.quad * 4 + 2].x, c.x + 8) << c.quad;
    EXPECT_FLOAT_EQ(v[c.quad * 4 + 2].y, c.y + 16) << c.quad;
  }
  // "A" is glyph line 34: cell 33, row 2, column 1.
  EXPECT_FLOAT_EQ(v[0].tu0, 16.0f / 256);
  EXPECT_FLOAT_EQ(v[0].tv0, 32.0f / 256);
  EXPECT_FLOAT_EQ(v[2].tu0, 24.0f / 256);
  EXPECT_FLOAT_EQ(v[2].tv0, 48.0f / 256);
  const std::vector<uint16_t> second(mesh->GetIndices().begin() + 6,
                                     mesh->GetIndices().begin() + 12);
  EXPECT_EQ(second, (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
  // What is drawn is what the frame gets.
  EXPECT_EQ(mesh->GetWorldVertices().size(), 12u);

  // An empty text empties the mesh; so does a font that is not loaded.
  m_stage.Fonts().DrawText(&text.object, 0, 0, "small", "");
  EXPECT_TRUE(text.Mesh().GetLocalVertices().empty());
  m_stage.Fonts().DrawText(&text.object, 0, 0, "small", "AB");
  m_stage.Fonts().DrawText(&text.object, 0, 0, "nonesuch", "AB");
  EXPECT_TRUE(text.Mesh().GetLocalVertices().empty());
  EXPECT_FALSE(text.Mesh().GetMaterial());

  // An object whose visual is no mesh is left alone.
  CPGameObject light("light");
  EXPECT_EQ(m_stage.Fonts().DrawText(&light, 0, 0, "small", "AB"), nullptr);
  EXPECT_EQ(m_stage.Fonts().DrawText(nullptr, 0, 0, "small", "AB"), nullptr);
}

TEST_F(FontTest, ExtraWidthSpacingAndUndefinedCharacters) {
  TempDir::WriteFile("Data/Fonts/fonts.dat", "wide\t2\t0\t4\n");
  TempDir::WriteFile("Data/Fonts/wide.fnt", FontText(256, 256, 16, 16, {"A\t10", "\xC0\t6"}));
  m_stage.Fonts().LoadFonts();
  TextObject text;
  CPRenderObject* mesh = m_stage.Fonts().DrawText(&text.object, 0, 0, "wide", "AA~\xC0");
  ASSERT_TRUE(mesh);
  const std::vector<CPVertex>& v = mesh->GetLocalVertices();
  ASSERT_EQ(v.size(), 16u);
  // Quads of A + s + f = 16 pixels; the pen moves A + s / 2 = 12.
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 16);
  EXPECT_FLOAT_EQ(v[4].x, 12);
  // "~" has no glyph: a quad of no size, and the pen goes back by f + s / 2.
  EXPECT_FLOAT_EQ(v[8].x, 24);
  EXPECT_FLOAT_EQ(v[9].x, 24);
  EXPECT_FLOAT_EQ(v[12].x, 20);
  // The byte 0xC0 draws its own glyph from the second cell.
  EXPECT_FLOAT_EQ(v[12].tu0, 16.0f / 256);
  EXPECT_FLOAT_EQ(v[13].x - v[12].x, 12);
}

TEST_F(FontTest, LongTextsStayWithinOneMesh) {
  TextObject text;
  const std::string lines = std::string(20000, 'A') + "^^^";
  CPRenderObject* mesh = m_stage.Fonts().DrawText(&text.object, 0, 0, "small", lines);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetLocalVertices().size(), SPFontManager::kMaxTextCharacters * 4);
  uint16_t highest = 0;
  for (uint16_t index : text.Mesh().GetIndices()) {
    highest = std::max(highest, index);
  }
  EXPECT_EQ(highest, 65535);
}
