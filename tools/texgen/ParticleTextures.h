// The particle textures of the demo data.
#pragma once

#include <filesystem>

// Writes smoke.tga, spark.tga, dust.tga, fire.tga (a 4 x 4 atlas of flame
// frames) and scorch.tga into the folder; false when one cannot be written.
bool WriteParticleTextures(const std::filesystem::path& folder);
