// The lens flare's texture of the demo data.
#pragma once

#include <filesystem>

// Writes lensflare.tga into the folder: a 512 x 512 atlas of white shapes
// whose alpha carries the shape, for the flare's colours to tint. A ring in
// the square (0, 0)-(128, 128), a soft disc in (128, 0)-(256, 128), a glow
// in (256, 0)-(384, 128) and a streak in (0, 128)-(512, 160). False when it
// cannot be written.
bool WriteFlareTextures(const std::filesystem::path& folder);
