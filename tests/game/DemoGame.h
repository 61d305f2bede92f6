// The demo's game folder for the tests that run the real program on it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

// The built game folder's data and bindings at 320x240 without the start
// dialog, copied into the current directory.
inline void CopyDemoGame() {
  std::filesystem::copy(std::filesystem::path(BuiltGameDir()) / "Data", "Data",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::filesystem::path(BuiltGameDir()) / "Actions.cfg", "Actions.cfg");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
}

// The shell command that runs the program in the current directory, its
// output in "output.txt"; it ends itself (its script does). The time bound
// only keeps a hung program from outliving the test: reaching it fails the
// test (status 124).
inline std::string DemoCommand() {
  return std::string("timeout -k 10 300 ") + BuiltProgram() + " >output.txt 2>&1";
}

// Runs the program with the environment settings given and waits for it.
inline int RunDemo(const std::string& environment) {
  const std::string command = environment + " " + DemoCommand();
  return std::system(command.c_str());
}

// Whether RunDemo's status is a clean end (status 0); else what the program
// wrote and the notes its probe took in `notes`.
inline testing::AssertionResult EndedCleanly(int status, const std::string& notes) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "status " << status << "\n"
                                     << TempDir::ReadFile("output.txt") << TempDir::ReadFile(notes);
}

// The pixels (0xRRGGBB, top row first) of a picture file, through the
// game's own image reader.
inline bool ReadPicture(const std::string& bytes, int* width, int* height,
                        std::vector<uint32_t>* pixels) {
  PImage image;
  std::string error;
  if (!ReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &error) ||
      image.levels.empty()) {
    return false;
  }
  const PImageLevel& level = image.levels[0];
  *width = int(level.width);
  *height = int(level.height);
  pixels->clear();
  for (size_t i = 0; i + 3 < level.pixels.size(); i += 4) {
    pixels->push_back(uint32_t(level.pixels[i]) << 16 | uint32_t(level.pixels[i + 1]) << 8 |
                      level.pixels[i + 2]);
  }
  return true;
}
