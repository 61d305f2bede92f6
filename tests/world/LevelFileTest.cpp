/*
 * Tests ParseLevelFile on bytes made by levelgen::WriteLevelFile: a round trip with several light
 * counts, refusal of every truncated prefix, of counts and lengths patched to values that do not
 * fit and of records with non-finite or out-of-range values, and the bounds past which records and
 * cable names are counted but not kept. The later tests check the helpers that take a record name
 * apart into its short name, kind, car key, band width, checkpoint parts and source. SampleLevel
 * gives a small, known file whose byte offsets the patching test relies on.
 */
#include "world/PLevelFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/Helpers.h"
#include "levelgen/LevelWriter.h"

namespace {

// Two records, the second named "fin,40", and two cable groups, the second empty; both names have
// six characters, so each record takes the same 50 bytes.
levelgen::LevelFile SampleLevel(int32_t lights) {
  levelgen::LevelFile level;
  level.lightCount = lights;
  levelgen::ObjectRecord a;
  a.name = "tree12";
  a.position[0] = 1;
  a.position[1] = 2;
  a.position[2] = 3;
  // rotation[3] is left at the record's default; the round trip expects w to read back as 1.
  a.rotation[2] = 0.5f;
  a.scale[0] = 2;
  levelgen::ObjectRecord b;
  b.name = "fin,40";
  level.objects = {a, b};
  level.cableGroups = {{"pole1", "pole2"}, {}};
  return level;
}

// Writes in host byte order at offset, which must leave four bytes inside the vector, since
// operator[] does not check.
void SetInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

}  // namespace

TEST(LevelFileTest, ReadsWhatTheWriterWritesWithAnyNumberOfLights) {
  for (int32_t lights : {0, 1, 3}) {
    const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(SampleLevel(lights));
    // Header, light count, lights, object count, records, reserved, groups.
    const size_t lightBytes = lights == 0 ? 0 : 52 + size_t(lights - 1) * 28;
    // After the reserved word come the group count, the first group's name count and two names of
    // 4 length bytes plus 5 characters, then the second group's count; with no lights the whole
    // file is 158 bytes.
    EXPECT_EQ(bytes.size(), 16 + 4 + lightBytes + 4 + (4 + 6 + 40) + (4 + 6 + 40) + 4 + 4 +
                                (4 + 4 + 5 + 4 + 5) + 4);
    CPLevelFileData data;
    std::string error;
    ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), data, error)) << error;
    EXPECT_EQ(data.lightCount, lights);
    ASSERT_EQ(data.records.size(), 2u);
    EXPECT_EQ(data.records[0].name, "tree12");
    EXPECT_FLOAT_EQ(data.records[0].position.z, 3);
    EXPECT_FLOAT_EQ(data.records[0].rotation.z, 0.5f);
    EXPECT_FLOAT_EQ(data.records[0].rotation.w, 1);
    EXPECT_FLOAT_EQ(data.records[0].scale.x, 2);
    EXPECT_EQ(data.records[1].name, "fin,40");
    ASSERT_EQ(data.cableGroups.size(), 2u);
    EXPECT_EQ(data.cableGroups[0], (std::vector<std::string>{"pole1", "pole2"}));
    EXPECT_TRUE(data.cableGroups[1].empty());
  }
}

TEST(LevelFileTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(SampleLevel(3));
  // Every prefix shorter than the whole file, size 0 included, must fail and say why.
  for (size_t size = 0; size < bytes.size(); ++size) {
    CPLevelFileData data;
    std::string error;
    EXPECT_FALSE(ParseLevelFile(bytes.data(), size, data, error)) << "size " << size;
    EXPECT_FALSE(error.empty());
  }
}

TEST(LevelFileTest, CountsAndLengthsThatDoNotFitAreRefused) {
  // Offsets in the file of SampleLevel(0).
  constexpr size_t kLights = 16, kObjects = 20, kFirstName = 24, kGroups = 24 + 50 + 50 + 4,
                   kFirstGroupNames = kGroups + 4, kFirstCableName = kGroups + 8;
  // Nine lights would need 52 + 8 * 28 = 276 bytes where only 138 follow the light count, and 3
  // objects asks for a third record that would end past the file's 158 bytes.
  const struct {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"negative light count", kLights, -1},
      {"huge light count", kLights, 0x7FFFFFFF},
      {"light records past the end", kLights, 9},
      {"negative object count", kObjects, -5},
      {"huge object count", kObjects, 100000000},
      {"one object too many", kObjects, 3},
      {"negative name length", kFirstName, -1},
      {"name past the end", kFirstName, 1000},
      {"negative group count", kGroups, -1},
      {"huge group count", kGroups, 0x40000000},
      {"negative name count", kFirstGroupNames, -2},
      {"huge name count", kFirstGroupNames, 1 << 30},
      {"cable name past the end", kFirstCableName, 64},
  };
  const std::vector<uint8_t> good = levelgen::WriteLevelFile(SampleLevel(0));
  for (const auto& c : cases) {
    // Each case patches one 4-byte field of a fresh copy of the good file, so cases never add up.
    std::vector<uint8_t> bytes = good;
    SetInt(bytes, c.offset, c.value);
    CPLevelFileData data;
    std::string error;
    EXPECT_FALSE(ParseLevelFile(bytes.data(), bytes.size(), data, error)) << c.what;
  }
}

// A record at NaN or far out made the quadtree write outside its lists and
// the race run at NaN; such a file is refused, naming the record and value.
TEST(LevelFileTest, RecordsOutOfRangeAreRefused) {
  const float nan = std::nanf("");
  // A position exactly at kMaxDataCoordinate and a scale of 0 must read; non-finite values, a
  // position of 1e20, a rotation part of 1e5 and a scale of -1e30 are refused.
  const struct {
    const char* what;
    int value;  // 0..9: position, rotation x y z w, scale
    float number;
    const char* error;  // empty: the file reads
  } cases[] = {
      {"position y at 1e20", 1, 1e20f, "has a position"},
      {"position x at NaN", 0, nan, "has a position"},
      {"position z at -infinity", 2, -INFINITY, "has a position"},
      {"position at the edge of the range", 0, kMaxDataCoordinate, ""},
      {"rotation w at NaN", 6, nan, "has a rotation"},
      {"rotation x at 1e5", 3, 1e5f, "has a rotation"},
      {"scale z at infinity", 9, INFINITY, "has a scale"},
      {"scale x at -1e30", 7, -1e30f, "has a scale"},
      {"scale of 0", 8, 0, ""},
  };
  for (const auto& c : cases) {
    levelgen::LevelFile level = SampleLevel(1);
    levelgen::ObjectRecord& record = level.objects[1];
    // Record 1 is renamed so the error can be checked to name it as object 1 ("player").
    record.name = "player";
    float* values[10] = {&record.position[0], &record.position[1], &record.position[2],
                         &record.rotation[0], &record.rotation[1], &record.rotation[2],
                         &record.rotation[3], &record.scale[0],    &record.scale[1],
                         &record.scale[2]};
    *values[c.value] = c.number;
    const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
    CPLevelFileData data;
    std::string error;
    const bool read = ParseLevelFile(bytes.data(), bytes.size(), data, error);
    // An empty expected error means the file must read.
    EXPECT_EQ(read, *c.error == 0) << c.what << ": " << error;
    if (*c.error != 0) {
      EXPECT_NE(error.find("object 1 (\"player\") " + std::string(c.error)), std::string::npos)
          << c.what << ": " << error;
    }
  }
}

// Millions of empty cable names are 4 bytes each in the file: they are read
// and checked, and past the bound not kept.
TEST(LevelFileTest, CableNamesPastTheBoundAreCountedNotKept) {
  levelgen::LevelFile level = SampleLevel(0);
  // The first group holds kMaxCableNames + 100 empty names, each only its 4 length bytes in the
  // file.
  level.cableGroups = {std::vector<std::string>(kMaxCableNames + 100), {"pole1"}, {}};
  const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
  CPLevelFileData data;
  std::string error;
  ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), data, error)) << error;
  size_t kept = 0;
  for (const auto& group : data.cableGroups) {
    // A group counts one place for itself plus one for each name kept.
    kept += 1 + group.size();
  }
  EXPECT_EQ(kept, kMaxCableNames);
  // The first group takes one place and 65535 names: 101 of its names are
  // dropped, then the second group with its name and the third group.
  EXPECT_EQ(data.droppedCableEntries, 101u + 2 + 1);

  level.cableGroups = {{"pole1", "pole2"}};
  const std::vector<uint8_t> small = levelgen::WriteLevelFile(level);
  // data is reused from the first parse, so the zero shows a parse resets the dropped count
  // instead of keeping the earlier 104.
  ASSERT_TRUE(ParseLevelFile(small.data(), small.size(), data, error)) << error;
  EXPECT_EQ(data.droppedCableEntries, 0u);
  EXPECT_EQ(data.cableGroups[0], (std::vector<std::string>{"pole1", "pole2"}));
}

// A level keeps a bounded number of object records, as it does cable
// names: those past it are read and checked, counted, and not kept, so a
// file of 100,000 props costs no model loads past the bound.
TEST(LevelFileTest, ObjectRecordsPastTheBoundAreCountedNotKept) {
  levelgen::LevelFile level = SampleLevel(0);
  // Every copy is the first sample record; two are renamed at the edge of the bound to show where
  // keeping stops.
  level.objects.resize(kMaxLevelRecords + 100, level.objects[0]);
  level.objects[kMaxLevelRecords - 1].name = "last kept";
  level.objects[kMaxLevelRecords].name = "first dropped";
  std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
  CPLevelFileData data;
  std::string error;
  ASSERT_TRUE(ParseLevelFile(bytes.data(), bytes.size(), data, error)) << error;
  ASSERT_EQ(data.records.size(), kMaxLevelRecords);
  EXPECT_EQ(data.records.back().name, "last kept");
  EXPECT_EQ(data.droppedRecords, 100u);
  // The two cable groups after the dropped records are still read.
  EXPECT_EQ(data.cableGroups.size(), 2u);

  // A record past the bound is still checked.
  level.objects.back().position[0] = std::nanf("");
  bytes = levelgen::WriteLevelFile(level);
  EXPECT_FALSE(ParseLevelFile(bytes.data(), bytes.size(), data, error));
  EXPECT_NE(error.find("object " + std::to_string(kMaxLevelRecords + 99)), std::string::npos)
      << error;

  const std::vector<uint8_t> small = levelgen::WriteLevelFile(SampleLevel(0));
  // data again holds the earlier results, so this parse must reset droppedRecords to 0.
  ASSERT_TRUE(ParseLevelFile(small.data(), small.size(), data, error)) << error;
  EXPECT_EQ(data.droppedRecords, 0u);
}

TEST(LevelFileTest, RecordNamesAreClassifiedByTheirShortName) {
  const struct {
    const char* name;
    const char* shortName;
    CPLevelRecordKind kind;
  } cases[] = {
      {"player7", "player", CPLevelRecordKind::Player},
      {"player", "player", CPLevelRecordKind::Player},
      {"players", "players", CPLevelRecordKind::Prop},
      {"enemy3", "enemy", CPLevelRecordKind::Enemy},
      {"bonus2", "bonus", CPLevelRecordKind::Bonus},
      {"zla2,60", "zla2,", CPLevelRecordKind::DustZone},
      {"fin,40", "fin,", CPLevelRecordKind::Finish},
      {"chk3_arch", "chk3_arch", CPLevelRecordKind::Checkpoint},
      {"src_a1", "src_a", CPLevelRecordKind::Source},
      {"path0_12", "path0_", CPLevelRecordKind::Path},
      {"path2_1", "path2_", CPLevelRecordKind::Path},
      {"path3_1", "path3_", CPLevelRecordKind::Prop},
      {"pathway1", "pathway", CPLevelRecordKind::Prop},
      {"tree12", "tree", CPLevelRecordKind::Prop},
      {"12", "", CPLevelRecordKind::Prop},
      {"", "", CPLevelRecordKind::Prop},
  };
  // LevelShortName drops trailing digits only: "zla2,60" keeps "zla2,", "chk3_arch" is unchanged
  // and "12" becomes empty. Kinds need the exact short name, so "players" and "pathway" are props,
  // and of the path names here only "path0_" and "path2_" are paths.
  for (const auto& c : cases) {
    EXPECT_EQ(LevelShortName(c.name), c.shortName) << c.name;
    EXPECT_EQ(ClassifyLevelRecord(LevelShortName(c.name)), c.kind) << c.name;
  }
}

TEST(LevelFileTest, OpponentRecordsNameTheirCarByKeyOrSlotWord) {
  const struct {
    const char* name;
    bool opponent;
    const char* key;
  } cases[] = {
      {"enemy_audi_tt1", true, "audi_tt"},
      {"enemy_zil_130_2", true, "zil_130_"},
      {"enemy_2_1", true, "2_"},
      {"enemy_3", false, ""},
      {"enemy3", false, ""},
  };
  // The key is the short name after "enemy_", so "enemy_3" leaves an empty key and is refused, as
  // is "enemy3" without the underscore.
  for (const auto& c : cases) {
    std::string key;
    EXPECT_EQ(ParseOpponentName(LevelShortName(c.name), key), c.opponent) << c.name;
    if (c.opponent) {
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

TEST(LevelFileTest, ShortAndMalformedNamesAreHandled) {
  // The width is the number after the comma; a missing or non-numeric part gives 0.
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,40"), 40);
  EXPECT_FLOAT_EQ(LevelBandWidth("zla2,60"), 60);
  EXPECT_FLOAT_EQ(LevelBandWidth("fin"), 0);
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,"), 0);
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,wide"), 0);
  // Only a whole number within the range of data is a width.
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,40m"), 0);
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,nan"), 0);
  EXPECT_FLOAT_EQ(LevelBandWidth("fin,1e30"), 0);
  // A leading space is accepted and a fraction is kept.
  EXPECT_FLOAT_EQ(LevelBandWidth("fin, 12.5"), 12.5f);

  const struct {
    const char* name;
    bool ok;
    const char* digits;
    int32_t number;
    const char* model;
  } checkpoints[] = {
      {"chk3_arch", true, "3", 3, "arch"},
      {"chk12-gate", true, "12", 12, "gate"},
      {"chk_arch", true, "", 0, "arch"},
      {"chk", false, "", 0, ""},
      {"chk3", false, "", 0, ""},
      {"chk3_", false, "", 0, ""},
      {"chk1234567890_x", false, "", 0, ""},
  };
  // The digits may be missing but a model after the separator is required, '_' and '-' both serve
  // as separator, and ten digits are refused.
  for (const auto& c : checkpoints) {
    std::string digits, model;
    // number starts at -1 so a parse that never writes it shows up, even where the expected number
    // is 0.
    int32_t number = -1;
    ASSERT_EQ(ParseCheckpointName(c.name, digits, number, model), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(digits, c.digits);
      EXPECT_EQ(number, c.number);
      EXPECT_EQ(model, c.model);
    }
  }

  std::string source;
  // The source is what follows "src_"; a name with nothing after it, or without the underscore, is
  // refused.
  EXPECT_TRUE(ParseSourceName("src_a", source));
  EXPECT_EQ(source, "a");
  EXPECT_FALSE(ParseSourceName("src", source));
  EXPECT_FALSE(ParseSourceName("src_", source));
}
