// The two vertex records of the renderer. Their layouts are the device's vertex
// formats and are written to files and buffers as they are.
#pragma once

#include <cstddef>
#include <cstdint>

// Every piece of geometry: position, normal, diffuse and specular colours
// (ARGB words), two texture-coordinate pairs. 16-bit indices address it.
struct CPVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float tu0 = 0, tv0 = 0;
  float tu1 = 0, tv1 = 0;
};
static_assert(sizeof(CPVertex) == 48, "CPVertex is the 48-byte record of the data files");
static_assert(offsetof(CPVertex, nx) == 12 && offsetof(CPVertex, diffuse) == 24 &&
              offsetof(CPVertex, specular) == 28 && offsetof(CPVertex, tu0) == 32 &&
              offsetof(CPVertex, tu1) == 40);
// Position, normal, diffuse, specular, two texture sets.
constexpr uint32_t kVertexFormat = 0x2D2;

// A vertex as a file may give it: the position within the range of data
// (engine/Helpers.h), normal and texture coordinates finite.
bool IsVertexInRange(const CPVertex& v);

// Screen-space drawing: pixel position, depth 0..1, reciprocal w, diffuse
// colour, one texture-coordinate pair.
struct CPScreenVertex {
  float x = 0, y = 0, z = 0, rhw = 0;
  uint32_t diffuse = 0;
  float tu = 0, tv = 0;
};
static_assert(sizeof(CPScreenVertex) == 28);
static_assert(offsetof(CPScreenVertex, diffuse) == 16 && offsetof(CPScreenVertex, tu) == 20);
// Pre-transformed position, diffuse, one texture set.
constexpr uint32_t kScreenVertexFormat = 0x144;
