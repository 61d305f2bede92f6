// The textures of the demo models, written into the folder: crate.tga and
// lamp_glow.tga.
#pragma once

#include <filesystem>

bool WriteModelTextures(const std::filesystem::path& folder);
