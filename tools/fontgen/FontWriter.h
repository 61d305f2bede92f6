// Turns a TrueType font into the game's bitmap font: a glyph texture of 16
// columns and 10 rows of cells and the ".fnt" metrics text, for 160
// characters of code page 1251: the printable ASCII ones, the Russian
// alphabet from "А" to "я", and "ё". Glyphs are white with a soft dark
// shadow one pixel down and right, so text reads over any picture; their
// origins lie a margin into their cells (one pixel, or as far as the glyph
// reaching furthest left needs), their baseline a pixel below the ascent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"

struct FontSpec {
  std::string name;
  // The TrueType file's name (found in the tool's font folder).
  std::string file;
  // The font's size: the height from its highest ascent to its lowest descent.
  float pixelHeight = 16;
  int cellWidth = 16;
  int cellHeight = 20;
  // The game's font list: the quads' extra width, the material order and the
  // spacing between characters.
  float extraWidth = 2;
  int order = 0;
  int spacing = 0;
};

struct WrittenFont {
  PImageLevel texture;
  // The ".fnt" text (bytes of code page 1251).
  std::string metrics;
};

// The code page 1251 bytes of the cells, in cell order.
const std::vector<uint8_t>& FontCharacters();

// Rasterises the TrueType bytes; false with the reason when the font lacks a
// character or a glyph does not fit its cell or its quad.
bool WriteFont(const std::vector<uint8_t>& trueType, const FontSpec& spec, WrittenFont& font,
               std::string* why);

// The font's line in "fonts.dat" (tab-separated, without the line end).
std::string FontListLine(const FontSpec& spec);
