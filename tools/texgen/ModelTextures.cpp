// The textures of the demo models: the crate's planks, the lamp's glow, the
// car's paint, glass, trim, chrome and lamps (the loader paints every vertex
// white: each part's colour is its texture), its shadow and the plain colours
// (metal, leaves, the checkpoint pointer's yellow).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "texgen/ModelTextures.h"
#include "texgen/TgaFile.h"

namespace {

bool WriteLevel(const std::filesystem::path& path, const PImageLevel& level) {
  return WriteTgaFile(path, level, "texgen", false);
}

// Four light planks with dark gaps and a frame.
PImageLevel Crate() {
  PImageLevel level;
  level.width = level.height = 64;
  level.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool frame = x < 4 || x >= 60 || y < 4 || y >= 60;
      const bool gap = (y % 16) == 0;
      const float grain = 0.9f + 0.1f * std::sin(float(x) * 0.7f + float(y / 16) * 2.0f);
      float r = 0.78f * grain, g = 0.58f * grain, b = 0.32f * grain;
      if (frame)
        r *= 0.7f, g *= 0.7f, b *= 0.7f;
      if (gap && !frame)
        r *= 0.35f, g *= 0.35f, b *= 0.35f;
      uint8_t* p = &level.pixels[(size_t(y) * 64 + size_t(x)) * 4];
      p[0] = uint8_t(r * 255), p[1] = uint8_t(g * 255), p[2] = uint8_t(b * 255), p[3] = 255;
    }
  }
  return level;
}

// A warm round glow, opaque in the middle and clear at the rim.
PImageLevel Glow() {
  PImageLevel level;
  level.width = level.height = 32;
  level.pixels.resize(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = (float(x) + 0.5f - 16) / 16, dy = (float(y) + 0.5f - 16) / 16;
      const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      uint8_t* p = &level.pixels[(size_t(y) * 32 + size_t(x)) * 4];
      p[0] = 255, p[1] = 230, p[2] = 150, p[3] = uint8_t(std::min(1.0f, a * 1.5f) * 255);
    }
  }
  return level;
}

// One colour with a little noise, so that lighting shows on it.
PImageLevel Plain(uint8_t r, uint8_t g, uint8_t b) {
  PImageLevel level;
  level.width = level.height = 16;
  level.pixels.resize(16 * 16 * 4);
  for (size_t i = 0; i < 16 * 16; ++i) {
    const int shade = int((i * 37) % 11) - 5;
    uint8_t* p = &level.pixels[i * 4];
    p[0] = uint8_t(std::clamp(r + shade, 0, 255));
    p[1] = uint8_t(std::clamp(g + shade, 0, 255));
    p[2] = uint8_t(std::clamp(b + shade, 0, 255));
    p[3] = 255;
  }
  return level;
}

// Dark rubber with a light band across each face of the wheel, so that a
// turning wheel shows it.
PImageLevel Tread() {
  PImageLevel level = Plain(30, 30, 30);
  for (size_t y = 0; y < 16; ++y) {
    for (size_t x = 0; x < 4; ++x) {
      uint8_t* p = &level.pixels[(y * 16 + x) * 4];
      p[0] = p[1] = p[2] = 150;
    }
  }
  return level;
}

// The car's shadow: dark in the middle, clear towards the rim, as a soft
// rounded rectangle (the shadow effect multiplies the frame by it).
PImageLevel CarShadow() {
  PImageLevel level;
  level.width = level.height = 32;
  level.pixels.resize(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = std::fabs((float(x) + 0.5f - 16) / 16);
      const float dy = std::fabs((float(y) + 0.5f - 16) / 16);
      const float edge = std::clamp((std::max(dx, dy) - 0.6f) / 0.4f, 0.0f, 1.0f);
      const uint8_t shade = uint8_t(std::lround((0.4f + 0.6f * edge) * 255));
      uint8_t* p = &level.pixels[(size_t(y) * 32 + size_t(x)) * 4];
      p[0] = p[1] = p[2] = shade, p[3] = 255;
    }
  }
  return level;
}

}  // namespace

bool WriteModelTextures(const std::filesystem::path& folder) {
  return WriteLevel(folder / "crate.tga", Crate()) &&
         WriteLevel(folder / "lamp_glow.tga", Glow()) &&
         WriteLevel(folder / "car_paint.tga", Plain(190, 40, 30)) &&
         // The computer cars' colours, one a side.
         WriteLevel(folder / "car_paint_blue.tga", Plain(35, 70, 190)) &&
         WriteLevel(folder / "car_paint_yellow.tga", Plain(215, 180, 30)) &&
         WriteLevel(folder / "glass.tga", Plain(30, 42, 55)) &&
         WriteLevel(folder / "trim.tga", Plain(38, 38, 40)) &&
         WriteLevel(folder / "chrome.tga", Plain(205, 205, 210)) &&
         WriteLevel(folder / "headlight.tga", Plain(250, 245, 205)) &&
         WriteLevel(folder / "lamp_off.tga", Plain(110, 25, 20)) &&
         WriteLevel(folder / "lamp_on.tga", Plain(250, 40, 30)) &&
         WriteLevel(folder / "tyre.tga", Tread()) &&
         WriteLevel(folder / "metal.tga", Plain(110, 115, 120)) &&
         WriteLevel(folder / "leaves.tga", Plain(50, 130, 45)) &&
         WriteLevel(folder / "pointer.tga", Plain(250, 200, 40)) &&
         WriteLevel(folder / "car_shadow.tga", CarShadow());
}
