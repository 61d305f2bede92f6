// The real game program running the demo's own data headless for a few
// seconds: the frame it presents last shows the demo's models where they
// stand, not the clear colour. The program keeps its last presented frame
// in a TGA file when MUD_LAST_FRAME_FILE names one (a test hook of the GL
// device).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An uncompressed 32-bit TGA as the device writes it.
bool ReadTga(const std::string& bytes, Frame* frame) {
  if (bytes.size() < 18 || bytes[2] != 2 || uint8_t(bytes[16]) != 32) {
    return false;
  }
  const auto byte = [&bytes](size_t i) { return uint32_t(uint8_t(bytes[i])); };
  const size_t start = 18 + byte(0);
  frame->width = int(byte(12) | byte(13) << 8);
  frame->height = int(byte(14) | byte(15) << 8);
  const bool topDown = (byte(17) & 0x20) != 0;
  if (bytes.size() < start + size_t(frame->width) * size_t(frame->height) * 4) {
    return false;
  }
  frame->pixels.resize(size_t(frame->width) * size_t(frame->height));
  for (int row = 0; row < frame->height; ++row) {
    const int y = topDown ? row : frame->height - 1 - row;
    for (int x = 0; x < frame->width; ++x) {
      const size_t at = start + (size_t(row) * size_t(frame->width) + size_t(x)) * 4;
      frame->pixels[size_t(y) * size_t(frame->width) + size_t(x)] =
          byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
    }
  }
  return true;
}

int Brightness(uint32_t rgb) {
  return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

}  // namespace

TEST(DemoEndToEnd, TheDemoShowsItsModels) {
  TempDir dir;
  std::filesystem::copy(std::filesystem::path(MUD_GAME_DIR) / "Data", "Data",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::filesystem::path(MUD_GAME_DIR) / "Actions.cfg", "Actions.cfg");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");

  // The demo runs until the signal, which closes it as its window would. The
  // time leaves room for a loaded machine and the sanitizer build, where
  // starting up alone can take several seconds.
  const std::string command = std::string("MUD_LAST_FRAME_FILE=last_frame.tga ") +
                              "timeout --preserve-status -s TERM 25 " + MUDCRUSHER_PATH +
                              " >output.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");

  Frame frame;
  ASSERT_TRUE(ReadTga(TempDir::ReadFile("last_frame.tga"), &frame)) << TempDir::ReadFile("log.txt");
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);

  // The clear colour fills the corner above the scene.
  const uint32_t clear = frame.At(2, 2);
  // The car stands 9 units ahead, its body's middle 1 unit below the eye:
  // about the screen's centre column, a little below the middle row. The
  // brightest pixel around there is the lit, textured body, far from the
  // clear colour.
  uint32_t brightest = clear;
  for (int y = 128; y <= 150; ++y) {
    for (int x = 150; x <= 170; ++x) {
      if (Brightness(frame.At(x, y)) > Brightness(brightest)) {
        brightest = frame.At(x, y);
      }
    }
  }
  EXPECT_GT(Brightness(brightest), Brightness(clear) + 150)
      << std::hex << brightest << " against the clear colour " << clear;
  // The car's paint is red.
  EXPECT_GT((brightest >> 16) & 0xFF, (brightest & 0xFF) + 60) << std::hex << brightest;
}
