// The texture of the demo's interface screens.
#pragma once

#include <filesystem>

// Writes interface.tga (see InterfaceArt.h) into the folder; false when it
// cannot be written.
bool WriteInterfaceTextures(const std::filesystem::path& folder);
