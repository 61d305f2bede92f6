// The canvas the demo's see-through textures are drawn on: colour and alpha
// from 0 to 1 a pixel, written as a TGA file. Shared by the
// particle textures of texgen and the weapons' textures of weapontexgen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/gfx/ImageWriter.h"
#include "texgen/TgaFile.h"

struct Rgba {
  float r, g, b, a;
};

class AlphaCanvas {
 public:
  // Transparent black.
  AlphaCanvas(uint32_t width, uint32_t height) {
    m_level.width = width;
    m_level.height = height;
    m_level.pixels.assign(size_t(width) * height * 4, 0);
  }
  explicit AlphaCanvas(uint32_t size) : AlphaCanvas(size, size) {}

  void Set(int x, int y, const Rgba& c) {
    uint8_t* p = &m_level.pixels[(size_t(y) * m_level.width + size_t(x)) * 4];
    const float values[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) {
      p[i] = uint8_t(std::clamp(values[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  // The width of a square canvas.
  int Size() const { return int(m_level.width); }
  int Width() const { return int(m_level.width); }
  int Height() const { return int(m_level.height); }
  const PImageLevel& Level() const { return m_level; }

 private:
  PImageLevel m_level;
};

// Writes the canvas as folder/name; false, with a message naming the tool,
// when it cannot be written.
inline bool WriteCanvas(const std::filesystem::path& folder, const char* name,
                        const AlphaCanvas& canvas, const char* tool) {
  return WriteTgaFile(folder / name, canvas.Level(), tool);
}
