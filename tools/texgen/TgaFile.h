// The texture tools' one way of writing a picture: a 32-bit TGA file, rows
// from the bottom, run-length packed unless asked otherwise.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/gfx/ImageWriter.h"

// False, said on standard error with the tool's name, when the file cannot
// be written.
inline bool WriteTgaFile(const std::filesystem::path& path, const PImageLevel& level,
                         const char* tool, bool rle = true) {
  const std::vector<uint8_t> bytes = EncodeTga(level, true, rle);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.string().c_str());
    return false;
  }
  return true;
}
