// The real program on the demo's data, ended by a probe script right after
// the first frame of the level, which the OpenGL device keeps in a TGA file
// (MUD_LAST_FRAME_FILE): between the loading screen and the level there is no
// black frame; the level's first frame already shows the dusk sky, dimmed by
// the fade-in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "DemoGame.h"
#include "support/GLTestWindow.h"
#include "support/TempDir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

}  // namespace

TEST(DemoFirstFrame, TheLoadingScreenGivesWayToTheLevelNotToABlackFrame) {
  TempDir dir;
  CopyDemoGame();
  // The demo's script starts the level before its first "Update"; the frame
  // of that pass is the level's first. At the next "Update" the probe ends
  // every task before the renderer draws again.
  const std::string probe =
      "local FrameDone = Update\n"
      "local updates = 0\n"
      "function Update()\n"
      "  updates = updates + 1\n"
      "  if updates == 2 then\n"
      "    KillAllTasks()\n"
      "  end\n"
      "  return FrameDone()\n"
      "end\n";
  TempDir::WriteFile("Data/Scripts/main.lua", probe + TempDir::ReadFile("Data/Scripts/main.lua"));
  const int status = RunDemo("MUD_LAST_FRAME_FILE=first_frame.tga");
  ASSERT_TRUE(WIFEXITED(status)) << TempDir::ReadFile("output.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << TempDir::ReadFile("output.txt");

  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadPicture(TempDir::ReadFile("first_frame.tga"), &width, &height, &pixels))
      << TempDir::ReadFile("log.txt");
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  // Not black: most of the picture shows something.
  int lit = 0;
  for (uint32_t rgb : pixels) {
    lit += Brightness(rgb) > 30 ? 1 : 0;
  }
  EXPECT_GT(lit, kWidth * kHeight / 2);
  // And it is the level, not the loading screen: the top rows are the dusk
  // sky, red over green and blue.
  int sky = 0;
  for (int y = 0; y < kHeight / 4; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t rgb = pixels[size_t(y) * kWidth + size_t(x)];
      sky += Red(rgb) > Green(rgb) + 8 && Red(rgb) > Blue(rgb) + 8 ? 1 : 0;
    }
  }
  EXPECT_GT(sky, kWidth * kHeight / 4 * 3 / 4);
}
