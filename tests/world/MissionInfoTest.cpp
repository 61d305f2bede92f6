// Mission-information files and weighted lists.
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

namespace {

const CPNamedSources kLevelSources = {{"a", PVector3(1, 2, 3)}, {"b", PVector3(4, 5, 6)}};

void Read(CPGameData& data, const std::string& text, const CPNamedSources* sources) {
  data.ReadMissionInfo(text.data(), text.size(), "mission", sources);
}

}  // namespace

TEST(MissionInfo, WeightedListDrawsByRunningSums) {
  const CPWeightedList list = {{"a", 0, 30}, {"b", 30, 60}};
  const std::pair<int, const char*> draws[] = {{0, "a"},  {29, "a"}, {30, "b"},
                                               {59, "b"}, {60, ""},  {99, ""}};
  for (const auto& [draw, name] : draws) {
    EXPECT_EQ(DrawWeightedName(list, draw), name) << draw;
  }
  EXPECT_EQ(DrawWeightedName({}, 0), "");
}

TEST(MissionInfo, ReadsCheckpointsAndSources) {
  LogCapture log;
  CPGameData data;
  Read(data,
       "// comment\n"
       "1.5 3 2 1 zombie,50;robot,30 20 money,40;armor,60\n"
       "2 4 5 6 robot,100 0 time,10\n"
       "sources\n"
       "a left 1 2.5 zombie,100\n"
       "b left 0 0 robot,20;zombie,20\n"
       "a right 7 0 robot,1\n",
       &kLevelSources);
  EXPECT_EQ(log.Text(), "");
  ASSERT_EQ(data.GetCheckpoints().size(), 2u);
  const CPMissionCheckpoint& first = data.GetCheckpoints()[0];
  EXPECT_EQ(first.value1, 1.5f);
  EXPECT_EQ(first.value2, 3);
  EXPECT_EQ(first.value3, 2);
  EXPECT_EQ(first.value4, 1);
  EXPECT_EQ(first.enemyTypes, (CPWeightedList{{"zombie", 0, 50}, {"robot", 50, 80}}));
  EXPECT_EQ(first.bonusChance, 20);
  EXPECT_EQ(first.bonusKinds, (CPWeightedList{{"money", 0, 40}, {"armor", 40, 100}}));
  EXPECT_EQ(data.GetCheckpoints()[1].bonusKinds, (CPWeightedList{{"time", 0, 10}}));

  const auto& sources = data.GetEnemySources();
  ASSERT_EQ(sources.size(), 2u);
  const std::vector<CPMissionSource>& left = sources.at("left");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].position, PVector3(1, 2, 3));
  EXPECT_TRUE(left[0].side);
  EXPECT_EQ(left[0].number, 2.5f);
  EXPECT_EQ(left[0].enemyTypes, (CPWeightedList{{"zombie", 0, 100}}));
  EXPECT_EQ(left[1].position, PVector3(4, 5, 6));
  EXPECT_FALSE(left[1].side);
  EXPECT_TRUE(sources.at("right")[0].side);  // any field but "0" is the dark side
}

TEST(MissionInfo, OddFilesAndLines) {
  struct Case {
    const char* name;
    const char* file;
    bool withLevel;
    size_t checkpoints;
    size_t sourceLists;
    const char* logged;  // "" for none
  };
  const Case cases[] = {
      {"no sources line still empties the sources", "1 1 1 1 a,1 5 b,1\n", true, 1, 0, ""},
      {"a short checkpoint line is skipped", "1 1 1 1 a,1 5\n2 2 2 2 a,1 5 b,1\n", true, 1, 0,
       "7 fields, this one 6"},
      {"a long checkpoint line is skipped", "1 1 1 1 a,1 5 b,1 extra\n", true, 0, 0,
       "7 fields, this one 8"},
      {"double spaces make an empty field", "1  1 1 1 a,1 5 b,1\n", true, 0, 0,
       "7 fields, this one 8"},
      {"a short source line is skipped", "sources\na left 1 0\nb left 1 0 a,1\n", true, 0, 1,
       "5 fields, this one 4"},
      {"an unknown source sits at the origin", "sources\nz left 1 0 a,1\n", true, 0, 1,
       "no source \"z\""},
      {"without a level every source sits at the origin", "sources\na left 1 0 a,1\n", false, 0, 1,
       "no source \"a\""},
      {"an empty file", "", true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CPGameData data;
    Read(data, "sources\na old 1 0 a,1\n", &kLevelSources);
    Read(data, c.file, c.withLevel ? &kLevelSources : nullptr);
    EXPECT_EQ(data.GetCheckpoints().size(), c.checkpoints);
    EXPECT_EQ(data.GetEnemySources().size(), c.sourceLists);
    EXPECT_FALSE(data.GetEnemySources().contains("old"));
    for (const auto& [key, list] : data.GetEnemySources()) {
      for (const CPMissionSource& source : list) {
        if (std::string(c.name).find("origin") != std::string::npos) {
          EXPECT_EQ(source.position, PVector3());
        }
      }
    }
    if (c.logged[0] == '\0') {
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
  }
}

TEST(MissionInfo, WeightedListFieldsParseSafely) {
  struct Case {
    const char* field;
    CPWeightedList expected;
  };
  const Case cases[] = {
      {"a,10", {{"a", 0, 10}}},
      {"a", {{"a", 0, 0}}},  // no weight: never drawn
      {"a,x;b,5", {{"a", 0, 0}, {"b", 0, 5}}},
      {"a,-5;b,10", {{"a", 0, -5}, {"b", -5, 5}}},
      {"a,2147483647;b,2147483647", {{"a", 0, 2147483647}, {"b", 2147483647, 2147483647}}},
      {";;", {{"", 0, 0}, {"", 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    CPGameData data;
    Read(data, std::string("1 1 1 1 ") + c.field + " 0 x,1\n", nullptr);
    ASSERT_EQ(data.GetCheckpoints().size(), 1u);
    EXPECT_EQ(data.GetCheckpoints()[0].enemyTypes, c.expected);
  }
}

TEST(MissionInfo, LoadsFromTheLevelsFolder) {
  TempDir dir;
  TempDir::WriteFile("Data/Levels/level1.txt", "1 1 1 1 a,1 5 b,1\nsources\nb key 1 0 a,1\n");
  TempDir::WriteFile("Data/outside.txt", "1 1 1 1 a,1 5 b,1\n");
  LogCapture log;
  CPGameData data;
  data.LoadMissionInfo("LEVEL1.TXT", &kLevelSources);
  ASSERT_EQ(data.GetCheckpoints().size(), 1u);
  EXPECT_EQ(data.GetEnemySources().at("key")[0].position, PVector3(4, 5, 6));

  // A missing file leaves no checkpoints and keeps the sources; so does a
  // name that climbs out of the folder.
  for (const char* name : {"level2.txt", "..\\outside.txt"}) {
    SCOPED_TRACE(name);
    data.LoadMissionInfo("level1.txt", &kLevelSources);
    data.LoadMissionInfo(name, &kLevelSources);
    EXPECT_TRUE(data.GetCheckpoints().empty());
    EXPECT_EQ(data.GetEnemySources().size(), 1u);
    EXPECT_TRUE(log.Contains("mission information not found"));
  }
}
