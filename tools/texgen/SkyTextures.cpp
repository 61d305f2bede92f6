// Draws the sky's textures for the demo data: the 4 x 4 cloud atlas, the dome
// gradient, the sun disc and the star field.
//
//   skytexgen <output folder>
//
// writes cloud.tga, sky_dome.tga, sun.tga and stars.tga into the folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "texgen/TgaFile.h"

namespace {

class Picture {
 public:
  Picture(uint32_t width, uint32_t height) {
    m_level.width = width;
    m_level.height = height;
    m_level.pixels.assign(size_t(width) * height * 4, 0);
  }
  // Channels 0..1.
  void Set(int x, int y, float r, float g, float b, float a) {
    uint8_t* p = &m_level.pixels[(size_t(y) * m_level.width + size_t(x)) * 4];
    for (float v : {r, g, b, a}) {
      *p++ = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  int Width() const { return int(m_level.width); }
  int Height() const { return int(m_level.height); }
  const PImageLevel& Level() const { return m_level; }

 private:
  PImageLevel m_level;
};

float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Value noise on a wrapping lattice, for the cloud cells' ragged edges.
class Noise {
 public:
  explicit Noise(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& v : m_values) {
      v = unit(random);
    }
  }
  float At(float x, float y) const {
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const float fx = Smooth(0, 1, x - float(x0));
    const float fy = Smooth(0, 1, y - float(y0));
    const float a = Lattice(x0, y0) + (Lattice(x0 + 1, y0) - Lattice(x0, y0)) * fx;
    const float b = Lattice(x0, y0 + 1) + (Lattice(x0 + 1, y0 + 1) - Lattice(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }

 private:
  float Lattice(int x, int y) const { return m_values[size_t((y & 15) * 16 + (x & 15))]; }
  float m_values[256];
};

// Sixteen soft white puffs, 64 x 64 pixels each, every one a different shape:
// brighter on top, their alpha falling to 0 before the cell's border.
Picture CloudAtlas() {
  Picture picture(256, 256);
  for (int cell = 0; cell < 16; ++cell) {
    const Noise noise(uint32_t(cell) * 7919u + 13u);
    const int left = (cell % 4) * 64;
    const int top = (cell / 4) * 64;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const float u = (float(x) + 0.5f) / 32.0f - 1.0f;
        const float v = (float(y) + 0.5f) / 32.0f - 1.0f;
        const float ragged = 0.25f * noise.At(float(x) / 8.0f, float(y) / 8.0f) +
                             0.12f * noise.At(float(x) / 4.0f + 3, float(y) / 4.0f + 5);
        const float distance = std::sqrt(u * u + v * v) + ragged;
        const float alpha = 1.0f - Smooth(0.45f, 1.05f, distance);
        const float shade = 0.82f + 0.18f * (1.0f - (v + 1.0f) / 2.0f);
        picture.Set(left + x, top + y, shade, shade, shade * 1.02f, alpha);
      }
    }
  }
  return picture;
}

// Rows from the horizon (top) to the zenith: white haze at the horizon to a
// slightly deeper tone overhead; the dome's vertex colours do the rest.
Picture DomeGradient() {
  Picture picture(16, 64);
  for (int y = 0; y < picture.Height(); ++y) {
    const float t = float(y) / float(picture.Height() - 1);
    const float value = 1.0f - 0.18f * t;
    for (int x = 0; x < picture.Width(); ++x) {
      picture.Set(x, y, value, value, std::min(1.0f, value + 0.04f), 1.0f);
    }
  }
  return picture;
}

// A white-yellow disc with a glow that fades out within the square.
Picture SunDisc() {
  Picture picture(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float u = (float(x) + 0.5f) / 32.0f - 1.0f;
      const float v = (float(y) + 0.5f) / 32.0f - 1.0f;
      const float r = std::sqrt(u * u + v * v);
      const float core = 1.0f - Smooth(0.28f, 0.34f, r);
      const float glow = std::pow(std::max(0.0f, 1.0f - r), 2.5f) * 0.6f;
      picture.Set(x, y, 1.0f, 0.97f, 0.85f + 0.1f * core, std::max(core, glow));
    }
  }
  return picture;
}

// Scattered stars of different brightness on a transparent field.
Picture StarField() {
  Picture picture(256, 256);
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> position(1, 254);
  std::uniform_real_distribution<float> brightness(0.35f, 1.0f);
  for (int star = 0; star < 420; ++star) {
    const int x = position(random);
    const int y = position(random);
    const float b = brightness(random);
    picture.Set(x, y, 1.0f, 1.0f, 1.0f, b);
    if (b > 0.85f) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        picture.Set(x + dx, y + dy, 0.85f, 0.9f, 1.0f, b * 0.4f);
      }
    }
  }
  return picture;
}

bool Write(const std::filesystem::path& folder, const char* name, const Picture& picture) {
  return WriteTgaFile(folder / name, picture.Level(), "skytexgen");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skytexgen <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const bool ok = Write(folder, "cloud.tga", CloudAtlas()) &&
                  Write(folder, "sky_dome.tga", DomeGradient()) &&
                  Write(folder, "sun.tga", SunDisc()) && Write(folder, "stars.tga", StarField());
  return ok ? 0 : 1;
}
