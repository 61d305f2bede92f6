// "Data\Fonts\fonts.dat" as the font manager loads it: each line names a
// font (metrics in a ".fnt" file beside the list) with its extra width, order
// and spacing. Three fonts' metrics are there; whatever the list says, a
// font made has a positive line height.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzGameFolder.h"
#include "ui/PFont.h"

namespace {

// Metrics of a font with a few glyphs, in the format of tools/fontgen.
constexpr char kMetrics[] = "width\t256\nheight\t256\nx\t16\ny\t20\nspace\t4\nA\t10\n/\t5\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  static const bool metrics = [] {
    for (const char* name : {"small", "menu", "mono"}) {
      WriteGameFile(std::string("Data/Fonts/") + name + ".fnt", kMetrics);
    }
    return true;
  }();
  (void)metrics;
  WriteGameFile("Data/Fonts/fonts.dat", data, size);
  SPFontManager fonts;
  fonts.LoadFonts();
  for (const char* name : {"small", "menu", "mono"}) {
    if (const SPFont* font = fonts.GetFont(name)) {
      if (!(font->GetLineHeight() > 0) || !std::isfinite(font->GetExtraWidth())) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
