/*
 * Turns an image file in memory into a device texture. DecodeTexture reads it with ReadImage,
 * checks or drops cube faces, rounds sizes to powers of two, builds or drops the mip chain and may
 * recompress to DXT5. CreateTextureFromFileInMemory then uploads the result.
 */
#include "platform/gfx/TextureLoader.h"

bool DecodeTexture(const uint8_t* data, size_t size, const PTextureLoadOptions& options,
                   PImage* image, std::string* error) {
  if (!ReadImage(data, size, image, error)) {
    return false;
  }
  if (options.cube && !image->IsCube()) {
    *error = "not a cube map";
    *image = PImage();
    return false;
  }
  if (!options.cube && image->IsCube()) {
    // Keeping the first levelCount levels keeps the first face, since the levels are stored face
    // after face.
    image->levels.resize(image->levelCount);
    image->faceCount = 1;
  }
  ResizeToPowerOfTwo(image);
  if (options.mipChain) {
    CompleteMipChain(image);
  } else {
    DropMipChain(image);
  }
  if (options.convertToDxt5 && image->format != PPixelFormat::DXT5) {
    DecompressImage(image);
    CompressImageDxt5(image);
  }
  return true;
}

GfxResult CreateTextureFromFileInMemory(IGfxDevice& device, const uint8_t* data, size_t size,
                                        const PTextureLoadOptions& options,
                                        std::unique_ptr<IGfxTexture>* texture, std::string* error) {
  texture->reset();
  PImage image;
  if (!DecodeTexture(data, size, options, &image, error)) {
    return kGfxInvalidData;
  }
  return device.CreateTexture(image, texture);
}
