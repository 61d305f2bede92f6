// The real program on the demo's data at 640 x 480, where the race started
// from the main menu shows its panel. A probe ends the program once the race
// has run a given time; the OpenGL device keeps the last frame in a TGA file.
// Two runs, one and two seconds into the race, show the race's time where the
// panel's layout puts it: "0:0" alike, the later digits not. The ammunition
// bar of the full machine gun shows every segment; the cold engine's heat bar
// none. The first picture stays beside the test program as "demo_panel.tga".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "support/GLTestWindow.h"
#include "support/TempDir.h"
#include "support/TestPicture.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Where the panel layout puts the clock's text, the first and the last
// ammunition segment and the first heat segment (PanelScreen.txt, at 640).
constexpr int kClockLeft = 528;
constexpr int kClockRight = 630;
constexpr int kClockTop = 12;
constexpr int kClockBottom = 38;
constexpr int kFirstBullet[2] = {94, 420};
constexpr int kLastBullet[2] = {94 + 16 * 6, 420};
constexpr int kFirstHeat[2] = {118, 396};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The demo's last frame of the race (the main menu's "Start race" pressed)
// once its time has reached the given seconds; frames of the fixed clock.
Picture RunToRaceTime(double seconds) {
  TempDir dir;
  CopyDemoGame();
  // No lens flare over the clock: the pictures show the panel alone.
  TempDir::WriteFile(
      "config.cfg",
      "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\nlensflare = 0\r\n");
  const std::string probe =
      "local FrameDone = Update\n"
      "local updates = 0\n"
      "function Update()\n"
      "  updates = updates + 1\n"
      "  if updates == 2 then\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "  end\n"
      "  if IsRaceStarted() and GetTime2() >= " +
      std::to_string(seconds) +
      " then\n"
      "    KillAllTasks()\n"
      "  end\n"
      "  return FrameDone()\n"
      "end\n";
  TempDir::WriteFile("Data/Scripts/main.lua", probe + TempDir::ReadFile("Data/Scripts/main.lua"));
  const int status = RunDemo("MUD_FIXED_FRAME_SECONDS=0.05 MUD_LAST_FRAME_FILE=panel.tga");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TempDir::ReadFile("output.txt");
  Picture picture;
  EXPECT_TRUE(
      ReadPicture(TempDir::ReadFile("panel.tga"), &picture.width, &picture.height, &picture.pixels))
      << TempDir::ReadFile("log.txt");
  if (picture.width != kWidth || picture.height != kHeight) {
    ADD_FAILURE() << "a picture of " << picture.width << " x " << picture.height;
    picture = Picture();
  }
  return picture;
}

}  // namespace

TEST(DemoPanel, TheClockShowsItsDigitsAndTheBarsTheirSegments) {
  const Picture two = RunToRaceTime(1.0);
  SaveTestPicture(two.pixels, kWidth, kHeight, "demo_panel.tga");
  const Picture three = RunToRaceTime(2.0);
  ASSERT_FALSE(two.pixels.empty());
  ASSERT_FALSE(three.pixels.empty());

  // The text's columns: bright pixels on the clock's dark panel.
  int textLeft = kClockRight, textRight = kClockLeft;
  for (int x = kClockLeft; x < kClockRight; ++x) {
    for (int y = kClockTop; y < kClockBottom; ++y) {
      if (Brightness(two.At(x, y)) > 450 || Brightness(three.At(x, y)) > 450) {
        textLeft = std::min(textLeft, x);
        textRight = std::max(textRight, x);
      }
    }
  }
  ASSERT_GT(textRight - textLeft, 20) << "the clock shows a text";
  // Columns where the two clocks differ: right of "0:0" (three of the
  // text's seven characters, the colon narrow) the seconds' digit changed;
  // the minutes stayed.
  const int minutesEnd = textLeft + (textRight - textLeft) * 3 / 8;
  int minutes = 0, rest = 0;
  for (int x = textLeft; x <= textRight; ++x) {
    bool differs = false;
    for (int y = kClockTop; y < kClockBottom; ++y) {
      differs = differs || std::abs(Brightness(two.At(x, y)) - Brightness(three.At(x, y))) > 200;
    }
    (x < minutesEnd ? minutes : rest) += differs ? 1 : 0;
  }
  EXPECT_EQ(minutes, 0) << "the minutes stayed";
  EXPECT_GE(rest, 3) << "the seconds' digit changed";

  // The full ammunition bar: its first and last segments lit in amber; the
  // cold engine's heat bar: its first segment dark.
  for (const Picture* picture : {&two, &three}) {
    for (const int* at : {kFirstBullet, kLastBullet}) {
      const uint32_t rgb = picture->At(at[0], at[1]);
      EXPECT_GT(Red(rgb), 200) << std::hex << rgb;
      EXPECT_GT(Green(rgb), 150) << std::hex << rgb;
      EXPECT_LT(Blue(rgb), 120) << std::hex << rgb;
    }
    EXPECT_LT(Brightness(picture->At(kFirstHeat[0], kFirstHeat[1])), 200);
  }
}
