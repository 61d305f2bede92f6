// Writing camera-facing quads straight into a frame's buffer: each vertex as
// its three 16-byte rows in order, each quad's six indices in one store. The
// fields a quad does not set (normal, specular, second coordinate pair) are
// written as zero, as a value-initialised CPVertex holds them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "Render/PVertex.h"
#include "platform/MathLanes.h"

// Four 32-bit words in one register: a vertex is three of them.
using PVertexRow = uint32_t __attribute__((vector_size(16)));
// Eight indices in one register; a quad uses six.
using PQuadIndices = uint16_t __attribute__((vector_size(16)));

// The second row of a vertex with this diffuse colour: the normal's y and z,
// the colour, and a zero specular.
inline PVertexRow ColourRow(uint32_t color) {
  return PVertexRow{0, 0, color, 0};
}

// One whole vertex: the position (its fourth lane, the normal's x, written as
// zero), the colour row, then the coordinate pair (u, v) and a zero second
// pair.
inline void WriteVertex(CPVertex& out, const PLanes& at, const PVertexRow& colourRow, float u,
                        float v) {
  constexpr PVertexRow kKeepXyz = {~0u, ~0u, ~0u, 0};
  const PVertexRow position = std::bit_cast<PVertexRow>(at) & kKeepXyz;
  const PLanes coordinates = {u, v, 0, 0};
  char* bytes = reinterpret_cast<char*>(&out);
  std::memcpy(bytes, &position, sizeof(position));
  std::memcpy(bytes + 16, &colourRow, sizeof(colourRow));
  std::memcpy(bytes + 32, &coordinates, sizeof(coordinates));
}

// The six indices of a quad: b plus each of the order's first six, added in
// 16-bit lanes (wrapping as uint16_t does).
inline void WriteQuadIndices(uint16_t* out, uint16_t b, const PQuadIndices& order) {
  const PQuadIndices quad = order + b;
  std::memcpy(out, &quad, 6 * sizeof(uint16_t));
}
