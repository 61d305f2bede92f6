// Shared by the fuzz targets that hand each input to a loader of the game as
// the file it reads: a folder of their own in memory (/dev/shm) becomes the
// current directory on the first input and goes at exit, and the input is
// written where the loader looks for it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzQuietLog.h"

inline void EnterFuzzGameFolder() {
  static char folder[] = "/dev/shm/mudcrusher-fuzz-XXXXXX";
  static const bool entered = [] {
    QuietFuzzLog();
    if (!mkdtemp(folder) || chdir(folder) != 0) {
      std::perror("fuzz target: no folder in /dev/shm");
      std::exit(1);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)entered;
}

// Writes a file of the game folder ("/" separators), making its folders.
inline void WriteGameFile(const std::string& relative, const uint8_t* data, size_t size) {
  const std::filesystem::path path(relative);
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline void WriteGameFile(const std::string& relative, const std::string& text) {
  WriteGameFile(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
