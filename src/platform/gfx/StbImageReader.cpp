// stb_image reads TGA, PNG, BMP and JPEG only: the other formats of the
// library are left out of the build.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gfx/Image.h"

static_assert(STBI_MAX_DIMENSIONS == kMaxImageDimension);

namespace {

// TGA has no magic number and the library reads missing bytes as zeros, so a
// TGA that is shorter than its header and its packets say is refused here.
bool TruncatedTga(const uint8_t* data, size_t size) {
  const bool png = size >= 4 && data[0] == 0x89 && data[1] == 'P';
  const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
  const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  if (png || jpeg || bmp) {
    return false;
  }
  if (size < 18) {
    return true;
  }
  const uint32_t type = data[2];
  const size_t mapEntries = size_t(data[5] | (data[6] << 8));
  const size_t mapBits = data[7];
  const size_t pixels = size_t(data[12] | (data[13] << 8)) * size_t(data[14] | (data[15] << 8));
  const size_t pixelBytes = (size_t(data[16]) + 7) / 8;
  size_t at = 18 + data[0] + (data[1] ? mapEntries * ((mapBits + 7) / 8) : 0);
  if (type == 1 || type == 2 || type == 3) {
    return size < at + pixels * pixelBytes;
  }
  if (type == 9 || type == 10 || type == 11) {
    size_t done = 0;
    while (done < pixels) {
      if (at >= size) {
        return true;
      }
      const uint8_t packet = data[at++];
      const size_t count = (packet & 0x7F) + 1;
      at += (packet & 0x80) ? pixelBytes : count * pixelBytes;
      done += count;
    }
    return at > size;
  }
  return false;
}

// The library reads missing bytes of a BMP as zeros: an uncompressed BMP
// shorter than its pixel rows is refused here.
bool TruncatedBmp(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') {
    return false;
  }
  if (size < 18) {
    return true;
  }
  auto read32 = [&](size_t at) {
    return uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
           (uint32_t(data[at + 3]) << 24);
  };
  const uint32_t offset = read32(10);
  const uint32_t headerSize = read32(14);
  if (headerSize < 40) {
    return false;  // the old core header: the library checks it
  }
  if (size < 34) {
    return true;
  }
  const int64_t width = int32_t(read32(18));
  const int64_t height = int32_t(read32(22));
  const uint32_t bits = uint32_t(data[28]) | (uint32_t(data[29]) << 8);
  const uint32_t compression = read32(30);
  if (compression != 0 && compression != 3) {
    return false;  // run-length coded: the library stops at the end
  }
  const uint64_t rowBytes = (uint64_t(width < 0 ? -width : width) * bits + 31) / 32 * 4;
  const uint64_t rows = uint64_t(height < 0 ? -height : height);
  return uint64_t(size) < uint64_t(offset) + rowBytes * rows;
}

// A PNG whose chunks run past the end of the file, or that ends before its
// IEND chunk. The library does not always say why it failed on such files.
bool TruncatedPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
    return false;
  }
  size_t at = 8;
  while (size - at >= 12) {
    const uint64_t length = (uint64_t(data[at]) << 24) | (uint64_t(data[at + 1]) << 16) |
                            (uint64_t(data[at + 2]) << 8) | uint64_t(data[at + 3]);
    if (length > size - at - 12) {
      return true;
    }
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
      return false;
    }
    at += 12 + size_t(length);
  }
  return true;
}

// The installed stb_image (2.27) writes past its Huffman size table when a
// JPEG's DHT segment declares more than 256 codes in one table, so such files
// are refused before the library sees them. The walk reads the way the library
// does: fill bytes of 0xFF before a marker are skipped, entropy-coded data is
// skipped up to the next marker, and bytes past the end count as zeros.
bool OversizedJpegHuffmanTable(const uint8_t* data, size_t size) {
  auto at = [&](size_t i) -> uint32_t { return i < size ? data[i] : 0; };
  size_t i = 0;
  while (i < size && data[i] == 0xFF) {
    ++i;
  }
  if (i == 0 || at(i) != 0xD8) {
    return false;
  }
  ++i;
  while (i + 1 < size) {
    if (data[i] != 0xFF) {
      ++i;  // entropy-coded data
      continue;
    }
    const uint32_t marker = data[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD9) {
      return false;
    }
    const size_t length = (at(i + 2) << 8) | at(i + 3);
    const size_t end = i + 2 + length;
    if (marker == 0xC4) {
      for (size_t table = i + 4; table < end && table < size;) {
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) {
          codes += at(table + k);
        }
        if (codes > 256) {
          return true;
        }
        table += 17 + codes;
      }
    }
    i = std::max(end, i + 2);
  }
  return false;
}

}  // namespace

bool ReadStbImage(const uint8_t* data, size_t size, PImage* image, std::string* error) {
  *image = PImage();
  if (size == 0 || size > size_t(std::numeric_limits<int>::max())) {
    *error = "empty or oversized image file";
    return false;
  }
  if (TruncatedTga(data, size)) {
    *error = "truncated TGA file";
    return false;
  }
  if (TruncatedBmp(data, size)) {
    *error = "truncated BMP file";
    return false;
  }
  if (TruncatedPng(data, size)) {
    *error = "truncated PNG file";
    return false;
  }
  if (OversizedJpegHuffmanTable(data, size)) {
    *error = "corrupt JPEG Huffman table";
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    *error = reason && *reason ? reason : "unreadable image";
    return false;
  }
  PImageLevel level;
  level.width = uint32_t(width);
  level.height = uint32_t(height);
  level.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
  stbi_image_free(pixels);
  image->format = PPixelFormat::RGBA8;
  image->faceCount = 1;
  image->levelCount = 1;
  image->levels.push_back(std::move(level));
  return true;
}

bool ReadImage(const uint8_t* data, size_t size, PImage* image, std::string* error) {
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) {
    return ReadDds(data, size, image, error);
  }
  return ReadStbImage(data, size, image, error);
}
