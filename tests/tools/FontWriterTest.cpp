// The font writer: what it writes from a real TrueType font is a font the
// game reads, every glyph inside its cell; fonts it cannot write say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontgen/FontWriter.h"
#include "ui/PFont.h"

namespace {

std::vector<uint8_t> TrueType(const char* file) {
  std::ifstream in(std::filesystem::path(MUD_TRUETYPE_DIR) / file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FontSpec Spec() {
  FontSpec spec;
  spec.name = "sans";
  spec.file = "DejaVuSans.ttf";
  spec.pixelHeight = 15;
  spec.cellWidth = 24;
  spec.cellHeight = 20;
  spec.extraWidth = 5;
  spec.order = 3;
  spec.spacing = 0;
  return spec;
}

}  // namespace

TEST(FontWriter, WritesAFontTheGameReads) {
  const std::vector<uint8_t> trueType = TrueType("DejaVuSans.ttf");
  ASSERT_FALSE(trueType.empty()) << "fonts-dejavu-core is installed by scripts/setup";
  const FontSpec spec = Spec();
  WrittenFont font;
  std::string why;
  ASSERT_TRUE(WriteFont(trueType, spec, font, &why)) << why;
  EXPECT_EQ(font.texture.width, 512u);
  EXPECT_EQ(font.texture.height, 256u);
  EXPECT_EQ(FontListLine(spec), "sans\t5\t3\t0");

  SPFontMetrics metrics;
  int line = 0;
  ASSERT_TRUE(ReadFontMetrics(font.metrics.data(), font.metrics.size(), "sans.fnt", spec.extraWidth,
                              spec.spacing, metrics, &line, &why))
      << line << ": " << why;
  EXPECT_EQ(metrics.cellWidth, 24);
  EXPECT_EQ(metrics.cellHeight, 20);
  // Every character of the cells has a width; the blank draws nothing.
  const std::vector<uint8_t>& characters = FontCharacters();
  ASSERT_EQ(characters.size(), 160u);
  for (size_t cell = 0; cell < characters.size(); ++cell) {
    const uint8_t code = characters[cell];
    EXPECT_GT(metrics.advances[code], spec.extraWidth) << int(code);
    EXPECT_FLOAT_EQ(metrics.glyphs[code].left, float(cell % 16) * 24 / 512) << int(code);
    EXPECT_FLOAT_EQ(metrics.glyphs[code].top, float(cell / 16) * 20 / 256) << int(code);
  }
  // Each glyph's pixels lie within its own cell's quad: nothing opaque
  // beyond the texels its quad covers, and something inside for a letter.
  const auto alpha = [&](int x, int y) {
    return font.texture.pixels[(size_t(y) * font.texture.width + size_t(x)) * 4 + 3];
  };
  for (size_t cell = 0; cell < characters.size(); ++cell) {
    const uint8_t code = characters[cell];
    const int left = int(cell % 16) * 24;
    const int top = int(cell / 16) * 20;
    const int covered = int((metrics.glyphs[code].right - metrics.glyphs[code].left) * 512);
    int inside = 0;
    for (int y = top; y < top + 20; ++y) {
      for (int x = left; x < left + 24; ++x) {
        if (alpha(x, y) > 0) {
          EXPECT_LT(x - left, covered) << "character " << int(code);
          ++inside;
        }
      }
    }
    EXPECT_EQ(inside > 0, code != ' ') << int(code);
  }
  // The metrics name "Я" by its byte in code page 1251.
  EXPECT_NE(font.metrics.find("\xDF\t"), std::string::npos);
}

TEST(FontWriter, FontsItCannotWriteSayWhy) {
  WrittenFont font;
  std::string why;
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>(64, 'x'), std::vector<uint8_t>{}}) {
    EXPECT_FALSE(WriteFont(bytes, Spec(), font, &why));
    EXPECT_EQ(why, "not a TrueType font");
  }
  FontSpec narrow = Spec();
  narrow.cellWidth = 8;
  EXPECT_FALSE(WriteFont(TrueType("DejaVuSans.ttf"), narrow, font, &why));
  EXPECT_NE(why.find("does not fit a cell of 8 x 20"), std::string::npos) << why;
}
