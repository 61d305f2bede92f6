// Texture files of plain colours for tests, written with the game's own TGA
// writer. Colours are ARGB words.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/ImageWriter.h"

// `top` above row `split`, `bottom` from it on.
inline std::vector<uint8_t> TwoToneTga(uint32_t width, uint32_t height, uint32_t split,
                                       uint32_t top, uint32_t bottom) {
  PImageLevel level;
  level.width = width;
  level.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t c = y < split ? top : bottom;
    for (uint32_t x = 0; x < width; ++x) {
      level.pixels.insert(level.pixels.end(),
                          {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
    }
  }
  return EncodeTga(level, true, false);
}

inline std::vector<uint8_t> SolidTga(uint32_t width, uint32_t height, uint32_t color) {
  return TwoToneTga(width, height, height, color, color);
}
