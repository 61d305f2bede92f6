/*
 * Builds procedural RGBA8 textures and encodes them as DDS files. PaintSquare fills a square level
 * by calling a per-pixel colour function, and Put clamps each channel to 0..1, scales it to a byte
 * and writes opaque alpha. The Make* painters mix per-pixel hash noise (Noise) with smoothly
 * interpolated value noise (SmoothNoise). WriteDdsTexture wraps a picture in a one-level RGBA8
 * image and builds the mip chain while the levels still hold pixels. Only after that does it
 * replace every level's bytes with stb_dxt blocks and pass the image to EncodeDds.
 */
#include "levelgen/DdsWriter.h"

#include <cstring>
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/ImageWriter.h"

namespace levelgen {
namespace {

// Compresses one RGBA8 level into DXT1 or DXT5 blocks; edge blocks repeat
// the last row and column.
void CompressLevel(PImageLevel& level, bool alpha) {
  // Block counts round up: a 6 x 5 level needs 2 x 2 blocks, at 8 bytes per DXT1 block or 16 per
  // DXT5 block.
  const uint32_t bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
  std::vector<uint8_t> blocks(size_t(bw) * bh * (alpha ? 16 : 8));
  uint8_t* out = blocks.data();
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      uint8_t source[64];
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t px = std::min(bx * 4 + x, level.width - 1);
          const uint32_t py = std::min(by * 4 + y, level.height - 1);
          // source holds the block's 16 pixels row by row, 4 bytes each, the layout
          // stb_compress_dxt_block reads.
          std::copy_n(&level.pixels[(size_t(py) * level.width + px) * 4], 4,
                      &source[(y * 4 + x) * 4]);
        }
      }
      // The third argument selects the DXT5 layout, with an alpha block before the colour block.
      stb_compress_dxt_block(out, source, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
      out += alpha ? 16 : 8;
    }
  }
  // Only the bytes change: width and height keep the pixel size, not the block count.
  level.pixels = std::move(blocks);
}

float Noise(int x, int y, uint32_t seed) {
  // Unsigned multiplication wraps modulo 2^32, so negative lattice coordinates hash as well. The
  // low 16 bits divided by 65535 give a value in [0, 1].
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth value noise with the given cell size in pixels; with a period (in
// cells) above 0 it repeats, so a tiled texture shows no seams.
float SmoothNoise(float x, float y, float cell, uint32_t seed, int period = 0) {
  // Example: x = 30 with cell 24 gives fx = 1.25, ix = 1, tx = 0.25.
  const float fx = x / cell, fy = y / cell;
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  const float tx = fx - float(ix), ty = fy - float(iy);
  const auto at = [&](int i, int j) {
    // With period 32, lattice column 32 hashes like column 0, so the last cell blends into the
    // first. A period of 0 (for example size / 8 when size < 8) disables the wrap.
    return period > 0 ? Noise(i % period, j % period, seed) : Noise(i, j, seed);
  };
  const float a = at(ix, iy), b = at(ix + 1, iy);
  const float c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
  // Smoothstep weights have zero slope at the lattice points, so no creases show along cell lines.
  // For tx = 0.25, sx = 0.0625 * 2.5 = 0.15625.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

void Put(PImageLevel& level, uint32_t x, uint32_t y, float r, float g, float b) {
  uint8_t* p = &level.pixels[(size_t(y) * level.width + x) * 4];
  // Truncates rather than rounds: 1.0 gives 255 and 0.5 gives 127.
  p[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255);
  p[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255);
  p[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255);
  // Alpha is always 255, so a DXT5 alpha block encodes a fully opaque level.
  p[3] = 255;
}

struct Rgb {
  float r, g, b;
};

// A square picture of `size` pixels, each the colour paint(x, y) gives.
template <class Paint>
PImageLevel PaintSquare(int size, Paint&& paint) {
  PImageLevel level;
  level.width = level.height = uint32_t(size);
  level.pixels.resize(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgb c = paint(x, y);
      Put(level, uint32_t(x), uint32_t(y), c.r, c.g, c.b);
    }
  }
  return level;
}

}  // namespace

std::vector<uint8_t> WriteDdsTexture(const PImageLevel& picture, DdsFormat format, bool mips) {
  PImage image;
  image.format = PPixelFormat::RGBA8;
  image.levelCount = 1;
  image.levels.push_back(picture);
  if (mips) {
    // Must come before compression, while the levels are still RGBA8.
    CompleteMipChain(&image);
  }
  if (format != DdsFormat::Uncompressed) {
    const bool alpha = format == DdsFormat::Dxt5;
    for (PImageLevel& level : image.levels) {
      CompressLevel(level, alpha);
    }
    image.format = alpha ? PPixelFormat::DXT5 : PPixelFormat::DXT1;
  }
  return EncodeDds(image);
}

PImageLevel MakeTerrainColour(int size, float extent, float bandStartX, float bandEndX,
                              float bandWidth) {
  // Pixel centres are used (+0.5). Example: size 1024 over 3000 m gives about 2.93 m per pixel.
  const float metresPerPixel = extent / float(size);
  return PaintSquare(size, [&](int x, int y) -> Rgb {
    // Texture row 0 is the terrain quad's -y edge (its first texture
    // coordinates run (0, 0) at (-W/2, -H/2)).
    const float wx = (float(x) + 0.5f) * metresPerPixel - extent / 2;
    const float wy = (float(y) + 0.5f) * metresPerPixel - extent / 2;
    // Two octaves, with 24-pixel cells at weight 0.6 and 5-pixel cells at weight 0.4, keep n in
    // [0, 1].
    const float n = SmoothNoise(float(x), float(y), 24, 1) * 0.6f +
                    SmoothNoise(float(x), float(y), 5, 2) * 0.4f;
    float r = 0.28f + 0.12f * n, g = 0.45f + 0.15f * n, b = 0.18f + 0.06f * n;
    // A worn earth band under the road.
    if (bandEndX > bandStartX && wx >= bandStartX && wx <= bandEndX) {
      const float d = std::fabs(wy);
      if (d < bandWidth) {
        // At the centre line (t = 0) the colour is pure earth, at d = bandWidth / 2 it is half
        // earth, half grass, and at the band's edge it is grass.
        const float t = d / bandWidth;
        r = r * t + 0.45f * (1 - t);
        g = g * t + 0.38f * (1 - t);
        b = b * t + 0.28f * (1 - t);
      }
    }
    return {r, g, b};
  });
}

PImageLevel MakeTerrainDetail(int size) {
  return PaintSquare(size, [&](int x, int y) -> Rgb {
    // Around mid grey, so that a doubled blend keeps the colour's level.
    const float n = 0.5f + 0.12f * (SmoothNoise(float(x), float(y), 8, 3, size / 8) - 0.5f) +
                    0.1f * (Noise(x, y, 4) - 0.5f);
    return {n, n, n};
  });
}

PImageLevel MakeGrass(int size) {
  return PaintSquare(size, [&](int x, int y) -> Rgb {
    const float n =
        SmoothNoise(float(x), float(y), 16, 5, size / 16) * 0.6f + Noise(x, y, 6) * 0.4f;
    return {0.25f + 0.15f * n, 0.45f + 0.25f * n, 0.15f + 0.08f * n};
  });
}

PImageLevel MakeAsphalt(int size) {
  return PaintSquare(size, [&](int x, int y) -> Rgb {
    float n =
        0.36f + 0.08f * Noise(x, y, 7) + 0.06f * SmoothNoise(float(x), float(y), 8, 8, size / 8);
    // A white line along each edge.
    const float u = (float(x) + 0.5f) / float(size);
    // For size 128 this whitens five columns on each side, x = 0..4 and x = 123..127.
    if (u < 0.04f || u > 0.96f) {
      n = 0.85f;
    }
    return {n, n, n * 0.95f};
  });
}

PImageLevel MakeKerb(int size) {
  return PaintSquare(size, [&](int x, int y) -> Rgb {
    const float n = 0.06f * Noise(x, y, 11);
    const float u = (float(x) + 0.5f) / float(size);
    const float v = (float(y) + 0.5f) / float(size);
    // For size 64, x 38..63 is concrete, and x below that is red in the upper half of v and white
    // in the lower half.
    if (u >= kKerbFaceU) {
      const float grey = 0.62f + n;
      return {grey, grey, grey * 0.96f};
    }
    if (v < 0.5f) {
      return {0.78f + n, 0.1f + n, 0.08f + n};
    }
    return {0.9f + n, 0.9f + n, 0.88f + n};
  });
}

}  // namespace levelgen
