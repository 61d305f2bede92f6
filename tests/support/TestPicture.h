// Writes a frame read back from a GL test as a TGA picture for people to look
// at after the tests; the tests' checks never read it. Pictures go to the test
// program's folder in the build tree, wherever the program was started from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/ImageWriter.h"

// pixels: 0xAARRGGBB words, top row first, width x height of them.
inline void SaveTestPicture(const std::vector<uint32_t>& pixels, int width, int height,
                            const std::string& name) {
  const std::filesystem::path file =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
  PImageLevel shot;
  shot.width = width;
  shot.height = height;
  for (uint32_t argb : pixels) {
    shot.pixels.insert(shot.pixels.end(),
                       {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0xFF});
  }
  const auto bytes = EncodeTga(shot, false, false);
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path());
  }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
