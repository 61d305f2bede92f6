// A DDS file read and prepared as a texture with the options the first byte
// picks: mip chain or not, cube map or not, conversion to DXT5 or not. The
// rest of the input follows the magic number, so every input is a DDS file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/gfx/TextureLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  PTextureLoadOptions options;
  options.mipChain = (data[0] & 1) != 0;
  options.cube = (data[0] & 2) != 0;
  options.convertToDxt5 = (data[0] & 4) != 0;
  std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
  file.insert(file.end(), data + 1, data + size);
  PImage image;
  std::string error;
  if (!DecodeTexture(file.data(), file.size(), options, &image, &error)) {
    if (error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  if (image.levels.size() != size_t(image.faceCount) * image.levelCount) {
    __builtin_trap();
  }
  for (const PImageLevel& level : image.levels) {
    if (level.pixels.size() < LevelByteSize(image.format, level.width, level.height)) {
      __builtin_trap();
    }
  }
  DecompressImage(&image);
  return 0;
}
