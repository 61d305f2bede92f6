/*
 * Tests the image readers, DXT decompression, texture preparation and DecodeTexture. Most inputs
 * come from the project's TGA and DDS writers, from the BMP and PNG encoders below, or are built
 * byte by byte; they are read back through ReadImage and compared pixel for pixel, or cut short or
 * patched at a header field and then required to fail. In the malformed cases a failed read must
 * leave a non-empty error and no levels. Pixels are four bytes per texel, R, G, B, A, row after
 * row, which At and the helpers assume.
 */
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/Image.h"
#include "platform/gfx/ImageWriter.h"
#include "platform/gfx/TextureLoader.h"

namespace {

// Builds an RGBA8 level whose left half, x < width / 2, repeats one colour along each row so
// run-length packing finds runs, and whose right half varies per pixel; for width 9 that is x
// 0..3. Values wrap through the uint8_t casts, e.g. x = 8 gives 320, stored as 64; alpha is 255 -
// y.
PImageLevel Pattern(uint32_t width, uint32_t height) {
  PImageLevel level;
  level.width = width;
  level.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Runs of equal pixels on the left, distinct pixels on the right.
      const bool run = x < width / 2;
      level.pixels.push_back(uint8_t(run ? 200 : x * 40));
      level.pixels.push_back(uint8_t(y * 60));
      level.pixels.push_back(uint8_t(run ? 10 : x + y));
      level.pixels.push_back(uint8_t(255 - y));
    }
  }
  return level;
}

// Wraps a level as a single-level image, leaving format and faceCount as PImage sets them.
PImage OneLevel(PImageLevel level) {
  PImage image;
  image.levelCount = 1;
  image.levels.push_back(std::move(level));
  return image;
}

bool Read(const std::vector<uint8_t>& file, PImage* image, std::string* error) {
  return ReadImage(file.data(), file.size(), image, error);
}

// Returns the four bytes of texel (x, y); y is widened to size_t before the multiply so the offset
// is computed in size_t.
std::array<uint8_t, 4> At(const PImageLevel& level, uint32_t x, uint32_t y) {
  const uint8_t* p = &level.pixels[(size_t(y) * level.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(TgaReader, ReadsEveryRowOrderAndPacking) {
  const PImageLevel pattern = Pattern(9, 4);
  // All four combinations of row order and run-length packing must read back to the same pixels.
  for (bool bottomUp : {false, true}) {
    for (bool rle : {false, true}) {
      PImage image;
      std::string error;
      ASSERT_TRUE(Read(EncodeTga(pattern, bottomUp, rle), &image, &error)) << error;
      ASSERT_EQ(image.levelCount, 1u);
      EXPECT_EQ(image.format, PPixelFormat::RGBA8);
      EXPECT_EQ(image.Width(), 9u);
      EXPECT_EQ(image.Height(), 4u);
      EXPECT_EQ(image.levels[0].pixels, pattern.pixels)
          << "bottomUp " << bottomUp << " rle " << rle;
    }
  }
}

TEST(TgaReader, MalformedFilesFailCleanly) {
  const std::vector<uint8_t> good = EncodeTga(Pattern(8, 8), true, false);
  const std::vector<uint8_t> goodRle = EncodeTga(Pattern(8, 8), true, true);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The cut cases: no bytes, the whole 18-byte TGA header with no pixels, 10 bytes of it, all but
  // the last 5 bytes, and the first 30 bytes of the run-length file.
  std::vector<Case> cases = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 18)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"pixels cut", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"run-length data cut", std::vector<uint8_t>(goodRle.begin(), goodRle.begin() + 30)},
  };
  // Bytes 12 and 13 hold the width, low byte first, so both at 0xFF give 65535 and both at 0 give
  // zero.
  Case huge{"oversized", good};
  huge.file[12] = 0xFF;  // 65535 wide
  huge.file[13] = 0xFF;
  cases.push_back(huge);
  Case zero{"zero width", good};
  zero.file[12] = 0;
  zero.file[13] = 0;
  cases.push_back(zero);
  // Byte 16 holds the bits per pixel; 7 is not a whole number of bytes.
  Case depth{"odd depth", good};
  depth.file[16] = 7;
  cases.push_back(depth);
  for (const Case& c : cases) {
    PImage image;
    std::string error;
    EXPECT_FALSE(Read(c.file, &image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(image.levels.empty()) << c.what;
  }
}

TEST(DdsReader, RoundTripsEveryFormatWithMipsAndCubes) {
  struct Case {
    PPixelFormat format;
    uint32_t faces;
    uint32_t levels;
  };
  const Case cases[] = {
      {PPixelFormat::RGBA8, 1, 1}, {PPixelFormat::RGBA8, 1, 4}, {PPixelFormat::DXT1, 1, 3},
      {PPixelFormat::DXT3, 1, 1},  {PPixelFormat::DXT5, 1, 4},  {PPixelFormat::DXT5, 6, 2},
      {PPixelFormat::RGBA8, 6, 1},
  };
  for (const Case& c : cases) {
    PImage image;
    image.format = c.format;
    image.faceCount = c.faces;
    image.levelCount = c.levels;
    // Levels are stored face by face, each face with its whole mip chain; sizes halve from 8, so
    // level 3 is 1×1.
    for (uint32_t face = 0; face < c.faces; ++face) {
      for (uint32_t level = 0; level < c.levels; ++level) {
        PImageLevel l;
        l.width = 8 >> level;
        l.height = 8 >> level;
        l.pixels.resize(LevelByteSize(c.format, l.width, l.height));
        for (size_t i = 0; i < l.pixels.size(); ++i) {
          // The fill differs by face and level, so a level read back into the wrong slot would not
          // compare equal.
          l.pixels[i] = uint8_t(i * 7 + face * 31 + level);
        }
        image.levels.push_back(l);
      }
    }
    PImage read;
    std::string error;
    ASSERT_TRUE(Read(EncodeDds(image), &read, &error)) << error;
    EXPECT_EQ(read.format, c.format);
    EXPECT_EQ(read.faceCount, c.faces);
    ASSERT_EQ(read.levelCount, c.levels);
    for (size_t i = 0; i < image.levels.size(); ++i) {
      EXPECT_EQ(read.levels[i].width, image.levels[i].width);
      EXPECT_EQ(read.levels[i].pixels, image.levels[i].pixels) << "level " << i;
    }
  }
}

TEST(DdsReader, DecodesBlockCompressedColoursAndAlpha) {
  PImage image;
  image.format = PPixelFormat::DXT5;
  image.levelCount = 1;
  PImageLevel level;
  level.width = 4;
  level.height = 4;
  // Alpha end points 255 and 0; texel 0 uses index 0 (255), texel 1 index 1
  // (0), texel 2 index 2 (6/7 of 255).
  uint8_t alphaBlock[8] = {255, 0, 0, 0, 0, 0, 0, 0};
  // Three index bits per texel from byte 2 on: texel 1's index sits at bit 3 and texel 2's at bit
  // 6, which gives 6/7 × 255 = 218.6, expected as 218.
  const uint64_t alphaBits = (0ull << 0) | (1ull << 3) | (2ull << 6);
  for (int i = 0; i < 6; ++i) {
    alphaBlock[2 + i] = uint8_t(alphaBits >> (8 * i));
  }
  // Colour end points pure red and pure blue; texels 0..2 use indices 0, 1, 2.
  const uint8_t colour[8] = {0x00, 0xF8, 0x1F, 0x00, 0b00'10'01'00, 0, 0, 0};
  // The colour block holds two little-endian RGB565 end points, 0xF800 red and 0x001F blue, then
  // two index bits per texel; index 2 is 2/3 red plus 1/3 blue, so 170 and 85.
  level.pixels.assign(alphaBlock, alphaBlock + 8);
  level.pixels.insert(level.pixels.end(), colour, colour + 8);
  image.levels.push_back(level);
  DecompressImage(&image);
  ASSERT_EQ(image.format, PPixelFormat::RGBA8);
  const auto& out = image.levels[0];
  EXPECT_EQ(At(out, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(At(out, 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 0}));
  EXPECT_EQ(At(out, 2, 0), (std::array<uint8_t, 4>{170, 0, 85, 218}));
}

TEST(DdsReader, DxtOneBitAlphaBlocks) {
  PImage image;
  image.format = PPixelFormat::DXT1;
  image.levelCount = 1;
  PImageLevel level;
  level.width = 4;
  level.height = 4;
  // First end point not above the second: index 3 is transparent black.
  level.pixels = {0x1F, 0x00, 0x00, 0xF8, 0b11, 0, 0, 0};
  // The end points read 0x001F, blue, then 0xF800, red; texel 0's bits 0b11 give transparent black
  // and texel 1's index 0 gives the first end point, opaque blue.
  image.levels.push_back(level);
  DecompressImage(&image);
  EXPECT_EQ(At(image.levels[0], 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(At(image.levels[0], 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(DdsReader, MalformedFilesFailCleanly) {
  PImage base;
  base.format = PPixelFormat::DXT5;
  base.levelCount = 3;
  for (uint32_t size : {16u, 8u, 4u}) {
    PImageLevel l;
    l.width = l.height = size;
    l.pixels.assign(LevelByteSize(base.format, size, size), 0x55);
    base.levels.push_back(l);
  }
  const std::vector<uint8_t> good = EncodeDds(base);
  // Copies the good file and overwrites four bytes at a file offset with a host-order value;
  // offsets count the 4-byte magic, so 4 + n is byte n of the header.
  auto patched = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> file = good;
    std::memcpy(&file[offset], &value, 4);
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // File offsets 4, 12 and 16 hold the header size, height and width; 4 + 80 and 4 + 108 take the
  // compression code and the volume and cube flags the cases name, and 4 + 24 the mip count.
  const Case cases[] = {
      {"magic only", {'D', 'D', 'S', ' '}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"levels cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header size", patched(4, 100)},
      {"zero height", patched(12, 0)},
      {"huge width", patched(16, 0x7FFFFFFF)},
      {"unknown compression", patched(4 + 80, 0x31495441)},
      {"volume", patched(4 + 108, 0x200000)},
      {"cube without faces", patched(4 + 108, 0x200)},
  };
  for (const Case& c : cases) {
    PImage image;
    std::string error;
    EXPECT_FALSE(Read(c.file, &image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(image.levels.empty()) << c.what;
  }
  // A mip count beyond what the size allows is cut to the full chain, and
  // then the data runs short.
  PImage image;
  std::string error;
  // For 16×16 the full chain is five levels, 16 down to 1, but the file holds data for only three.
  EXPECT_FALSE(Read(patched(4 + 24, 1000), &image, &error));
}

TEST(TexturePreparation, RoundsSizesUpToPowersOfTwoAndStretches) {
  PImageLevel level;
  level.width = 3;
  level.height = 5;
  level.pixels.assign(3 * 5 * 4, 0);
  for (uint32_t y = 0; y < 5; ++y) {
    level.pixels[(y * 3 + 2) * 4] = 255;  // right column red
  }
  PImage image = OneLevel(level);
  // Each side goes up to the next power of two, 3 to 4 and 5 to 8, and the content is stretched,
  // so the first column stays black and the last stays red.
  ResizeToPowerOfTwo(&image);
  EXPECT_EQ(image.Width(), 4u);
  EXPECT_EQ(image.Height(), 8u);
  EXPECT_EQ(At(image.levels[0], 0, 0)[0], 0);
  EXPECT_EQ(At(image.levels[0], 3, 7)[0], 255);
}

TEST(TexturePreparation, CompletesTheMipChainWithBoxFiltering) {
  PImageLevel level;
  level.width = 8;
  level.height = 2;
  // Texel i sits at x = i % 8, so colour alternates 0 and 255 along each row with alpha 255.
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t v = (i % 2) ? 255 : 0;
    level.pixels.insert(level.pixels.end(), {v, v, v, 255});
  }
  PImage image = OneLevel(level);
  // Sizes halve, each side kept at least 1, until 1×1: 8×2, 4×1, 2×1, 1×1. Texel (0, 0) of level 1
  // averages two black and two white texels, 127.5, expected as 128.
  CompleteMipChain(&image);
  ASSERT_EQ(image.levelCount, 4u);
  const uint32_t sizes[4][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(image.levels[i].width, sizes[i][0]);
    EXPECT_EQ(image.levels[i].height, sizes[i][1]);
  }
  EXPECT_EQ(At(image.levels[1], 0, 0)[0], 128);
  EXPECT_EQ(At(image.levels[3], 0, 0)[3], 255);
}

TEST(TexturePreparation, LoadOptions) {
  const std::vector<uint8_t> tga = EncodeTga(Pattern(6, 3), true, false);
  PImage cubeSource;
  cubeSource.faceCount = 6;
  cubeSource.levelCount = 1;
  // Six 4×4 faces, each filled with face × 40, so face 5 holds 200; the writer gets one level per
  // face.
  for (int face = 0; face < 6; ++face) {
    PImageLevel l;
    l.width = l.height = 4;
    l.pixels.assign(64, uint8_t(face * 40));
    cubeSource.levels.push_back(l);
  }
  const std::vector<uint8_t> cube = EncodeDds(cubeSource);

  PImage image;
  std::string error;
  // Default options round 6×3 up to 8×4 and complete the chain 8×4, 4×2, 2×1, 1×1.
  ASSERT_TRUE(DecodeTexture(tga.data(), tga.size(), {}, &image, &error)) << error;
  EXPECT_EQ(image.Width(), 8u);
  EXPECT_EQ(image.Height(), 4u);
  EXPECT_EQ(image.levelCount, 4u);

  ASSERT_TRUE(DecodeTexture(tga.data(), tga.size(), {.mipChain = false}, &image, &error));
  EXPECT_EQ(image.levelCount, 1u);

  // Asking for a cube from a flat TGA fails.
  EXPECT_FALSE(DecodeTexture(tga.data(), tga.size(), {.cube = true}, &image, &error));

  // The six-face file loads as a cube with its chain completed from 4×4 to three levels; Level(5,
  // 0) is face 5's top level.
  ASSERT_TRUE(DecodeTexture(cube.data(), cube.size(), {.cube = true}, &image, &error)) << error;
  EXPECT_TRUE(image.IsCube());
  EXPECT_EQ(image.levelCount, 3u);
  EXPECT_EQ(At(image.Level(5, 0), 0, 0)[0], 200);

  // Without the cube option the same file loads flat, its first level taken from face 0.
  ASSERT_TRUE(DecodeTexture(cube.data(), cube.size(), {}, &image, &error));
  EXPECT_FALSE(image.IsCube());
  EXPECT_EQ(At(image.levels[0], 0, 0)[0], 0);

  ASSERT_TRUE(DecodeTexture(tga.data(), tga.size(), {.convertToDxt5 = true}, &image, &error));
  EXPECT_EQ(image.format, PPixelFormat::DXT5);
  DecompressImage(&image);
  // The bottom row of the 8×4 image is expected to carry the pattern's last row, alpha 255 - 2;
  // the tolerance of 4 covers DXT5's quantised alpha.
  const auto alpha = At(image.levels[0], 0, 3)[3];
  EXPECT_NEAR(alpha, 255 - 2, 4);
}

TEST(StbImageReader, JpegWithAnOversizedHuffmanTableIsRefused) {
  // A table may hold at most 256 codes; this one declares 300.
  std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xC4};
  // The segment length counts its own two bytes, the class and id byte, the 16 code counts and the
  // 300 values.
  const size_t length = 2 + 17 + 300;
  file.push_back(uint8_t(length >> 8));
  file.push_back(uint8_t(length));
  file.push_back(0x00);
  // Counts are zero except 45 codes of length 15 and 255 of length 16, 300 in all.
  for (int i = 0; i < 16; ++i) {
    file.push_back(i == 14 ? 45 : i == 15 ? 255 : 0);
  }
  file.insert(file.end(), 300, 0x01);
  // An end-of-image marker closes the file.
  file.insert(file.end(), {0xFF, 0xD9});
  PImage image;
  std::string error;
  EXPECT_FALSE(ReadImage(file.data(), file.size(), &image, &error));
  EXPECT_EQ(error, "corrupt JPEG Huffman table");
}

namespace {

// A 24-bit bottom-up BMP of the pattern (rows padded to four bytes).
std::vector<uint8_t> EncodeBmp24(const PImageLevel& level) {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes, padded to 16.
  const uint32_t rowBytes = (level.width * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = rowBytes * level.height;
  // 54 bytes: a 14-byte file header and a 40-byte info header.
  std::vector<uint8_t> file(54, 0);
  auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  // Fields in order: total file size, pixel data offset, info header size, width, a positive
  // height for bottom-up rows, one plane, 24 bits per pixel and the pixel byte count.
  put32(2, 54 + pixelBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, level.width);
  put32(22, level.height);
  file[26] = 1;
  file[28] = 24;
  put32(34, pixelBytes);
  // y runs from height - 1 down to 0, so the bottom row is written first; pixels go out B, G, R
  // and each row ends in zero padding.
  for (uint32_t y = level.height; y-- > 0;) {
    for (uint32_t x = 0; x < level.width; ++x) {
      const auto rgba = At(level, x, y);
      file.insert(file.end(), {rgba[2], rgba[1], rgba[0]});
    }
    file.resize(file.size() + (rowBytes - level.width * 3));
  }
  return file;
}

std::vector<uint8_t> EncodePng(const PImageLevel& level) {
  std::vector<uint8_t> file;
  // stb_image_write hands each piece of the PNG to the lambda, which appends it to file through
  // the context pointer; the stride is four bytes per texel.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &file, int(level.width), int(level.height), 4, level.pixels.data(), int(level.width * 4));
  return file;
}

// The pattern with every alpha at 255, as a file without alpha reads back.
PImageLevel Opaque(PImageLevel level) {
  for (size_t i = 3; i < level.pixels.size(); i += 4) {
    level.pixels[i] = 255;
  }
  return level;
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& file, size_t keep) {
  // A keep past the file's size keeps the whole file.
  return std::vector<uint8_t>(file.begin(), file.begin() + std::min(keep, file.size()));
}

}  // namespace

TEST(BmpAndPngReaders, WholeFilesReadAndCutOnesAreRefusedWithAReason) {
  const PImageLevel pattern = Pattern(5, 3);  // odd width: padded BMP rows
  const std::vector<uint8_t> bmp = EncodeBmp24(pattern);
  const std::vector<uint8_t> png = EncodePng(pattern);
  ASSERT_FALSE(png.empty());
  {
    PImage image;
    std::string error;
    ASSERT_TRUE(Read(bmp, &image, &error)) << error;
    // BMP carries no alpha, so it reads back opaque; PNG keeps the pattern's alpha.
    EXPECT_EQ(image.levels[0].pixels, Opaque(pattern).pixels);
    ASSERT_TRUE(Read(png, &image, &error)) << error;
    EXPECT_EQ(image.levels[0].pixels, pattern.pixels);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;  // null: any reason, as long as there is one
  };
  // 54 + 5 stops five bytes into the first 16-byte row; the PNG's last 12 bytes are its end chunk
  // and its first 8 its signature.
  const Case cases[] = {
      {"BMP cut in its last row", Cut(bmp, bmp.size() - 1), "truncated BMP file"},
      {"BMP cut in its first row", Cut(bmp, 54 + 5), "truncated BMP file"},
      {"BMP header only", Cut(bmp, 54), "truncated BMP file"},
      {"BMP cut in its header", Cut(bmp, 20), nullptr},
      {"PNG without its end chunk", Cut(png, png.size() - 12), "truncated PNG file"},
      {"PNG cut in its end chunk", Cut(png, png.size() - 1), "truncated PNG file"},
      {"PNG cut in its data", Cut(png, png.size() / 2), "truncated PNG file"},
      {"PNG signature only", Cut(png, 8), "truncated PNG file"},
      {"PNG cut in its signature", Cut(png, 6), nullptr},
  };
  for (const Case& c : cases) {
    PImage image;
    std::string error;
    EXPECT_FALSE(Read(c.file, &image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    if (c.reason) {
      EXPECT_EQ(error, c.reason) << c.what;
    }
    EXPECT_TRUE(image.levels.empty()) << c.what;
  }
}

TEST(DdsReader, Reads24BitUncompressedFiles) {
  const PImageLevel pattern = Pattern(4, 2);
  PImage image = OneLevel(pattern);
  // The 32-bit file the writer makes, turned into a 24-bit one: no alpha mask,
  // three bytes (B, G, R) per pixel.
  const std::vector<uint8_t> wide = EncodeDds(image);
  // The first 128 bytes are the magic and the header.
  std::vector<uint8_t> file(wide.begin(), wide.begin() + 128);
  const uint32_t flags = 0x40;  // RGB, no alpha
  const uint32_t bits = 24;
  const uint32_t noAlpha = 0;
  // The pixel format starts at file byte 4 + 72; these write its flags, bit count and alpha mask.
  std::memcpy(&file[4 + 72 + 4], &flags, 4);
  std::memcpy(&file[4 + 72 + 12], &bits, 4);
  std::memcpy(&file[4 + 72 + 28], &noAlpha, 4);
  // Keeps the first three bytes of each four-byte pixel: 8 pixels × 3 = 24 bytes for 4×2.
  for (size_t at = 128; at + 4 <= wide.size(); at += 4) {
    file.insert(file.end(), wide.begin() + long(at), wide.begin() + long(at) + 3);
  }
  PImage read;
  std::string error;
  ASSERT_TRUE(Read(file, &read, &error)) << error;
  EXPECT_EQ(read.format, PPixelFormat::RGBA8);
  ASSERT_EQ(read.levelCount, 1u);
  // With no alpha mask, alpha reads as 255.
  EXPECT_EQ(read.levels[0].pixels, Opaque(pattern).pixels);
  // One byte short of the pixels: refused.
  file.pop_back();
  EXPECT_FALSE(Read(file, &read, &error));
  EXPECT_EQ(error, "DDS file is truncated");
}
