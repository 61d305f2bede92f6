// Mission-information files and weighted lists.
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

namespace {

// Source lines name one of these level points by their first field; their position comes from
// here.
const CPNamedSources kLevelSources = {{"a", PVector3(1, 2, 3)}, {"b", PVector3(4, 5, 6)}};

void Read(CPGameData& data, const std::string& text, const CPNamedSources* sources) {
  data.ReadMissionInfo(text.data(), text.size(), "mission", sources);
}

// The log holds `logged`, or nothing for "".
void ExpectLogged(const LogCapture& log, const char* logged) {
  // An empty `logged` means the whole log must be empty, not just that the log contains "".
  if (logged[0] == '\0') {
    EXPECT_EQ(log.Text(), "");
  } else {
    EXPECT_TRUE(log.Contains(logged)) << log.Text();
  }
}

}  // namespace

// Each entry holds a name and a running range, low to high. A draw picks the entry whose range
// holds it: 29 gives "a", 30 gives "b", and 60 or more is past every range and gives "". An empty
// list gives "" as well.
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
  // A checkpoint line has seven space-separated fields: a float, three whole numbers, enemy types,
  // bonus chance and bonus kinds. The "//" line is skipped. After "sources", each line has five
  // fields: level source, list name, side, number and enemy types.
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
  // Weights 50 and 30 become the running ranges 0 to 50 and 50 to 80.
  EXPECT_EQ(first.enemyTypes, (CPWeightedList{{"zombie", 0, 50}, {"robot", 50, 80}}));
  EXPECT_EQ(first.bonusChance, 20);
  EXPECT_EQ(first.bonusKinds, (CPWeightedList{{"money", 0, 40}, {"armor", 40, 100}}));
  EXPECT_EQ(data.GetCheckpoints()[1].bonusKinds, (CPWeightedList{{"time", 0, 10}}));

  const auto& sources = data.GetEnemySources();
  ASSERT_EQ(sources.size(), 2u);
  // Sources are grouped by their second field, and within a group they keep file order.
  const std::vector<CPMissionSource>& left = sources.at("left");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].position, PVector3(1, 2, 3));
  EXPECT_TRUE(left[0].side);
  EXPECT_EQ(left[0].number, 2.5f);
  EXPECT_EQ(left[0].enemyTypes, (CPWeightedList{{"zombie", 0, 100}}));
  EXPECT_EQ(left[1].position, PVector3(4, 5, 6));
  EXPECT_FALSE(left[1].side);
  // The side field reads "1" and "7" as true and "0" as false.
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
    // Each case first reads a file with a list named "old", so the check below shows that a second
    // read replaces the earlier sources instead of adding to them.
    Read(data, "sources\na old 1 0 a,1\n", &kLevelSources);
    Read(data, c.file, c.withLevel ? &kLevelSources : nullptr);
    EXPECT_EQ(data.GetCheckpoints().size(), c.checkpoints);
    EXPECT_EQ(data.GetEnemySources().size(), c.sourceLists);
    EXPECT_FALSE(data.GetEnemySources().contains("old"));
    for (const auto& [key, list] : data.GetEnemySources()) {
      for (const CPMissionSource& source : list) {
        // Only cases whose name mentions the origin check that every source position is the zero
        // vector.
        if (std::string(c.name).find("origin") != std::string::npos) {
          EXPECT_EQ(source.position, PVector3());
        }
      }
    }
    ExpectLogged(log, c.logged);
  }
}

TEST(MissionInfo, WeightedListFieldsParseSafely) {
  // Weights are per cent: a whole number outside 0 to 100 counts as the
  // nearer end, named in the log; text that is no whole number is named too
  // and weighs 0 (never drawn). The sums saturate.
  struct Case {
    const char* field;
    CPWeightedList expected;
    const char* logged;  // "" for none
  };
  // A weight past 100 is read as 100, yet the next range still starts where the sum stands:
  // "a,101;b,10" gives 0 to 100 and 100 to 110. Control characters in names are logged escaped, as
  // \x1B.
  const Case cases[] = {
      {"a,10", {{"a", 0, 10}}, ""},
      {"a,0;b,100", {{"a", 0, 0}, {"b", 0, 100}}, ""},
      {"a", {{"a", 0, 0}}, "field 5 (enemy types, the weight of \"a\") \"\" is no whole number"},
      {"a,x;b,5", {{"a", 0, 0}, {"b", 0, 5}}, "the weight of \"a\") \"x\" is no whole number"},
      {"a,-5;b,10", {{"a", 0, 0}, {"b", 0, 10}}, "\"-5\" lies outside 0 to 100; it reads as 0"},
      {"a,101;b,10",
       {{"a", 0, 100}, {"b", 100, 110}},
       "\"101\" lies outside 0 to 100; it reads as 100"},
      {"a,2147483647", {{"a", 0, 100}}, "\"2147483647\" lies outside 0 to 100; it reads as 100"},
      {"a,99999999999999999999;b,1",
       {{"a", 0, 100}, {"b", 100, 101}},
       "\"99999999999999999999\" lies outside 0 to 100; it reads as 100"},
      {"a,-99999999999999999999",
       {{"a", 0, 0}},
       "\"-99999999999999999999\" lies outside 0 to 100; it reads as 0"},
      {"a,+150", {{"a", 0, 100}}, "\"+150\" lies outside 0 to 100; it reads as 100"},
      {"a,1e9", {{"a", 0, 0}}, "\"1e9\" is no whole number; it reads as 0"},
      {"a,7x", {{"a", 0, 0}}, "\"7x\" is no whole number; it reads as 0"},
      {"a,--5", {{"a", 0, 0}}, "\"--5\" is no whole number; it reads as 0"},
      {"a\x1b,x", {{"a\x1b", 0, 0}}, "the weight of \"a\\x1B\")"},
      {";;", {{"", 0, 0}, {"", 0, 0}}, "the weight of \"\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    LogCapture log;
    CPGameData data;
    // The tested text becomes field 5 (enemy types); the bonus chance is 0 and the bonus kinds are
    // "x,1".
    Read(data, std::string("1 1 1 1 ") + c.field + " 0 x,1\n", nullptr);
    ASSERT_EQ(data.GetCheckpoints().size(), 1u);
    EXPECT_EQ(data.GetCheckpoints()[0].enemyTypes, c.expected);
    ExpectLogged(log, c.logged);
  }
}

// A weight past 100 covers every draw, as its running sum does: the next
// entry is never drawn, where a weight read as 0 drew only the next.
TEST(MissionInfo, AWeightPastTheWholeIsDrawnAlways) {
  LogCapture log;
  CPGameData data;
  Read(data, "1 1 1 1 a,101;b,10 0 x,1\n", nullptr);
  ASSERT_EQ(data.GetCheckpoints().size(), 1u);
  // The range for "a" is 0 to 100, which covers every draw from 0 to 99, so "b" at 100 to 110 is
  // never reached.
  for (int32_t draw = 0; draw < 100; ++draw) {
    EXPECT_EQ(DrawWeightedName(data.GetCheckpoints()[0].enemyTypes, draw), "a") << draw;
  }
}

TEST(MissionInfo, NumbersThatDoNotReadAreRefusedAndTheRestIsKept) {
  // Each line has one bad number; it reads as 0 with a log line naming the
  // file, the line and the field, and every other value and line is kept.
  struct Case {
    const char* line;
    int field;
    const char* logged;
  };
  const Case cases[] = {
      {"-28O 3 2 1 z,50 20 m,40", 1, "line 2: field 1 (value 1) \"-28O\" is no finite number"},
      {"inf 3 2 1 z,50 20 m,40", 1, "line 2: field 1 (value 1) \"inf\" is no finite number"},
      {"nan 3 2 1 z,50 20 m,40", 1, "line 2: field 1 (value 1) \"nan\" is no finite number"},
      {"1e39 3 2 1 z,50 20 m,40", 1, "line 2: field 1 (value 1) \"1e39\" is no finite number"},
      {"1.5 -28O 2 1 z,50 20 m,40", 2, "line 2: field 2 (value 2) \"-28O\" is no whole number"},
      {"1.5 3 abc 1 z,50 20 m,40", 3, "line 2: field 3 (value 3) \"abc\" is no whole number"},
      {"1.5 3 2 2147483648 z,50 20 m,40", 4,
       "line 2: field 4 (value 4) \"2147483648\" is no whole number"},
      {"1.5 3 2 1 z,50 1e9 m,40", 6, "line 2: field 6 (bonus chance) \"1e9\" is no whole number"},
      {"1.5 3 2 1 z,50 20 m,4O", 7,
       "line 2: field 7 (bonus kinds, the weight of \"m\") \"4O\" is no whole number"},
  };
  // These are the values the middle line holds when none of its fields is bad.
  const CPMissionCheckpoint kept{1.5f, 3, 2, 1, {{"z", 0, 50}}, 20, {{"m", 0, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    CPGameData data;
    Read(data,
         std::string("2 4 5 6 y,100 0 t,10\n") + c.line +
             "\n2 4 5 6 y,100 0 t,10\nsources\na left 1 nan y,100\n",
         &kLevelSources);
    EXPECT_TRUE(log.Contains(std::string("mission: ") + c.logged)) << log.Text();
    EXPECT_TRUE(log.Contains("mission: line 5: field 4 (number) \"nan\" is no finite number"))
        << log.Text();
    ASSERT_EQ(data.GetCheckpoints().size(), 3u);
    // The lines around the bad one read normally, so one bad field only affects its own line.
    EXPECT_EQ(data.GetCheckpoints()[0].value4, 6);
    EXPECT_EQ(data.GetCheckpoints()[2].value4, 6);
    // The bad field reads as 0, the others as written.
    const CPMissionCheckpoint& read = data.GetCheckpoints()[1];
    EXPECT_EQ(read.value1, c.field == 1 ? 0.0f : kept.value1);
    EXPECT_EQ(read.value2, c.field == 2 ? 0 : kept.value2);
    EXPECT_EQ(read.value3, c.field == 3 ? 0 : kept.value3);
    EXPECT_EQ(read.value4, c.field == 4 ? 0 : kept.value4);
    EXPECT_EQ(read.enemyTypes, kept.enemyTypes);
    EXPECT_EQ(read.bonusChance, c.field == 6 ? 0 : kept.bonusChance);
    EXPECT_EQ(read.bonusKinds, (c.field == 7 ? CPWeightedList{{"m", 0, 0}} : kept.bonusKinds));
    const std::vector<CPMissionSource>& sources = data.GetEnemySources().at("left");
    ASSERT_EQ(sources.size(), 1u);
    // The source's "nan" number reads as 0, while its enemy types are kept.
    EXPECT_EQ(sources[0].number, 0.0f);
    EXPECT_EQ(sources[0].enemyTypes, (CPWeightedList{{"y", 0, 100}}));
  }
}

// A bonus chance outside 0 to 100 counts as the nearer end, as a weight
// does; the log names it and the rest of the line is kept.
TEST(MissionInfo, ABonusChanceOutsideItsRangeIsTheNearerEnd) {
  const struct {
    const char* chance;
    int32_t read;
  } cases[] = {{"101", 100}, {"1000000", 100}, {"4294967296", 100}, {"-1", 0}, {"-20000000000", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chance);
    LogCapture log;
    CPGameData data;
    Read(data, std::string("1.5 3 2 1 z,50 ") + c.chance + " m,40\n", nullptr);
    ASSERT_EQ(data.GetCheckpoints().size(), 1u);
    const CPMissionCheckpoint& read = data.GetCheckpoints()[0];
    EXPECT_EQ(read.bonusChance, c.read);
    EXPECT_EQ(read.bonusKinds, (CPWeightedList{{"m", 0, 40}}));
    EXPECT_EQ(read.value4, 1);
    // The log line must match exactly, up to its ending newline.
    EXPECT_TRUE(log.Contains("mission: line 1: field 6 (bonus chance) \"" + std::string(c.chance) +
                             "\" lies outside 0 to 100; it reads as " + std::to_string(c.read) +
                             "\n"))
        << log.Text();
  }
}

TEST(MissionInfo, LoadsFromTheLevelsFolder) {
  TempDir dir;
  TempDir::WriteFile("Data/Levels/level1.txt", "1 1 1 1 a,1 5 b,1\nsources\nb key 1 0 a,1\n");
  // This file sits one folder above Data/Levels; the loader must not reach it through "..".
  TempDir::WriteFile("Data/outside.txt", "1 1 1 1 a,1 5 b,1\n");
  LogCapture log;
  CPGameData data;
  // The upper-case name still finds level1.txt, and source "b" takes its level position (4, 5, 6).
  data.LoadMissionInfo("LEVEL1.TXT", &kLevelSources);
  ASSERT_EQ(data.GetCheckpoints().size(), 1u);
  EXPECT_EQ(data.GetEnemySources().at("key")[0].position, PVector3(4, 5, 6));

  // A missing file leaves no checkpoints and keeps the sources; so does a
  // name that climbs out of the folder.
  for (const char* name : {"level2.txt", "..\\outside.txt"}) {
    SCOPED_TRACE(name);
    // level1.txt is loaded again each round, so checkpoints and one source list are present before
    // the failed load.
    data.LoadMissionInfo("level1.txt", &kLevelSources);
    data.LoadMissionInfo(name, &kLevelSources);
    EXPECT_TRUE(data.GetCheckpoints().empty());
    // The one list, "key", from level1.txt survives the failed load.
    EXPECT_EQ(data.GetEnemySources().size(), 1u);
    EXPECT_TRUE(log.Contains("mission information not found"));
  }
}
