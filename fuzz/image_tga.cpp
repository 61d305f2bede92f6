// A texture file read by stb_image (TGA, PNG, BMP, JPEG; TGA has no magic
// number, so most inputs are taken as TGA), then prepared as a texture is:
// power-of-two sizes and a mip chain.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PImage image;
  std::string error;
  if (!ReadStbImage(data, size, &image, &error)) {
    if (error.empty()) {
      __builtin_trap();  // a failure must say why
    }
    return 0;
  }
  const PImageLevel& level = image.levels.at(0);
  if (level.pixels.size() != size_t(level.width) * level.height * 4) {
    __builtin_trap();
  }
  ResizeToPowerOfTwo(&image);
  CompleteMipChain(&image);
  return 0;
}
