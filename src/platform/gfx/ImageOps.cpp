/*
 * Converts in-memory images between DXT block compression and RGBA8 and reshapes their mip chains.
 * DXT blocks are decoded here one 4x4 block at a time, and DXT5 encoding goes through stb_dxt. The
 * public operations walk every level of every face in face-major order and update format or
 * levelCount only after the pixels are replaced. Resizing and mip completion decompress first,
 * because Bilinear and HalfSize read four bytes per pixel.
 */
#include <cstring>
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/Image.h"

namespace {

uint32_t Rgb565ToRgba(uint16_t c, uint8_t* out) {
  const uint32_t r = (c >> 11) & 31;
  const uint32_t g = (c >> 5) & 63;
  const uint32_t b = c & 31;
  // Each channel is widened by copying its top bits into the freed low bits, so 0 stays 0 and
  // 5-bit 31 becomes 248 | 7 = 255.
  out[0] = uint8_t((r << 3) | (r >> 2));
  out[1] = uint8_t((g << 2) | (g >> 4));
  out[2] = uint8_t((b << 3) | (b >> 2));
  out[3] = 255;
  return 0;
}

// The colour part of a block: 8 bytes, two 5:6:5 end points and 2-bit indices.
// DXT1 blocks whose first end point is not above the second have a
// transparent fourth colour; the other formats always use four colours.
void DecodeColorBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4]) {
  const uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
  const uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
  uint8_t colors[4][4];
  Rgb565ToRgba(c0, colors[0]);
  Rgb565ToRgba(c1, colors[1]);
  // Four-colour mode puts the two extra colours at thirds between the end points; three-colour
  // mode puts their midpoint third and transparent black fourth.
  if (!dxt1 || c0 > c1) {
    for (int i = 0; i < 3; ++i) {
      colors[2][i] = uint8_t((2 * colors[0][i] + colors[1][i]) / 3);
      colors[3][i] = uint8_t((colors[0][i] + 2 * colors[1][i]) / 3);
    }
    colors[2][3] = colors[3][3] = 255;
  } else {
    for (int i = 0; i < 3; ++i) {
      colors[2][i] = uint8_t((colors[0][i] + colors[1][i]) / 2);
      colors[3][i] = 0;
    }
    colors[2][3] = 255;
    colors[3][3] = 0;
  }
  // Texel i takes bits 2i and 2i+1, with texels running left to right along each row of the block,
  // top row first.
  const uint32_t bits = uint32_t(block[4]) | (uint32_t(block[5]) << 8) |
                        (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
  for (int i = 0; i < 16; ++i) {
    std::memcpy(out[i], colors[(bits >> (2 * i)) & 3], 4);
  }
}

void DecodeBlock(PPixelFormat format, const uint8_t* block, uint8_t out[16][4]) {
  if (format == PPixelFormat::DXT1) {
    DecodeColorBlock(block, true, out);
    return;
  }
  // DXT3 and DXT5 blocks hold 8 bytes of alpha first and a four-colour block after it.
  DecodeColorBlock(block + 8, false, out);
  if (format == PPixelFormat::DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Two 4-bit alphas per byte, low nibble first; multiplying by 17 maps 15 to 255.
      const uint8_t nibble = (block[i / 2] >> ((i % 2) * 4)) & 15;
      out[i][3] = uint8_t(nibble * 17);
    }
    return;
  }
  const uint8_t a0 = block[0];
  const uint8_t a1 = block[1];
  uint8_t alphas[8] = {a0, a1};
  // With a0 above a1, six values lie between them at sevenths; otherwise four lie at fifths, and
  // the last two entries are fixed at 0 and 255. For a0 = 255 and a1 = 0, entry 2 is 6 * 255 / 7 =
  // 218.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) {
      alphas[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    }
  } else {
    for (int i = 1; i < 5; ++i) {
      alphas[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
    }
    alphas[6] = 0;
    alphas[7] = 255;
  }
  // The six index bytes form a 48-bit word with a 3-bit index per texel.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) {
    bits |= uint64_t(block[2 + i]) << (8 * i);
  }
  for (int i = 0; i < 16; ++i) {
    out[i][3] = alphas[(bits >> (3 * i)) & 7];
  }
}

size_t BlockBytes(PPixelFormat format) {
  return format == PPixelFormat::DXT1 ? 8 : 16;
}

void DecompressLevel(PPixelFormat format, PImageLevel* level) {
  // Blocks are counted rounded up, so a 5x3 level reads 2x1 blocks; texels past the edge are
  // decoded but not stored. The pixels must hold the level's full LevelByteSize.
  std::vector<uint8_t> rgba(size_t(level->width) * level->height * 4);
  const uint32_t blocksWide = (level->width + 3) / 4;
  const uint32_t blocksHigh = (level->height + 3) / 4;
  const size_t blockBytes = BlockBytes(format);
  for (uint32_t by = 0; by < blocksHigh; ++by) {
    for (uint32_t bx = 0; bx < blocksWide; ++bx) {
      uint8_t texels[16][4];
      DecodeBlock(format, level->pixels.data() + (size_t(by) * blocksWide + bx) * blockBytes,
                  texels);
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t px = bx * 4 + x;
          const uint32_t py = by * 4 + y;
          if (px < level->width && py < level->height) {
            std::memcpy(&rgba[(size_t(py) * level->width + px) * 4], texels[y * 4 + x], 4);
          }
        }
      }
    }
  }
  level->pixels = std::move(rgba);
}

void CompressLevelDxt5(PImageLevel* level) {
  const uint32_t blocksWide = (level->width + 3) / 4;
  const uint32_t blocksHigh = (level->height + 3) / 4;
  // Sixteen bytes per DXT5 block, stored row of blocks by row. The edge clamping below needs a
  // level of at least 1x1.
  std::vector<uint8_t> blocks(size_t(blocksWide) * blocksHigh * 16);
  for (uint32_t by = 0; by < blocksHigh; ++by) {
    for (uint32_t bx = 0; bx < blocksWide; ++bx) {
      uint8_t texels[16 * 4];
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          // Blocks past the edge repeat the last row and column.
          const uint32_t px = std::min(bx * 4 + x, level->width - 1);
          const uint32_t py = std::min(by * 4 + y, level->height - 1);
          std::memcpy(&texels[(y * 4 + x) * 4],
                      &level->pixels[(size_t(py) * level->width + px) * 4], 4);
        }
      }
      // An alpha argument of 1 asks for the alpha part DXT5 carries.
      stb_compress_dxt_block(&blocks[(size_t(by) * blocksWide + bx) * 16], texels, 1,
                             STB_DXT_HIGHQUAL);
    }
  }
  level->pixels = std::move(blocks);
}

PImageLevel Bilinear(const PImageLevel& source, uint32_t width, uint32_t height) {
  PImageLevel result;
  result.width = width;
  result.height = height;
  result.pixels.resize(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    // Destination pixel centres map onto source pixel centres, clamped at the first row and
    // column, and y1 and x1 repeat the last one. Widening 3 to 4 maps x = 0 to -0.125, clamped to
    // 0, and x = 3 to 2.125, so x0 = x1 = 2.
    const float fy =
        std::max(0.0f, (float(y) + 0.5f) * float(source.height) / float(height) - 0.5f);
    const uint32_t y0 = std::min(uint32_t(fy), source.height - 1);
    const uint32_t y1 = std::min(y0 + 1, source.height - 1);
    const float ty = fy - float(y0);
    for (uint32_t x = 0; x < width; ++x) {
      const float fx =
          std::max(0.0f, (float(x) + 0.5f) * float(source.width) / float(width) - 0.5f);
      const uint32_t x0 = std::min(uint32_t(fx), source.width - 1);
      const uint32_t x1 = std::min(x0 + 1, source.width - 1);
      const float tx = fx - float(x0);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](uint32_t px, uint32_t py) {
          return float(source.pixels[(size_t(py) * source.width + px) * 4 + c]);
        };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        result.pixels[(size_t(y) * width + x) * 4 + c] =
            uint8_t(std::clamp(top + (bottom - top) * ty + 0.5f, 0.0f, 255.0f));
      }
    }
  }
  return result;
}

PImageLevel HalfSize(const PImageLevel& source) {
  PImageLevel result;
  // Each dimension halves but never below 1. A column or row past the source edge, as in a 1-wide
  // level, is clamped to the last one, and adding 2 rounds the average of four.
  result.width = std::max(1u, source.width / 2);
  result.height = std::max(1u, source.height / 2);
  result.pixels.resize(size_t(result.width) * result.height * 4);
  for (uint32_t y = 0; y < result.height; ++y) {
    for (uint32_t x = 0; x < result.width; ++x) {
      const uint32_t sx0 = std::min(x * 2, source.width - 1);
      const uint32_t sx1 = std::min(x * 2 + 1, source.width - 1);
      const uint32_t sy0 = std::min(y * 2, source.height - 1);
      const uint32_t sy1 = std::min(y * 2 + 1, source.height - 1);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](uint32_t px, uint32_t py) {
          return uint32_t(source.pixels[(size_t(py) * source.width + px) * 4 + c]);
        };
        result.pixels[(size_t(y) * result.width + x) * 4 + c] =
            uint8_t((at(sx0, sy0) + at(sx1, sy0) + at(sx0, sy1) + at(sx1, sy1) + 2) / 4);
      }
    }
  }
  return result;
}

// Counts levels down to 1x1: 8x2 gives 8x2, 4x1, 2x1 and 1x1, so 4.
uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

}  // namespace

bool IsCompressed(PPixelFormat format) {
  return format != PPixelFormat::RGBA8;
}

size_t LevelByteSize(PPixelFormat format, uint32_t width, uint32_t height) {
  if (!IsCompressed(format)) {
    return size_t(width) * height * 4;
  }
  // Compressed sizes count whole 4x4 blocks: a 5x5 DXT1 level needs 2 * 2 * 8 = 32 bytes.
  return size_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(format);
}

uint32_t RoundUpToPowerOfTwo(uint32_t value) {
  uint32_t result = 1;
  // 0 and 1 give 1 and 5 gives 8. The loop stops at 2^31, so larger values cannot shift the result
  // to zero.
  while (result < value && result < 0x80000000u) {
    result <<= 1;
  }
  return result;
}

void DecompressImage(PImage* image) {
  if (!IsCompressed(image->format)) {
    return;
  }
  for (PImageLevel& level : image->levels) {
    DecompressLevel(image->format, &level);
  }
  image->format = PPixelFormat::RGBA8;
}

void CompressImageDxt5(PImage* image) {
  if (image->format != PPixelFormat::RGBA8) {
    return;
  }
  for (PImageLevel& level : image->levels) {
    CompressLevelDxt5(&level);
  }
  image->format = PPixelFormat::DXT5;
}

void DropMipChain(PImage* image) {
  if (image->levelCount <= 1) {
    return;
  }
  std::vector<PImageLevel> kept;
  for (uint32_t face = 0; face < image->faceCount; ++face) {
    // Level 0 of face f is levels[f * levelCount]; after the move it sits at levels[f], which is
    // Level(f, 0) once levelCount is 1.
    kept.push_back(std::move(image->Level(face, 0)));
  }
  image->levels = std::move(kept);
  image->levelCount = 1;
}

void ResizeToPowerOfTwo(PImage* image) {
  const uint32_t width = RoundUpToPowerOfTwo(image->Width());
  const uint32_t height = RoundUpToPowerOfTwo(image->Height());
  if (width == image->Width() && height == image->Height()) {
    return;
  }
  // Dropping the chain first means only top levels are decompressed and stretched. A 300x200 image
  // becomes a single 512x256 level.
  DropMipChain(image);
  DecompressImage(image);
  for (PImageLevel& level : image->levels) {
    level = Bilinear(level, width, height);
  }
}

void CompleteMipChain(PImage* image) {
  const uint32_t wanted = FullChainLength(image->Width(), image->Height());
  // An image whose chain is already full returns early and keeps its compression.
  if (image->levelCount >= wanted || image->levels.empty()) {
    return;
  }
  DecompressImage(image);
  std::vector<PImageLevel> levels;
  // Faces are rebuilt one after another, so each new level halves the previous level of the same
  // face: 8x8 with two levels gains 2x2 and 1x1.
  for (uint32_t face = 0; face < image->faceCount; ++face) {
    for (uint32_t level = 0; level < wanted; ++level) {
      if (level < image->levelCount) {
        levels.push_back(std::move(image->Level(face, level)));
      } else {
        levels.push_back(HalfSize(levels.back()));
      }
    }
  }
  image->levels = std::move(levels);
  image->levelCount = wanted;
}
