/*
 * Decodes a DDS texture held in memory into a PImage. ReadDds checks the magic and the sizes,
 * reads the header fields it uses through ReadHeaderFields, then lets FaceCount and PickFormat
 * reject anything but a plain 2D texture or a full cube map in DXT1/3/5 or 8-bit-per-channel RGB.
 * ReadLevels then copies each face's mip chain in file order, keeping compressed blocks as they
 * are and expanding RGB to RGBA8. On any failure the image is left empty and the reason is written
 * to error.
 */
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

// Little-endian whatever the host byte order; the caller must have 4 readable bytes at p.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Index of the lowest set bit, and 32 for a zero mask, so callers shift only by nonzero masks. For
// 0x00FF0000 it returns 16.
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
  // The set bits must be eight adjacent bits: 0x00FF0000 shifts down to 0xFF and passes, while
  // 0x0000FFF0 becomes 0xFFF and fails. A zero mask means the channel is absent.
  const int shift = ShiftOf(mask);
  return (mask >> shift) == 0xFF;
}

// Returns false so callers can write `return Fail(error, ...)`.
bool Fail(std::string* error, const char* reason) {
  *error = reason;
  return false;
}

// The fields of the header that the reader uses.
struct DdsHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipCount = 1;
  uint32_t pfFlags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t masks[4] = {};
  uint32_t caps2 = 0;
};

// Offsets are relative to the 124-byte header after the magic, and height is stored before width.
// Without the mip-count flag the stored count is ignored and one level is assumed.
DdsHeader ReadHeaderFields(const uint8_t* header) {
  DdsHeader h;
  const uint32_t flags = Read32(header + 4);
  h.height = Read32(header + 8);
  h.width = Read32(header + 12);
  h.mipCount = (flags & kFlagMipMapCount) ? Read32(header + 24) : 1;
  // The 32-byte pixel-format block sits at header offset 72.
  const uint8_t* pf = header + 72;
  h.pfFlags = Read32(pf + 4);
  h.fourCC = Read32(pf + 8);
  h.bitCount = Read32(pf + 12);
  for (int c = 0; c < 4; ++c) {
    h.masks[c] = Read32(pf + 16 + 4 * c);
  }
  h.caps2 = Read32(header + 108);
  return h;
}

// The faces of a plain texture (1) or a whole cube map (6); 0 with the
// reason when the file holds neither.
uint32_t FaceCount(const DdsHeader& h, std::string* error) {
  // Volume textures are checked before the cube bit, so a file with both bits set fails here.
  if (h.caps2 & kCaps2Volume) {
    Fail(error, "volume textures are not supported");
    return 0;
  }
  if (!(h.caps2 & kCaps2CubeMap)) {
    return 1;
  }
  // Every face bit must be set; a partial cube map is refused rather than read with fewer faces.
  if ((h.caps2 & kCaps2AllFaces) != kCaps2AllFaces) {
    Fail(error, "cube maps need all six faces");
    return 0;
  }
  if (h.width != h.height) {
    Fail(error, "cube map faces must be square");
    return 0;
  }
  return 6;
}

// The levels of a full chain down to 1x1.
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
  // Counts sizes until both sides reach 1, halving each side and flooring it at 1: 4x1 gives 4x1,
  // 2x1 and 1x1, so 3 levels.
  uint32_t levels = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1;
       w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    ++levels;
  }
  return levels;
}

// DXT1/3/5, or 24- and 32-bit RGB with 8-bit channel masks (`uncompressed`).
bool PickFormat(const DdsHeader& h, PPixelFormat* format, bool* uncompressed, std::string* error) {
  *format = PPixelFormat::RGBA8;
  *uncompressed = false;
  // A FourCC format ignores the RGB bit count and masks entirely.
  if (h.pfFlags & kFlagFourCC) {
    if (h.fourCC == 0x31545844) {  // "DXT1"
      *format = PPixelFormat::DXT1;
    } else if (h.fourCC == 0x33545844) {  // "DXT3"
      *format = PPixelFormat::DXT3;
    } else if (h.fourCC == 0x35545844) {  // "DXT5"
      *format = PPixelFormat::DXT5;
    } else {
      return Fail(error, "unsupported DDS compression");
    }
    return true;
  }
  if (!(h.pfFlags & kFlagRgb) || (h.bitCount != 32 && h.bitCount != 24)) {
    return Fail(error, "unsupported DDS pixel format (24- or 32-bit RGB and DXT1/3/5 only)");
  }
  const uint32_t* masks = h.masks;
  for (int c = 0; c < 4; ++c) {
    if (!ValidChannelMask(masks[c])) {
      return Fail(error, "unsupported DDS channel masks");
    }
  }
  // Red, green and blue are required; only alpha may be missing. For 24-bit pixels every mask must
  // also fit in the three bytes that are read.
  if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0 ||
      (h.bitCount == 24 && ((masks[0] | masks[1] | masks[2] | masks[3]) >> 24) != 0)) {
    return Fail(error, "unsupported DDS channel masks");
  }
  *uncompressed = true;
  return true;
}

// An uncompressed level as RGBA8; 24-bit pixels have no alpha.
void UnpackRgb(const DdsHeader& h, const uint8_t* source, size_t pixelCount,
               std::vector<uint8_t>& pixels) {
  // Pixels are taken as tightly packed, w*h of them with no row padding.
  const size_t pixelBytes = h.bitCount / 8;
  pixels.resize(pixelCount * 4);
  // Alpha comes from the file only for 32-bit pixels that set the flag and have an alpha mask;
  // otherwise it is 255.
  const bool alpha = (h.pfFlags & kFlagAlphaPixels) && h.masks[3] != 0 && pixelBytes == 4;
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint8_t* p = source + i * pixelBytes;
    const uint32_t pixel = pixelBytes == 4
                               ? Read32(p)
                               : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    for (int c = 0; c < 3; ++c) {
      // Each mask is eight contiguous bits, so shifting by its lowest bit and truncating to a byte
      // leaves exactly that channel.
      pixels[i * 4 + c] = uint8_t(pixel >> ShiftOf(h.masks[c]));
    }
    pixels[i * 4 + 3] = alpha ? uint8_t(pixel >> ShiftOf(h.masks[3])) : 255;
  }
}

// Every level of every face, in the file's order; false when the file ends
// before them.
bool ReadLevels(const uint8_t* data, size_t size, const DdsHeader& h, bool uncompressed,
                PImage* image) {
  const size_t pixelBytes = h.bitCount / 8;
  size_t offset = 4 + kHeaderSize;
  for (uint32_t face = 0; face < image->faceCount; ++face) {
    uint32_t w = h.width;
    uint32_t ht = h.height;
    // Each face starts again at full size, and each level halves both sides down to at least 1.
    for (uint32_t level = 0; level < image->levelCount; ++level) {
      const size_t bytes =
          uncompressed ? size_t(w) * ht * pixelBytes : LevelByteSize(image->format, w, ht);
      // Compared with the bytes left rather than with offset + bytes, so the sum cannot overflow.
      // The offset never passes size, because it only grows by amounts checked here.
      if (bytes > size - offset) {
        return false;
      }
      PImageLevel out;
      out.width = w;
      out.height = ht;
      const uint8_t* source = data + offset;
      if (uncompressed) {
        UnpackRgb(h, source, size_t(w) * ht, out.pixels);
      } else {
        out.pixels.assign(source, source + bytes);
      }
      offset += bytes;
      image->levels.push_back(std::move(out));
      w = std::max(1u, w / 2);
      ht = std::max(1u, ht / 2);
    }
  }
  return true;
}

}  // namespace

bool ReadDds(const uint8_t* data, size_t size, PImage* image, std::string* error) {
  *image = PImage();
  // The magic and the fixed header must fit before any field is read.
  if (size < 4 + kHeaderSize || Read32(data) != kDdsMagic) {
    return Fail(error, "not a DDS file or truncated header");
  }
  const uint8_t* header = data + 4;
  if (Read32(header) != kHeaderSize || Read32(header + 72) != kPixelFormatSize) {
    return Fail(error, "DDS header of the wrong size");
  }
  const DdsHeader h = ReadHeaderFields(header);
  if (h.width == 0 || h.height == 0 || h.width > kMaxImageDimension ||
      h.height > kMaxImageDimension) {
    return Fail(error, "DDS size out of range");
  }
  // FaceCount has already written the reason when it returns 0.
  const uint32_t faces = FaceCount(h, error);
  if (faces == 0) {
    return false;
  }
  PPixelFormat format = PPixelFormat::RGBA8;
  bool uncompressed = false;
  if (!PickFormat(h, &format, &uncompressed, error)) {
    return false;
  }
  image->format = format;
  image->faceCount = faces;
  // A stored mip count above the full chain is cut back to it, and 0 becomes 1: a 256x64 image
  // keeps at most 9 levels.
  image->levelCount = std::clamp<uint32_t>(h.mipCount, 1, FullChainLevels(h.width, h.height));
  if (!ReadLevels(data, size, h, uncompressed, image)) {
    *image = PImage();
    return Fail(error, "DDS file is truncated");
  }
  return true;
}
