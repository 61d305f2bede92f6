// A font's ".fnt" metrics read with an extra width and a spacing taken from
// the first two bytes: a good file gives finite glyph rectangles inside the
// texture's width and height (plus the extra width), and advances no wider
// than the longest glyph allows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuietLog.h"
#include "ui/PFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  // The text reader logs a text it refuses.
  QuietFuzzLog();
  const float extraWidth = float(data[0] % 17);
  const int32_t spacing = int32_t(data[1] % 33) - 16;
  SPFontMetrics metrics;
  int line = 0;
  std::string why;
  if (!ReadFontMetrics(data + 2, size - 2, "fuzz.fnt", extraWidth, spacing, metrics, &line, &why)) {
    if (line < 1 || why.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  if (metrics.cellWidth * 16 > metrics.textureWidth ||
      metrics.cellHeight * 10 > metrics.textureHeight) {
    __builtin_trap();
  }
  for (int code = 0; code < 256; ++code) {
    const SPGlyphRect& glyph = metrics.glyphs[code];
    const float advance = metrics.advances[code];
    for (float value : {glyph.left, glyph.top, glyph.right, glyph.bottom, advance}) {
      if (!std::isfinite(value)) {
        __builtin_trap();
      }
    }
    if (glyph.left < 0 || glyph.left >= 1 || glyph.top < 0 || glyph.bottom > 1.0001f ||
        advance > 4096 + 16 + 16) {
      __builtin_trap();
    }
  }
  return 0;
}
