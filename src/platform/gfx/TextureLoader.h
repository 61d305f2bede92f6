// Texture files to device textures, with the rules of the Direct3D helper
// library the game was written for: sizes are rounded up to powers of two (the
// image is stretched), a full mip chain is made unless one level is asked for
// (levels the file holds are kept), and the result may be converted to DXT5.
// Decoding is device-free; CreateTextureFromFileInMemory adds the upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/Image.h"

struct PTextureLoadOptions {
  bool mipChain = true;  // false: the largest level only
  bool cube = false;     // the file must hold a cube map
  bool convertToDxt5 = false;
};

// False with a reason for a malformed file, or a 2-D file where a cube map is
// asked for. A cube map file asked for as a 2-D texture gives its first face.
bool DecodeTexture(const uint8_t* data, size_t size, const PTextureLoadOptions& options,
                   PImage* image, std::string* error);

// kGfxInvalidData (with the reason in *error) when the file cannot be decoded.
GfxResult CreateTextureFromFileInMemory(IGfxDevice& device, const uint8_t* data, size_t size,
                                        const PTextureLoadOptions& options,
                                        std::unique_ptr<IGfxTexture>* texture, std::string* error);
