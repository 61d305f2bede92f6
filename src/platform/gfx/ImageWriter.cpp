/*
 * Serialises images into TGA and DDS byte streams held in memory, writing every multi-byte field
 * low byte first through the two put helpers. EncodeTga writes an 18-byte header, then one level's
 * RGBA8 pixels as BGRA, either raw or as run-length packets that never cross a row. EncodeDds
 * writes the magic, a 124-byte header and a pixel-format block, then every entry of image.levels
 * in stored order. DXT blocks are copied unchanged, and RGBA8 pixels are swizzled to BGRA.
 */
#include "platform/gfx/ImageWriter.h"

#include <array>
#include <cstring>

namespace {

// Low byte first, so Put16(out, 0x1234) appends 0x34 then 0x12; bits above 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// Two little-endian halves, so 0x11223344 appends 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeTga(const PImageLevel& level, bool bottomUp, bool rle) {
  std::vector<uint8_t> out;
  out.push_back(0);             // no image id
  out.push_back(0);             // no colour map
  out.push_back(rle ? 10 : 2);  // true colour, plain or run-length
  out.insert(out.end(), 5, 0);  // colour map description
  Put16(out, 0);                // origin x
  Put16(out, 0);                // origin y
  Put16(out, level.width);
  Put16(out, level.height);
  out.push_back(32);
  // Bit 0x20 marks the first stored row as the top; with bottomUp it stays clear and the pixel
  // lambda flips rows to match.
  out.push_back(uint8_t(8 | (bottomUp ? 0 : 0x20)));  // 8 alpha bits; top-left origin flag
  // Pixels are stored B, G, R, A.
  auto pixel = [&](uint32_t x, uint32_t y) {
    // With bottomUp, output row y reads source row height-1-y; for height 4, output row 0 comes
    // from source row 3.
    const uint32_t row = bottomUp ? level.height - 1 - y : y;
    const uint8_t* p = &level.pixels[(size_t(row) * level.width + x) * 4];
    return std::array<uint8_t, 4>{p[2], p[1], p[0], p[3]};
  };
  for (uint32_t y = 0; y < level.height; ++y) {
    uint32_t x = 0;
    while (x < level.width) {
      if (!rle) {
        const auto p = pixel(x, y);
        out.insert(out.end(), p.begin(), p.end());
        ++x;
        continue;
      }
      // Runs stay within a row and hold at most 128 pixels.
      uint32_t run = 1;
      // The repeat grows while the next pixel equals the first, up to 128, because the packet
      // header stores run-1 in seven bits.
      while (x + run < level.width && run < 128 && pixel(x + run, y) == pixel(x, y)) {
        ++run;
      }
      if (run > 1) {
        out.push_back(uint8_t(0x80 | (run - 1)));
        const auto p = pixel(x, y);
        out.insert(out.end(), p.begin(), p.end());
      } else {
        uint32_t raw = 1;
        // A raw packet grows until the pixel after it starts a repeat, which is left to the next
        // run packet. For the row A A B C C: x=0 gives 0x81 A, x=2 gives 0x00 B (it stops because
        // pixels 3 and 4 match), and x=3 gives 0x81 C.
        while (x + raw < level.width && raw < 128 &&
               !(x + raw + 1 < level.width && pixel(x + raw, y) == pixel(x + raw + 1, y))) {
          ++raw;
        }
        out.push_back(uint8_t(raw - 1));
        for (uint32_t i = 0; i < raw; ++i) {
          const auto p = pixel(x + i, y);
          out.insert(out.end(), p.begin(), p.end());
        }
        run = raw;
      }
      x += run;
    }
  }
  return out;
}

std::vector<uint8_t> EncodeDds(const PImage& image) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'D', 'D', 'S', ' '});
  const bool compressed = IsCompressed(image.format);
  Put32(out, 124);
  Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (image.levelCount > 1 ? 0x20000 : 0) |
                 (compressed ? 0x80000 : 0x8));
  Put32(out, image.Height());
  Put32(out, image.Width());
  // For DXT this field holds the top level's byte size; for 32-bit pixels it holds the row pitch,
  // so width 64 gives 256.
  Put32(out, compressed ? uint32_t(LevelByteSize(image.format, image.Width(), image.Height()))
                        : image.Width() * 4);
  Put32(out, 0);  // depth
  Put32(out, image.levelCount);
  out.insert(out.end(), 44, 0);  // reserved
  Put32(out, 32);                // pixel format
  if (compressed) {
    Put32(out, 0x4);
    const char* fourCC = image.format == PPixelFormat::DXT1   ? "DXT1"
                         : image.format == PPixelFormat::DXT3 ? "DXT3"
                                                              : "DXT5";
    out.insert(out.end(), fourCC, fourCC + 4);
    out.insert(out.end(), 20, 0);
  } else {
    Put32(out, 0x40 | 0x1);
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
  }
  Put32(out, 0x1000 | (image.levelCount > 1 ? 0x400008 : 0) | (image.IsCube() ? 0x8 : 0));
  Put32(out, image.IsCube() ? 0x200 | 0xFC00 : 0);
  out.insert(out.end(), 12, 0);  // caps3, caps4, reserved
  for (const PImageLevel& level : image.levels) {
    if (compressed) {
      out.insert(out.end(), level.pixels.begin(), level.pixels.end());
      continue;
    }
    // The i + 3 bound skips any trailing partial pixel; R and B swap so each pixel, read as a
    // little-endian word, fits the masks above.
    for (size_t i = 0; i + 3 < level.pixels.size(); i += 4) {
      out.push_back(level.pixels[i + 2]);
      out.push_back(level.pixels[i + 1]);
      out.push_back(level.pixels[i]);
      out.push_back(level.pixels[i + 3]);
    }
  }
  return out;
}
