// Draws the weapons' textures of the demo data:
//
//   weapontexgen <output folder>
//
// tracer.tga (a tracer's streak: u runs from the tail, dark, to the head,
// white hot; v across it, bright along the middle), muzzle_flare.tga (a
// star-shaped flash), casing.tga (a brass cartridge case seen from the side),
// gun_metal.tga (the guns' dark blued steel), plasma_ball.tga (a blue ball
// of plasma with a white core) and plasma_atlas.tga (4 x 4 frames of a
// plasma piece flickering, rows outer).
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "texgen/AlphaCanvas.h"

namespace {

// Position of a pixel's centre across the canvas, 0..1.
float Across(int i, int size) {
  return (float(i) + 0.5f) / float(size);
}

AlphaCanvas Tracer() {
  AlphaCanvas canvas(64, 16);
  for (int y = 0; y < canvas.Height(); ++y) {
    const float v = Across(y, canvas.Height()) * 2 - 1;
    const float core = std::exp(-v * v * 10);
    for (int x = 0; x < canvas.Width(); ++x) {
      const float u = Across(x, canvas.Width());
      const float heat = u * u;
      const float a = core * (0.15f + 0.85f * heat);
      canvas.Set(x, y, {1.0f, 0.75f + 0.25f * heat, 0.3f + 0.7f * heat * core, a});
    }
  }
  return canvas;
}

AlphaCanvas MuzzleFlare() {
  AlphaCanvas canvas(64);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const float dx = Across(x, canvas.Width()) * 2 - 1;
      const float dy = Across(y, canvas.Height()) * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float angle = std::atan2(dy, dx);
      // Five rays over a round glow.
      const float rays = std::pow(std::fabs(std::cos(angle * 2.5f)), 6.0f) * (1 - r);
      const float glow = std::pow(std::clamp(1 - r * 1.6f, 0.0f, 1.0f), 1.5f);
      const float a = std::clamp(glow + rays * 0.9f, 0.0f, 1.0f);
      canvas.Set(x, y, {1.0f, 0.85f + 0.15f * glow, 0.4f + 0.6f * glow, a});
    }
  }
  return canvas;
}

AlphaCanvas Casing() {
  AlphaCanvas canvas(32);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const float dx = Across(x, canvas.Width()) * 2 - 1;
      const float dy = Across(y, canvas.Height()) * 2 - 1;
      // A short brass cylinder seen from the side, lit from above.
      const bool inside = std::fabs(dx) < 0.8f && std::fabs(dy) < 0.4f;
      const float shine = 0.7f + 0.3f * (1 - std::fabs(dy + 0.15f) / 0.4f);
      canvas.Set(x, y, {0.95f * shine, 0.75f * shine, 0.3f * shine, inside ? 1.0f : 0.0f});
    }
  }
  return canvas;
}

AlphaCanvas GunMetal() {
  AlphaCanvas canvas(32);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const float grain = 0.9f + 0.1f * std::sin(float(x * 7 + y * 3));
      canvas.Set(x, y, {0.18f * grain, 0.19f * grain, 0.22f * grain, 1});
    }
  }
  return canvas;
}

// A glowing ball centred at (cx, cy) of the radius (fractions of the
// canvas), its core `core` times as bright; zero outside.
Rgba PlasmaGlow(float x, float y, float cx, float cy, float radius, float core) {
  const float dx = (x - cx) / radius;
  const float dy = (y - cy) / radius;
  const float r = std::sqrt(dx * dx + dy * dy);
  const float glow = std::pow(std::clamp(1 - r, 0.0f, 1.0f), 1.6f);
  const float hot = std::clamp(glow * core, 0.0f, 1.0f);
  return {0.35f + 0.65f * hot, 0.55f + 0.45f * hot, 1.0f, glow};
}

AlphaCanvas PlasmaBall() {
  AlphaCanvas canvas(64);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      canvas.Set(x, y,
                 PlasmaGlow(Across(x, canvas.Width()), Across(y, canvas.Height()), 0.5f, 0.5f, 0.5f,
                            1.6f));
    }
  }
  return canvas;
}

AlphaCanvas PlasmaAtlas() {
  constexpr int kCells = 4;
  constexpr int kCell = 32;
  AlphaCanvas canvas(kCells * kCell);
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      // Each frame pulses the ball's size and nudges its centre.
      const int frame = row * kCells + column;
      const float phase = float(frame) / float(kCells * kCells) * 2 * 3.14159265f;
      const float radius = 0.38f + 0.08f * std::sin(phase);
      const float cx = 0.5f + 0.05f * std::cos(phase * 2);
      const float cy = 0.5f + 0.05f * std::sin(phase * 3);
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
          canvas.Set(column * kCell + x, row * kCell + y,
                     PlasmaGlow(Across(x, kCell), Across(y, kCell), cx, cy, radius,
                                1.2f + 0.6f * std::cos(phase)));
        }
      }
    }
  }
  return canvas;
}

bool Write(const std::filesystem::path& folder, const char* name, const AlphaCanvas& canvas) {
  return WriteCanvas(folder, name, canvas, "weapontexgen");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: weapontexgen <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const bool written =
      Write(folder, "tracer.tga", Tracer()) && Write(folder, "muzzle_flare.tga", MuzzleFlare()) &&
      Write(folder, "casing.tga", Casing()) && Write(folder, "gun_metal.tga", GunMetal()) &&
      Write(folder, "plasma_ball.tga", PlasmaBall()) &&
      Write(folder, "plasma_atlas.tga", PlasmaAtlas());
  return written ? 0 : 1;
}
