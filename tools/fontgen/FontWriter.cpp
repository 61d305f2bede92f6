/*
 * Rasterises a TrueType font with stb_truetype into a single-channel coverage grid of 16 by 10
 * cells, then turns that grid into an RGBA texture of white glyphs over a shadow and builds the
 * metrics text. FontCharacters fixes which byte each cell holds. WriteFont first measures every
 * character to choose one shared left margin. It then writes each character's advance to the
 * metrics, checks that the glyph fits, and copies its bitmap into the grid. The shadow pass runs
 * only after every glyph is placed, because it reads neighbouring texels.
 */
#include "fontgen/FontWriter.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Encoding.h"

namespace {

constexpr int kColumns = 16;
constexpr int kRows = 10;
// Glyphs start at least this far into their cells (further when one reaches
// left of its origin); the shadow lies this far below and to the right.
constexpr int kMargin = 1;
constexpr int kShadowOffset = 1;
constexpr float kShadowStrength = 0.8f;

// Doubles from 1 until the value is reached: 16 cells of 16 give 256, and 10 cells of 20 give 200,
// which rounds up to 256.
int PowerOfTwoAtLeast(int value) {
  int size = 1;
  while (size < value) {
    size *= 2;
  }
  return size;
}

std::string Hex(uint32_t codePoint) {
  char text[16];
  // %04X pads to at least four hex digits, so 0x41 becomes "U+0041".
  std::snprintf(text, sizeof(text), "U+%04X", codePoint);
  return text;
}

}  // namespace

const std::vector<uint8_t>& FontCharacters() {
  // Built once, on the first call: 95 ASCII bytes, 64 bytes from 0xC0 to 0xFF and one more make
  // 160, exactly kColumns times kRows.
  static const std::vector<uint8_t> characters = [] {
    std::vector<uint8_t> list;
    for (int c = 32; c < 127; ++c) {
      list.push_back(uint8_t(c));
    }
    for (int c = 0xC0; c <= 0xFF; ++c) {
      list.push_back(uint8_t(c));
    }
    list.push_back(0xB8);  // ё
    return list;
  }();
  return characters;
}

std::string FontListLine(const FontSpec& spec) {
  char numbers[96];
  // %g drops trailing zeros, so the defaults give the name followed by "\t2\t0\t0".
  std::snprintf(numbers, sizeof(numbers), "\t%g\t%d\t%d", double(spec.extraWidth), spec.order,
                spec.spacing);
  return spec.name + numbers;
}

bool WriteFont(const std::vector<uint8_t>& trueType, const FontSpec& spec, WrittenFont& font,
               std::string* why) {
  // stb_truetype trusts its input: the file is a font of the system's own
  // packages; only its tag is looked at first.
  constexpr size_t kHeaderSize = 16;
  stbtt_fontinfo info;
  // The header read stays within the buffer only because of the size check; shorter input counts
  // as not a font.
  const int offset =
      trueType.size() >= kHeaderSize ? stbtt_GetFontOffsetForIndex(trueType.data(), 0) : -1;
  if (offset < 0 || !stbtt_InitFont(&info, trueType.data(), offset)) {
    *why = "not a TrueType font";
    return false;
  }
  const float scale = stbtt_ScaleForPixelHeight(&info, spec.pixelHeight);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // The ascent is rounded up so the tallest glyph's top row starts at or below the cell's margin
  // row.
  const int baseline = int(std::ceil(float(ascent) * scale)) + kMargin;

  const int width = PowerOfTwoAtLeast(kColumns * spec.cellWidth);
  const int height = PowerOfTwoAtLeast(kRows * spec.cellHeight);
  std::vector<float> coverage(size_t(width) * size_t(height), 0.0f);
  // The texels a quad covers: its width scaled by W / (W + extra width).
  const float quadScale = float(width) / (float(width) + spec.extraWidth);

  const std::vector<uint8_t>& characters = FontCharacters();
  // Every glyph's origin one margin into its cell, room for the one reaching
  // furthest to the left.
  int margin = kMargin;
  // Some glyphs reach left of their origin; one with x0 of -2 raises the margin from 1 to 2 for
  // every cell.
  for (const uint8_t byte : characters) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info, int(Cp1251ToUnicode(byte)), scale, scale, &x0, &y0, &x1,
                                &y1);
    margin = std::max(margin, -x0);
  }
  font.metrics = "width\t" + std::to_string(width) + "\nheight\t" + std::to_string(height) +
                 "\nx\t" + std::to_string(spec.cellWidth) + "\ny\t" +
                 std::to_string(spec.cellHeight) + "\n";
  std::vector<uint8_t> bitmap;
  for (size_t cell = 0; cell < characters.size(); ++cell) {
    const uint8_t byte = characters[cell];
    const uint32_t codePoint = Cp1251ToUnicode(byte);
    const int glyph = stbtt_FindGlyphIndex(&info, int(codePoint));
    // Glyph index 0 is the font's missing-glyph shape, so the character is treated as absent.
    if (glyph == 0) {
      *why = spec.file + " has no glyph for " + Hex(codePoint);
      return false;
    }
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    // The rounded advance is used both in the metrics and in the quad check below.
    const int glyphWidth = int(std::lround(float(advance) * scale));
    // The space byte is written as the word "space"; every other byte is written as itself.
    font.metrics += (byte == ' ' ? std::string("space") : std::string(1, char(byte))) + "\t" +
                    std::to_string(glyphWidth) + "\n";

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) {
      continue;  // nothing to draw (the blank)
    }
    // Example: advance 9, spacing 0, extra width 2 and a texture 256 wide give 11 times 256/258,
    // which floors to 10 texels.
    const int quadTexels =
        int(std::floor(float(glyphWidth + spec.spacing + spec.extraWidth) * quadScale));
    // The ink's right edge plus its shadow, measured from the cell's left edge.
    const int right = margin + x1 + kShadowOffset;
    // A quad reaching into the next cell would show a sliver of its glyph.
    if (baseline + y0 < 0 || right > quadTexels || quadTexels > spec.cellWidth ||
        baseline + y1 + kShadowOffset > spec.cellHeight) {
      *why = Hex(codePoint) + " (" + std::to_string(x0) + ".." + std::to_string(x1) + " by " +
             std::to_string(y0) + ".." + std::to_string(y1) + ", advance " +
             std::to_string(glyphWidth) + ") does not fit a cell of " +
             std::to_string(spec.cellWidth) + " x " + std::to_string(spec.cellHeight) +
             " or its quad of " + std::to_string(quadTexels) + " texels";
      return false;
    }
    const int w = x1 - x0;
    const int h = y1 - y0;
    // assign zeroes the reused buffer at the new size before stb draws into it.
    bitmap.assign(size_t(w) * size_t(h), 0);
    stbtt_MakeGlyphBitmap(&info, bitmap.data(), w, h, w, scale, scale, glyph);
    // Cell 17 lies in column 1 of row 1.
    const int left = int(cell % kColumns) * spec.cellWidth + margin + x0;
    const int top = int(cell / kColumns) * spec.cellHeight + baseline + y0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        coverage[size_t(top + y) * size_t(width) + size_t(left + x)] =
            float(bitmap[size_t(y) * size_t(w) + size_t(x)]) / 255.0f;
      }
    }
  }

  // White glyphs over their shadow: alpha = c + s (1 - c), colour c / alpha.
  font.texture.width = uint32_t(width);
  font.texture.height = uint32_t(height);
  font.texture.pixels.assign(size_t(width) * size_t(height) * 4, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float c = coverage[size_t(y) * size_t(width) + size_t(x)];
      // Reading the texel one up and one left puts the shadow one down and one right; the first
      // row and column get none.
      const float s =
          x >= kShadowOffset && y >= kShadowOffset
              ? kShadowStrength *
                    coverage[size_t(y - kShadowOffset) * size_t(width) + size_t(x - kShadowOffset)]
              : 0.0f;
      // Glyph ink over shadow: c of 0 and s of 0.8 give alpha 0.8 and grey 0, a dark shadow, while
      // c of 1 gives alpha 1 and grey 255.
      const float alpha = c + s * (1 - c);
      uint8_t* p = &font.texture.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const uint8_t grey = alpha > 0 ? uint8_t(std::lround(255 * c / alpha)) : 0;
      p[0] = p[1] = p[2] = grey;
      p[3] = uint8_t(std::lround(255 * alpha));
    }
  }
  return true;
}
