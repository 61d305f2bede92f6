// Images in memory, apart from any device: what the image readers return and
// what a texture is created from. Readers never touch the device; upload is the
// device's CreateTexture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PPixelFormat : uint8_t {
  RGBA8,  // 4 bytes per pixel: R, G, B, A
  DXT1,   // 8 bytes per 4x4 block
  DXT3,   // 16 bytes per 4x4 block
  DXT5,   // 16 bytes per 4x4 block
};

bool IsCompressed(PPixelFormat format);
// Bytes of one level of the given size (compressed formats round up to whole blocks).
size_t LevelByteSize(PPixelFormat format, uint32_t width, uint32_t height);

struct PImageLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // top row first
};

// One or six faces (a cube map: +X, -X, +Y, -Y, +Z, -Z), each with the same
// chain of mip levels, largest first.
struct PImage {
  PPixelFormat format = PPixelFormat::RGBA8;
  uint32_t faceCount = 1;
  uint32_t levelCount = 0;
  std::vector<PImageLevel> levels;  // face-major: levels[face * levelCount + level]

  bool IsCube() const { return faceCount == 6; }
  uint32_t Width() const { return levels.empty() ? 0 : levels[0].width; }
  uint32_t Height() const { return levels.empty() ? 0 : levels[0].height; }
  PImageLevel& Level(uint32_t face, uint32_t level) { return levels[face * levelCount + level]; }
  const PImageLevel& Level(uint32_t face, uint32_t level) const {
    return levels[face * levelCount + level];
  }
};

// The largest width or height a reader accepts; bigger images are refused
// before anything is allocated.
constexpr uint32_t kMaxImageDimension = 8192;

// Reads a DDS, TGA, PNG, BMP or JPEG file held in memory (DDS by its magic
// number, the others by their content). False with a reason in error for a
// malformed, truncated, oversized or unsupported file.
bool ReadImage(const uint8_t* data, size_t size, PImage* image, std::string* error);
// DDS only: DXT1/3/5 and uncompressed 32-bit pixels, mip chains, cube maps.
bool ReadDds(const uint8_t* data, size_t size, PImage* image, std::string* error);
// TGA, PNG, BMP and JPEG, always as one RGBA8 level.
bool ReadStbImage(const uint8_t* data, size_t size, PImage* image, std::string* error);

// Decompresses every level into RGBA8 (no change for RGBA8 images).
void DecompressImage(PImage* image);
// Compresses every level of an RGBA8 image into DXT5.
void CompressImageDxt5(PImage* image);
// Stretches every face to power-of-two sizes (rounded up) with bilinear filtering
// and drops the mip chain; compressed images are decompressed first.
void ResizeToPowerOfTwo(PImage* image);
// Completes the mip chain down to 1x1 with a 2x2 box filter; levels the image
// already holds are kept. Compressed images with an incomplete chain are
// decompressed first.
void CompleteMipChain(PImage* image);
// Keeps only the largest level of every face.
void DropMipChain(PImage* image);
uint32_t RoundUpToPowerOfTwo(uint32_t value);
