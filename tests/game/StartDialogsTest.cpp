/*
 * Checks the options dialog built from an OptionsValues: it lists video modes as width x height x
 * depth, all 16-bit before 32-bit, plus sound frequencies and bit rates, selects the configured
 * entries, appends a configured value missing from a list, and clamps every selection to its list.
 * Store returns the selected entries and every value, track-bar values clamped to their ranges;
 * StoreOptions copies them into g_Settings and writes config.cfg at once. StepTrackBar moves a
 * value by whole steps without leaving its range.
 */
#include "game/PStartDialogs.h"

#include <gtest/gtest.h>

#include "engine/PConfig.h"
#include "support/TempDir.h"

namespace {

// Each value is a listed entry: 1024x768x32 is the sixth mode, 22050 the second frequency, 16 the
// second bit rate.
OptionsValues Configured() {
  OptionsValues v;
  v.screenWidth = 1024, v.screenHeight = 768, v.screenBPP = 32;
  v.frequency = 22050, v.bitrate = 16;
  v.psystems = 10, v.distance = 300;
  v.blur = 1, v.bloom = 0, v.shadows = 2;
  return v;
}

}  // namespace

TEST(OptionsDialog, FillsTheListsAndSelectsTheConfiguredEntries) {
  COptionsDialog dialog(Configured());
  EXPECT_EQ(dialog.GetVideoModeLabels(),
            (std::vector<std::string>{"640x480x16", "800x600x16", "1024x768x16", "640x480x32",
                                      "800x600x32", "1024x768x32"}));
  EXPECT_EQ(dialog.GetVideoModeIndex(), 5);
  EXPECT_EQ(dialog.GetFrequencyLabels(), (std::vector<std::string>{"11025", "22050", "44100"}));
  EXPECT_EQ(dialog.GetFrequencyIndex(), 1);
  EXPECT_EQ(dialog.GetBitRateIndex(), 1);
}

TEST(OptionsDialog, OkStoresTheSelectedModeAndEveryValue) {
  COptionsDialog dialog(Configured());
  dialog.SelectVideoMode(4);  // 800x600x32
  dialog.SelectFrequency(2);
  // Values gives the dialog's own values, which Store returns along with the selections.
  dialog.Values().bloom = 1;
  dialog.Values().psystems = 24;
  const OptionsValues stored = dialog.Store();
  EXPECT_EQ(stored.screenWidth, 800);
  EXPECT_EQ(stored.screenHeight, 600);
  EXPECT_EQ(stored.screenBPP, 32);
  EXPECT_EQ(stored.frequency, 44100);
  // No bit rate was selected, so the configured 16 is kept.
  EXPECT_EQ(stored.bitrate, 16);
  EXPECT_EQ(stored.bloom, 1);
  EXPECT_EQ(stored.blur, 1);
  EXPECT_EQ(stored.shadows, 2);  // an untouched box keeps its value
  EXPECT_EQ(stored.psystems, 24);
}

// "OK" is kept at once: a game that later ends without its exit (the display
// connection lost) still starts in the chosen mode next time.
TEST(OptionsDialog, OkWritesTheConfigurationAtOnce) {
  TempDir dir;
  // g_Settings is global, so it is reset before and after.
  g_Settings = CPSettings();
  CPConfig config;
  COptionsDialog dialog(ReadOptions(g_Settings));
  dialog.SelectVideoMode(4);  // 800x600x32
  dialog.Values().bloom = 0;
  StoreOptions(dialog, g_Settings, config);
  EXPECT_EQ(g_Settings.screenWidth, 800);
  const std::string written = TempDir::ReadFile("config.cfg");
  for (const char* line :
       {"screenWidth = 800\r\n", "screenHeight = 600\r\n", "screenBPP = 32\r\n", "bloom = 0\r\n"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
  }
  // The file was written in StoreOptions, so nothing is left pending.
  EXPECT_FALSE(config.HasUnsavedChanges());
  g_Settings = CPSettings();
}

TEST(OptionsDialog, UnlistedConfiguredValuesAreKeptNotReadOutsideTheLists) {
  OptionsValues v = Configured();
  v.screenWidth = 1280, v.screenHeight = 720;
  v.frequency = 48000;
  v.bitrate = 24;
  COptionsDialog dialog(v);
  // The six listed modes plus the configured 1280x720x32 appended last and selected there, index
  // 6; the unlisted frequency and bit rate are appended the same way.
  ASSERT_EQ(dialog.GetVideoModeLabels().size(), 7u);
  EXPECT_EQ(dialog.GetVideoModeLabels().back(), "1280x720x32");
  EXPECT_EQ(dialog.GetVideoModeIndex(), 6);
  EXPECT_EQ(dialog.GetFrequencyLabels().back(), "48000");
  EXPECT_EQ(dialog.GetBitRateLabels().back(), "24");
  const OptionsValues stored = dialog.Store();
  EXPECT_EQ(stored.screenWidth, 1280);
  EXPECT_EQ(stored.screenHeight, 720);
  EXPECT_EQ(stored.frequency, 48000);
  EXPECT_EQ(stored.bitrate, 24);
}

TEST(OptionsDialog, SelectionsAndTrackBarsStayInRange) {
  OptionsValues v = Configured();
  v.psystems = 99;
  v.distance = 5;
  COptionsDialog dialog(v);
  // Each out-of-range index is clamped: -3 and -1 to the first entry, 100 to the last frequency,
  // index 2.
  dialog.SelectVideoMode(-3);
  dialog.SelectFrequency(100);
  dialog.SelectBitRate(-1);
  EXPECT_EQ(dialog.GetVideoModeIndex(), 0);
  EXPECT_EQ(dialog.GetFrequencyIndex(), 2);
  EXPECT_EQ(dialog.GetBitRateIndex(), 0);
  const OptionsValues stored = dialog.Store();
  // 99 lies above the particle range and 5 below the distance range, so Store gives the nearest
  // end.
  EXPECT_EQ(stored.psystems, kParticlesMax);
  EXPECT_EQ(stored.distance, kDistanceMin);
}

// Arrow and page keys move a track bar by its step, never out of its range.
TEST(OptionsDialog, TrackBarsStepWithinTheirRange) {
  // By the expected values the particle step is 2 within 0 to 25 and the distance step 50 within
  // 100 to 600: 24 + 2 stops at 25, 120 - 50 stops at 100, and 2000000000 steps of 50 must give
  // 600 rather than wrap.
  const struct {
    int value, steps, step, low, high, expected;
  } cases[] = {
      {10, 1, kParticlesStep, kParticlesMin, kParticlesMax, 12},
      {10, -1, kParticlesStep, kParticlesMin, kParticlesMax, 8},
      {24, 1, kParticlesStep, kParticlesMin, kParticlesMax, 25},  // stops at the end
      {1, -1, kParticlesStep, kParticlesMin, kParticlesMax, 0},
      {300, 1, kDistanceStep, kDistanceMin, kDistanceMax, 350},
      {120, -1, kDistanceStep, kDistanceMin, kDistanceMax, 100},
      {600, 1, kDistanceStep, kDistanceMin, kDistanceMax, 600},
      {0, 2000000000, kDistanceStep, kDistanceMin, kDistanceMax, 600},  // no overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepTrackBar(c.value, c.steps, c.step, c.low, c.high), c.expected)
        << c.value << " by " << c.steps << " x " << c.step;
  }
  // Every distance tick lies strictly inside the range and on a whole step.
  for (int tick : kDistanceTicks) {
    EXPECT_TRUE(tick > kDistanceMin && tick < kDistanceMax && tick % kDistanceStep == 0) << tick;
  }
}
