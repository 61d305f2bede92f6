// Draws the weapons' textures of the demo data:
//
//   weapontexgen <output folder>
//
// tracer.tga (a tracer's streak: u runs from the tail, dark, to the head,
// white hot; v across it, bright along the middle), muzzle_flare.tga (a
// star-shaped flash), casing.tga (a brass cartridge case seen from the side)
// and gun_metal.tga (the guns' dark blued steel).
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
      Write(folder, "casing.tga", Casing()) && Write(folder, "gun_metal.tga", GunMetal());
  return written ? 0 : 1;
}
