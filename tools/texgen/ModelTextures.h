// The textures of the demo models, written into the folder: crate.tga,
// lamp_glow.tga, car_paint.tga (and the computer cars' car_paint_blue.tga and
// car_paint_yellow.tga), tyre.tga, metal.tga and leaves.tga.
#pragma once

#include <filesystem>

bool WriteModelTextures(const std::filesystem::path& folder);
