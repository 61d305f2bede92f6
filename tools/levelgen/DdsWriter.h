// Writes DDS textures from RGBA pictures: uncompressed 32-bit, or DXT1 or DXT5
// blocks compressed with stb_dxt, with or without a full mip chain. Shared by
// levelgen and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Image.h"

namespace levelgen {

enum class DdsFormat { Uncompressed, Dxt1, Dxt5 };

// `picture` is one RGBA8 level (top row first). Sizes that are not multiples
// of 4 are padded to whole blocks for the DXT formats by the encoder's rule.
std::vector<uint8_t> WriteDdsTexture(const PImageLevel& picture, DdsFormat format, bool mips);

// The terrain's textures: a grass colour map of the whole level extent with
// the road band painted in, and a grey detail noise.
PImageLevel MakeTerrainColour(int size, float extent, float bandStartX, float bandEndX,
                              float bandWidth);
PImageLevel MakeTerrainDetail(int size);
// Tiling textures of the hills (grass) and the road (asphalt with worn edges
// along the texture's u = 0 and u = 1 sides).
PImageLevel MakeGrass(int size);
PImageLevel MakeAsphalt(int size);
// The road's kerbs: across u, the kerb's face (u below kKerbFaceU) in red and
// white bands along v, then grey concrete; one red and one white band per
// texture along v.
constexpr float kKerbFaceU = 0.6f;
PImageLevel MakeKerb(int size);

}  // namespace levelgen
