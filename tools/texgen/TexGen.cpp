// Draws the textures of the demo data: the loading screen's splash image and
// progress bar, and the error texture that stands in for missing textures.
//
//   texgen <output folder>
//
// writes publisher.tga, load.tga, error.tga, the particle textures
// (ParticleTextures.cpp), the model textures and the interface texture
// (InterfaceTextures.cpp) and the lens flare's atlas (FlareTextures.cpp) into
// the folder (which must exist or be creatable).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FlareTextures.h"
#include "ParticleTextures.h"
#include "texgen/InterfaceTextures.h"
#include "texgen/ModelTextures.h"
#include "texgen/TgaFile.h"

namespace {

struct Color {
  float r, g, b;
};

Color Mix(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

class Canvas {
 public:
  Canvas(uint32_t width, uint32_t height) {
    m_level.width = width;
    m_level.height = height;
    m_level.pixels.assign(size_t(width) * height * 4, 255);
  }
  void Set(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= int(m_level.width) || y >= int(m_level.height)) {
      return;
    }
    uint8_t* p = &m_level.pixels[(size_t(y) * m_level.width + x) * 4];
    p[0] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[1] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[2] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    p[3] = 255;
  }
  const PImageLevel& Level() const { return m_level; }
  int Width() const { return int(m_level.width); }
  int Height() const { return int(m_level.height); }

 private:
  PImageLevel m_level;
};

// Capital letters of the title, 5 x 7 cells each, one string per row.
struct Glyph {
  char letter;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'R', {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"}},
    {'U', {"1...1", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."}},
    {'M', {"1...1", "11.11", "1.1.1", "1.1.1", "1...1", "1...1", "1...1"}},
    {'B', {"1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."}},
    {'L', {"1....", "1....", "1....", "1....", "1....", "1....", "11111"}},
    {'E', {"11111", "1....", "1....", "1111.", "1....", "1....", "11111"}},
    {'D', {"1111.", "1...1", "1...1", "1...1", "1...1", "1...1", "1111."}},
    {'O', {".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."}},
};

const Glyph* FindGlyph(char letter) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.letter == letter) {
      return &glyph;
    }
  }
  return nullptr;
}

// Text in blocky capitals, `cell` pixels per font cell, centred on x.
void DrawTitle(Canvas& canvas, const std::string& text, int centreX, int top, int cell,
               const Color& face, const Color& shadow) {
  const int advance = 6 * cell;
  const int width = int(text.size()) * advance - cell;
  for (int pass = 0; pass < 2; ++pass) {
    const int offset = pass == 0 ? cell / 2 : 0;
    const Color& color = pass == 0 ? shadow : face;
    int x = centreX - width / 2;
    for (char letter : text) {
      if (const Glyph* glyph = FindGlyph(letter)) {
        for (int row = 0; row < 7; ++row) {
          for (int column = 0; column < 5; ++column) {
            if (glyph->rows[row][column] != '1') {
              continue;
            }
            for (int dy = 0; dy < cell; ++dy) {
              for (int dx = 0; dx < cell; ++dx) {
                // A light top edge on every cell of the face.
                const float shade = pass == 0 ? 1.0f : 1.0f - 0.35f * float(dy) / float(cell);
                canvas.Set(x + column * cell + dx + offset, top + row * cell + dy + offset,
                           {color.r * shade, color.g * shade, color.b * shade});
              }
            }
          }
        }
      }
      x += advance;
    }
  }
}

// The splash: a dusk sky over a chequered arena floor running to the horizon,
// a setting sun, and the title. Only the top three quarters are shown.
Canvas Publisher() {
  Canvas canvas(1024, 1024);
  const int horizon = 430;
  const Color skyTop{0.05f, 0.04f, 0.16f};
  const Color skyLow{0.85f, 0.38f, 0.12f};
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (y < horizon) {
        const float t = std::pow(float(y) / float(horizon), 1.6f);
        Color sky = Mix(skyTop, skyLow, t);
        const float dx = float(x - 512);
        const float dy = float(y - horizon + 10);
        const float sun = std::sqrt(dx * dx + dy * dy);
        if (sun < 120.0f && int(y) % 14 < 10 - (horizon - y) / 40) {
          sky = Mix(Color{1.0f, 0.85f, 0.3f}, Color{1.0f, 0.35f, 0.2f}, sun / 120.0f);
        }
        canvas.Set(x, y, sky);
      } else {
        // Perspective chequers: depth grows toward the horizon.
        const float depth = 4000.0f / float(y - horizon + 8);
        const float across = (float(x) - 512.0f) * depth / 400.0f;
        const bool dark = (int(std::floor(across / 2.5f)) + int(std::floor(depth / 2.5f))) % 2;
        const Color floor = dark ? Color{0.10f, 0.10f, 0.12f} : Color{0.35f, 0.33f, 0.30f};
        const float haze = std::clamp(depth / 300.0f, 0.0f, 1.0f);
        canvas.Set(x, y, Mix(floor, skyLow, haze * 0.8f));
      }
    }
  }
  DrawTitle(canvas, "RUMBLEDROME", 512, 150, 14, {1.0f, 0.78f, 0.15f}, {0.15f, 0.02f, 0.02f});
  return canvas;
}

// The progress bar: an orange-to-yellow ramp with a bright centre line.
Canvas LoadBar() {
  Canvas canvas(256, 16);
  for (int y = 0; y < canvas.Height(); ++y) {
    const float glow = 1.0f - std::abs(float(y) - 7.5f) / 8.0f;
    for (int x = 0; x < canvas.Width(); ++x) {
      const Color ramp = Mix(Color{0.85f, 0.25f, 0.05f}, Color{1.0f, 0.85f, 0.2f},
                             float(x) / float(canvas.Width() - 1));
      canvas.Set(x, y, Mix(Color{ramp.r * 0.5f, ramp.g * 0.5f, ramp.b * 0.5f}, ramp, glow));
    }
  }
  return canvas;
}

// Magenta and black chequers: whatever uses it is plainly missing its texture.
Canvas ErrorTexture() {
  Canvas canvas(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      canvas.Set(x, y, ((x / 2 + y / 2) % 2) ? Color{0, 0, 0} : Color{1, 0, 1});
    }
  }
  return canvas;
}

bool Write(const std::filesystem::path& folder, const char* name, const Canvas& canvas) {
  return WriteTgaFile(folder / name, canvas.Level(), "texgen");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: texgen <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const bool ok = Write(folder, "publisher.tga", Publisher()) &&
                  Write(folder, "load.tga", LoadBar()) &&
                  Write(folder, "error.tga", ErrorTexture()) && WriteParticleTextures(folder) &&
                  WriteModelTextures(folder) && WriteInterfaceTextures(folder) &&
                  WriteFlareTextures(folder);
  return ok ? 0 : 1;
}
