#include <algorithm>
#include <cstring>

#include "platform/gfx/Image.h"

namespace {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kFlagFourCC = 0x4;
constexpr uint32_t kFlagRgb = 0x40;
constexpr uint32_t kFlagAlphaPixels = 0x1;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int ShiftOf(uint32_t mask) {
  int shift = 0;
  while (shift < 32 && !(mask & (1u << shift))) {
    ++shift;
  }
  return shift;
}

// One 8-bit channel of a 32-bit pixel; 8-bit masks only.
bool ValidChannelMask(uint32_t mask) {
  if (mask == 0) {
    return true;
  }
  const int shift = ShiftOf(mask);
  return (mask >> shift) == 0xFF;
}

bool Fail(std::string* error, const char* reason) {
  *error = reason;
  return false;
}

}  // namespace

bool ReadDds(const uint8_t* data, size_t size, PImage* image, std::string* error) {
  *image = PImage();
  if (size < 4 + kHeaderSize || Read32(data) != kDdsMagic) {
    return Fail(error, "not a DDS file or truncated header");
  }
  const uint8_t* header = data + 4;
  if (Read32(header) != kHeaderSize || Read32(header + 72) != kPixelFormatSize) {
    return Fail(error, "DDS header of the wrong size");
  }
  const uint32_t flags = Read32(header + 4);
  const uint32_t height = Read32(header + 8);
  const uint32_t width = Read32(header + 12);
  uint32_t mipCount = (flags & kFlagMipMapCount) ? Read32(header + 24) : 1;
  const uint8_t* pf = header + 72;
  const uint32_t pfFlags = Read32(pf + 4);
  const uint32_t fourCC = Read32(pf + 8);
  const uint32_t bitCount = Read32(pf + 12);
  const uint32_t masks[4] = {Read32(pf + 16), Read32(pf + 20), Read32(pf + 24), Read32(pf + 28)};
  const uint32_t caps2 = Read32(header + 108);

  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
    return Fail(error, "DDS size out of range");
  }
  if (caps2 & kCaps2Volume) {
    return Fail(error, "volume textures are not supported");
  }
  uint32_t faces = 1;
  if (caps2 & kCaps2CubeMap) {
    if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) {
      return Fail(error, "cube maps need all six faces");
    }
    if (width != height) {
      return Fail(error, "cube map faces must be square");
    }
    faces = 6;
  }
  uint32_t maxLevels = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1;
       w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    ++maxLevels;
  }
  mipCount = std::clamp<uint32_t>(mipCount, 1, maxLevels);

  PPixelFormat format = PPixelFormat::RGBA8;
  bool uncompressed = false;
  if (pfFlags & kFlagFourCC) {
    if (fourCC == 0x31545844) {  // "DXT1"
      format = PPixelFormat::DXT1;
    } else if (fourCC == 0x33545844) {  // "DXT3"
      format = PPixelFormat::DXT3;
    } else if (fourCC == 0x35545844) {  // "DXT5"
      format = PPixelFormat::DXT5;
    } else {
      return Fail(error, "unsupported DDS compression");
    }
  } else if ((pfFlags & kFlagRgb) && (bitCount == 32 || bitCount == 24)) {
    for (uint32_t mask : masks) {
      if (!ValidChannelMask(mask)) {
        return Fail(error, "unsupported DDS channel masks");
      }
    }
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0 ||
        (bitCount == 24 && ((masks[0] | masks[1] | masks[2] | masks[3]) >> 24) != 0)) {
      return Fail(error, "unsupported DDS channel masks");
    }
    uncompressed = true;
  } else {
    return Fail(error, "unsupported DDS pixel format (24- or 32-bit RGB and DXT1/3/5 only)");
  }
  // Bytes per pixel of an uncompressed file; 24-bit pixels have no alpha.
  const size_t pixelBytes = bitCount / 8;

  image->format = format;
  image->faceCount = faces;
  image->levelCount = mipCount;
  size_t offset = 4 + kHeaderSize;
  for (uint32_t face = 0; face < faces; ++face) {
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t level = 0; level < mipCount; ++level) {
      const size_t bytes = uncompressed ? size_t(w) * h * pixelBytes : LevelByteSize(format, w, h);
      if (bytes > size - offset) {
        *image = PImage();
        return Fail(error, "DDS file is truncated");
      }
      PImageLevel out;
      out.width = w;
      out.height = h;
      const uint8_t* source = data + offset;
      if (uncompressed) {
        out.pixels.resize(size_t(w) * h * 4);
        const bool alpha = (pfFlags & kFlagAlphaPixels) && masks[3] != 0 && pixelBytes == 4;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
          const uint8_t* p = source + i * pixelBytes;
          const uint32_t pixel =
              pixelBytes == 4 ? Read32(p)
                              : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
          for (int c = 0; c < 3; ++c) {
            out.pixels[i * 4 + c] = uint8_t(pixel >> ShiftOf(masks[c]));
          }
          out.pixels[i * 4 + 3] = alpha ? uint8_t(pixel >> ShiftOf(masks[3])) : 255;
        }
      } else {
        out.pixels.assign(source, source + bytes);
      }
      offset += bytes;
      image->levels.push_back(std::move(out));
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  return true;
}
