// The six best-result tables: seven best first, "Data\scores.dat" written
// scrambled and read back at the next start, and a damaged file that keeps
// the tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/PFileReader.h"
#include "profile/PProfile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Writes the value as four bytes, least significant first. The cast to uint32_t makes the shift
// defined for negative values, so -1 becomes four 0xff bytes.
void AppendInt(std::string& bytes, int32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(char(uint32_t(value) >> (8 * i) & 0xff));
  }
}

// Builds one record of the plain layout: table index, name length, the name bytes with no
// terminator, then minutes, seconds and hundredths. A record with an empty name takes 20 bytes,
// the unit the malformed-file cases cut at.
void AppendRecord(std::string& bytes, int32_t table, const CPScoreRecord& record) {
  AppendInt(bytes, table);
  AppendInt(bytes, int32_t(record.name.size()));
  bytes += record.name;
  AppendInt(bytes, record.minutes);
  AppendInt(bytes, record.seconds);
  AppendInt(bytes, record.hundredths);
}

// The plain bytes of six tables of seven records, as SaveScores lays them out.
std::string ScoresImage(const CPScoreRecord& record = {}) {
  std::string bytes;
  // The file numbers tables 0 to 5, while CheckRecord takes 1 to 6.
  for (int t = 0; t < 6; ++t) {
    for (int i = 0; i < 7; ++i) {
      AppendRecord(bytes, t, record);
    }
  }
  return bytes;
}

// A full table of seven times, 1:00.00 to 7:00.00.
CPProfile::ScoreTable SevenMinutes() {
  // Entry m has the name "pm" and a time of m:00.00, so index i holds minute i + 1.
  CPProfile::ScoreTable table;
  for (int m = 1; m <= 7; ++m) {
    table.push_back({"p" + std::to_string(m), m, 0, 0});
  }
  return table;
}

}  // namespace

// A fresh profile holds kScoreTableCount tables, each with seven entries of an empty name at 999
// minutes.
TEST(BestResults, StartAsSevenEmptyRecordsATable) {
  CPProfile profile;
  for (int t = 0; t < CPProfile::kScoreTableCount; ++t) {
    EXPECT_EQ(profile.GetScoreTable(t), CPProfile::ScoreTable(7, CPScoreRecord{"", 999, 0, 0}));
  }
}

TEST(BestResults, CheckRecordKeepsSevenBestFirst) {
  struct Case {
    const char* name;
    int table;
    CPScoreRecord record;
    bool entered;
    int position;  // where it lands when it enters
  };
  // CheckRecord's table argument is 1-based, so 0, 7 and -1 are refused. A time equal to one
  // already in the table goes after it; for example 3:00.00 lands at index 3, just behind p3 at
  // index 2.
  const Case cases[] = {
      {"equal to the seventh does not enter", 2, {"x", 7, 0, 0}, false, -1},
      {"worse than all does not enter", 2, {"x", 8, 0, 0}, false, -1},
      {"a hundredth better than the seventh enters last", 2, {"x", 6, 59, 99}, true, 6},
      {"the best goes first", 2, {"x", 0, 30, 0}, true, 0},
      {"equal to the third goes after it", 2, {"x", 3, 0, 0}, true, 3},
      {"seconds decide between equal minutes", 2, {"x", 3, 0, 1}, true, 3},
      {"table 1", 1, {"x", 0, 0, 0}, true, 0},
      {"table 6", 6, {"x", 0, 0, 0}, true, 0},
      {"table 0 does not exist", 0, {"x", 0, 0, 0}, false, -1},
      {"table 7 does not exist", 7, {"x", 0, 0, 0}, false, -1},
      {"table -1 does not exist", -1, {"x", 0, 0, 0}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    TempDir dir;
    // Seven minutes 1 to 7 in every table, each pushing out a 999:00.00.
    CPProfile fresh;
    for (int t = 1; t <= 6; ++t) {
      // Inserting from 7 down to 1 puts each new time at the front, so every table ends up ordered
      // 1:00.00 to 7:00.00.
      for (int m = 7; m >= 1; --m) {
        ASSERT_TRUE(fresh.CheckRecord(t, {"p" + std::to_string(m), m, 0, 0}));
      }
    }
    const bool entered = fresh.CheckRecord(c.table, c.record);
    EXPECT_EQ(entered, c.entered);
    for (int t = 0; t < 6; ++t) {
      const CPProfile::ScoreTable& table = fresh.GetScoreTable(t);
      ASSERT_EQ(table.size(), 7u);
      CPProfile::ScoreTable expected = SevenMinutes();
      // c.table - 1 maps the 1-based argument to GetScoreTable's 0-based index. The insert
      // followed by resize drops p7, as entering the table pushes out the old seventh.
      if (c.entered && t == c.table - 1) {
        expected.insert(expected.begin() + c.position, c.record);
        expected.resize(7);
      }
      EXPECT_EQ(table, expected) << "table " << t;
    }
  }
}

TEST(BestResults, SavesTheInitialTablesAsFortyTwoRecords) {
  TempDir dir;
  // Data is created first so that SaveScores has a folder to write into.
  std::filesystem::create_directory("Data");
  CPProfile data;
  ASSERT_TRUE(data.SaveScores());
  // Scrambled on the disk: not the plain layout.
  const std::string onDisk = TempDir::ReadFile("Data/scores.dat");
  const std::string plain = ScoresImage(CPScoreRecord{"", 999, 0, 0});
  // 42 records of 20 bytes each, since the names are empty.
  ASSERT_EQ(plain.size(), 840u);
  ASSERT_EQ(onDisk.size(), plain.size());
  EXPECT_NE(onDisk, plain);
  // The reader gets the backslash path and true, and the test expects it to return the plain
  // layout from the scrambled file.
  CPFileReader file("Data\\scores.dat", true);
  ASSERT_FALSE(Failed(file.Load()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), plain);
}

TEST(BestResults, BestResultsSurviveARestart) {
  TempDir dir;
  std::filesystem::create_directory("Data");
  {
    CPProfile data;
    for (int t = 1; t <= 6; ++t) {
      for (int m = 7; m >= 1; --m) {
        data.CheckRecord(t, {"p" + std::to_string(m), m, 0, 0});
      }
    }
    ASSERT_TRUE(data.CheckRecord(4, {"winner", 0, 12, 34}));
    // The 300-byte name is stored as its first 255 bytes, as the check on the second table
    // confirms.
    ASSERT_TRUE(data.CheckRecord(2, {std::string(300, 'n'), 2, 0, 0}));  // name cut to 255
    ASSERT_TRUE(data.SaveScores());
  }
  CPProfile restarted;
  ASSERT_TRUE(restarted.LoadScores());
  CPProfile::ScoreTable fourth = SevenMinutes();
  fourth.insert(fourth.begin(), CPScoreRecord{"winner", 0, 12, 34});
  fourth.resize(7);
  EXPECT_EQ(restarted.GetScoreTable(3), fourth);
  CPProfile::ScoreTable second = SevenMinutes();
  second.insert(second.begin() + 2, CPScoreRecord{std::string(255, 'n'), 2, 0, 0});
  second.resize(7);
  EXPECT_EQ(restarted.GetScoreTable(1), second);
  EXPECT_EQ(restarted.GetScoreTable(0), SevenMinutes());
}

TEST(BestResults, MalformedBestResultsKeepTheTables) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  };
  std::string wrongTable = ScoresImage();
  // Byte 20 is the first byte of the second record's table field, and that record should carry
  // table 0.
  wrongTable[20] = 5;  // the second record claims table 5
  std::string negativeName = ScoresImage();
  AppendInt(negativeName, 0);
  // Bytes 4 to 7 are the first record's name length, here set to -1.
  negativeName.replace(4, 4, std::string("\xff\xff\xff\xff", 4));
  std::string hugeName = ScoresImage();
  // The same field is set to a length far beyond the 840-byte file.
  hugeName.replace(4, 4, std::string("\x00\x00\x00\x40", 4));
  // 820 bytes is 41 records and 830 cuts the 42nd in half; the extra 20 bytes are a whole 43rd
  // record.
  const Case cases[] = {
      {"empty", "", "ends early"},
      {"one record short", ScoresImage().substr(0, 820), "ends early"},
      {"cut inside a record", ScoresImage().substr(0, 830), "ends early"},
      {"a record too many", ScoresImage() + ScoresImage().substr(0, 20), "more than six"},
      {"a record in the wrong table", wrongTable, "wrong table"},
      {"a negative name length", negativeName, "name length"},
      {"a name length beyond the file", hugeName, "name length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CPProfile data;
    // Table 1 gets a distinct record, so a failed read that wiped or overwrote the tables would
    // show.
    data.CheckRecord(1, {"kept", 1, 0, 0});
    const CPProfile::ScoreTable before = data.GetScoreTable(0);
    EXPECT_FALSE(data.ReadScores(c.bytes.data(), c.bytes.size(), "scores"));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(data.GetScoreTable(0), before);
  }
  TempDir dir;
  CPProfile data;
  EXPECT_FALSE(data.LoadScores());  // no file: the initial tables stay
  EXPECT_EQ(data.GetScoreTable(5), CPProfile::ScoreTable(7, CPScoreRecord{}));
}
