// Particle textures: soft round puffs and glows whose alpha falls off from the
// centre, a flame animation as a 4 x 4 atlas of frames, and a scorch mark.
#include "ParticleTextures.h"

#include <algorithm>
#include <cmath>

#include "texgen/AlphaCanvas.h"

namespace {

// A small fixed noise from the cell coordinates, 0..1.
float Noise(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Noise smoothed over cells of `cell` pixels.
float SmoothNoise(float x, float y, float cell, int seed) {
  const float fx = x / cell;
  const float fy = y / cell;
  const int ix = int(std::floor(fx));
  const int iy = int(std::floor(fy));
  const float tx = fx - float(ix);
  const float ty = fy - float(iy);
  const float top = Noise(ix, iy, seed) * (1 - tx) + Noise(ix + 1, iy, seed) * tx;
  const float bottom = Noise(ix, iy + 1, seed) * (1 - tx) + Noise(ix + 1, iy + 1, seed) * tx;
  return top * (1 - ty) + bottom * ty;
}

// Distance from the centre of a square of `size` pixels, 0 at the centre and 1
// at the middle of an edge.
float Radius(int x, int y, float size) {
  const float dx = (float(x) + 0.5f) / size * 2.0f - 1.0f;
  const float dy = (float(y) + 0.5f) / size * 2.0f - 1.0f;
  return std::sqrt(dx * dx + dy * dy);
}

AlphaCanvas Puff(uint32_t size, const Rgba& tint, float roughness, int seed) {
  AlphaCanvas canvas(size);
  for (int y = 0; y < canvas.Size(); ++y) {
    for (int x = 0; x < canvas.Size(); ++x) {
      const float r = Radius(x, y, float(size));
      const float n = SmoothNoise(float(x), float(y), float(size) / 6.0f, seed);
      const float a = std::clamp(1.0f - r, 0.0f, 1.0f) * (1.0f - roughness + roughness * n);
      const float shade = 0.8f + 0.2f * n;
      canvas.Set(x, y, {tint.r * shade, tint.g * shade, tint.b * shade, a * a * (3 - 2 * a)});
    }
  }
  return canvas;
}

// A white-hot centre with a sharp falloff.
AlphaCanvas Glow(uint32_t size) {
  AlphaCanvas canvas(size);
  for (int y = 0; y < canvas.Size(); ++y) {
    for (int x = 0; x < canvas.Size(); ++x) {
      const float r = Radius(x, y, float(size));
      const float a = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 2.2f);
      canvas.Set(x, y, {1, 1, 1, a});
    }
  }
  return canvas;
}

// Sixteen frames of a flickering tongue of flame, row by row.
AlphaCanvas FlameAtlas(uint32_t frameSize) {
  AlphaCanvas canvas(frameSize * 4);
  const float s = float(frameSize);
  for (int frame = 0; frame < 16; ++frame) {
    const int left = (frame % 4) * int(frameSize);
    const int top = (frame / 4) * int(frameSize);
    const float sway = 0.12f * std::sin(float(frame) * 0.785f);
    for (int y = 0; y < int(frameSize); ++y) {
      for (int x = 0; x < int(frameSize); ++x) {
        // Rows run down the texture; the flame's base is at the bottom.
        const float height = 1.0f - (float(y) + 0.5f) / s;
        const float across = (float(x) + 0.5f) / s * 2.0f - 1.0f - sway * height;
        const float width = 0.75f * (1.0f - height) * (0.6f + 0.4f * (1.0f - height));
        const float n = SmoothNoise(float(x), float(y) + float(frame) * 7.0f, s / 5.0f, frame);
        const float body = width > 0 ? 1.0f - std::fabs(across) / width : 0.0f;
        const float a = std::clamp(body * (0.7f + 0.5f * n) - height * 0.35f, 0.0f, 1.0f);
        const float heat = std::clamp(body * (1.2f - height), 0.0f, 1.0f);
        canvas.Set(left + x, top + y, {1.0f, 0.35f + 0.6f * heat, 0.05f + 0.5f * heat * heat, a});
      }
    }
  }
  return canvas;
}

// A dark, ragged burn mark, darkest in the middle.
AlphaCanvas Scorch(uint32_t size) {
  AlphaCanvas canvas(size);
  for (int y = 0; y < canvas.Size(); ++y) {
    for (int x = 0; x < canvas.Size(); ++x) {
      const float r = Radius(x, y, float(size));
      const float n = SmoothNoise(float(x), float(y), float(size) / 8.0f, 5);
      const float a = std::clamp((1.0f - r) * 1.6f * (0.6f + 0.4f * n), 0.0f, 0.9f);
      canvas.Set(x, y, {0.08f, 0.06f, 0.05f, a});
    }
  }
  return canvas;
}

bool Write(const std::filesystem::path& folder, const char* name, const AlphaCanvas& canvas) {
  return WriteCanvas(folder, name, canvas, "texgen");
}

}  // namespace

bool WriteParticleTextures(const std::filesystem::path& folder) {
  return Write(folder, "smoke.tga", Puff(64, {0.85f, 0.85f, 0.85f, 1}, 0.6f, 1)) &&
         Write(folder, "dust.tga", Puff(64, {0.75f, 0.62f, 0.45f, 1}, 0.8f, 2)) &&
         Write(folder, "spark.tga", Glow(32)) && Write(folder, "fire.tga", FlameAtlas(32)) &&
         Write(folder, "scorch.tga", Scorch(64));
}
