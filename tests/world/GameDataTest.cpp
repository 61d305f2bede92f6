#include "world/PGameData.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

TEST(GameData, LoadsTheStringTable) {
  TempDir dir;
  TempDir::WriteFile("Data/strings.txt",
                     "// interface texts\n"
                     "start~Start the race\n"
                     "quoted~\"a~b\" tail\n"
                     "start~Go!\n"
                     "lonely key\n"
                     "  spaced ~  text  \n");
  CPGameData data;
  EXPECT_EQ(GetGameData(), &data);
  data.LoadStrings();
  EXPECT_EQ(data.GetString("start"), "Go!");  // a later line replaces an earlier one
  EXPECT_EQ(data.GetString("quoted"), "a~b tail");
  EXPECT_EQ(data.GetString("lonely key"), "");
  EXPECT_EQ(data.GetString("spaced"), "text");
  // An unknown key is added with an empty text.
  const size_t before = data.GetStringCount();
  EXPECT_EQ(data.GetString("missing"), "");
  EXPECT_EQ(data.GetStringCount(), before + 1);
}

TEST(GameData, MissingStringTableLeavesItEmpty) {
  TempDir dir;
  CPGameData data;
  data.LoadStrings();
  EXPECT_EQ(data.GetStringCount(), 0u);
}
