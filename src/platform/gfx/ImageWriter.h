// Writers of the two texture file formats the game's data uses, for the tools
// that make demo data and for test fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Image.h"

// A 32-bit TGA of one RGBA8 level. bottomUp stores the rows from the bottom (the
// format's usual order); rle packs runs of equal pixels.
std::vector<uint8_t> EncodeTga(const PImageLevel& level, bool bottomUp, bool rle);

// A DDS file of the image as it is: every face and level, DXT1/3/5 blocks or
// 32-bit A8R8G8B8 pixels.
std::vector<uint8_t> EncodeDds(const PImage& image);
