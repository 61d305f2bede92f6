// The lens flare's atlas: shapes drawn in white with their alpha, soft at the
// edges so that the sprites blend into the picture.
#include "FlareTextures.h"

#include <algorithm>
#include <cmath>

#include "texgen/TgaFile.h"

namespace {

constexpr uint32_t kSize = 512;

class FlareCanvas {
 public:
  FlareCanvas() {
    m_level.width = kSize;
    m_level.height = kSize;
    m_level.pixels.assign(size_t(kSize) * kSize * 4, 0);
  }
  // White with the alpha (0..1); the brighter of two shapes wins.
  void Put(int x, int y, float alpha) {
    uint8_t* p = &m_level.pixels[(size_t(y) * kSize + size_t(x)) * 4];
    const uint8_t a = uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[0] = p[1] = p[2] = 255;
    p[3] = std::max(p[3], a);
  }
  const PImageLevel& Level() const { return m_level; }

 private:
  PImageLevel m_level;
};

// Each shape fills a cell; r is the distance from the cell's centre, 1 at
// the middle of its edge.
template <typename Shape>
void DrawCell(FlareCanvas& canvas, int left, int top, int width, int height, Shape shape) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = (float(x) + 0.5f - float(width) / 2) / (float(width) / 2);
      const float dy = (float(y) + 0.5f - float(height) / 2) / (float(height) / 2);
      canvas.Put(left + x, top + y, shape(dx, dy));
    }
  }
}

float Ring(float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy);
  const float band = 1.0f - std::fabs(r - 0.8f) / 0.12f;
  return std::max(band, 0.0f) * 0.9f;
}

float Disc(float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy);
  return std::clamp((1.0f - r) / 0.15f, 0.0f, 1.0f) * 0.6f;
}

float Glow(float dx, float dy) {
  const float r = std::sqrt(dx * dx + dy * dy);
  const float fall = std::max(1.0f - r, 0.0f);
  return fall * fall;
}

float Streak(float dx, float dy) {
  const float along = std::max(1.0f - std::fabs(dx), 0.0f);
  const float across = std::max(1.0f - std::fabs(dy), 0.0f);
  return along * across * across;
}

}  // namespace

bool WriteFlareTextures(const std::filesystem::path& folder) {
  FlareCanvas canvas;
  DrawCell(canvas, 0, 0, 128, 128, Ring);
  DrawCell(canvas, 128, 0, 128, 128, Disc);
  DrawCell(canvas, 256, 0, 128, 128, Glow);
  DrawCell(canvas, 0, 128, 512, 32, Streak);
  return WriteTgaFile(folder / "lensflare.tga", canvas.Level(), "texgen");
}
