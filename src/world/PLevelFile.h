// The binary level file ("Data\Levels\<name>.lvl"), little-endian: four
// unused floats; a light count L with 52 bytes for the first light and 28 for
// each further one (unused); an object count and the object records (a name
// as an int32 length and its bytes, then position, quaternion x y z w and
// scale); an unused int32; the cable groups (a count, then per group a name
// count and the full object names). Nothing after the groups is read.
//
// Every count and length is checked against the bytes that remain, so a
// malformed file is refused with a reason before anything large is
// allocated; so is an object whose position, rotation or scale is not a
// number or lies beyond the range of data (engine/Helpers.h). Object records
// beyond kMaxLevelRecords, and cable groups and names beyond kMaxCableNames
// in all, are checked but not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math3D.h"

struct CPLevelRecord {
  std::string name;
  PVector3 position;
  PQuaternion rotation;
  PVector3 scale;
};

// The cable groups and names a level keeps, together.
constexpr size_t kMaxCableNames = 65536;
// The object records a level keeps: the demo's largest level holds 491, the
// prop benchmark's largest 16001.
constexpr size_t kMaxLevelRecords = 16384;

struct CPLevelFileData {
  int32_t lightCount = 0;
  std::vector<CPLevelRecord> records;
  // Object records past kMaxLevelRecords, read, checked and dropped.
  size_t droppedRecords = 0;
  std::vector<std::vector<std::string>> cableGroups;
  // Cable groups and names past kMaxCableNames, read and dropped.
  size_t droppedCableEntries = 0;
};

// False with a reason (naming what did not fit) for a malformed file.
bool ParseLevelFile(const uint8_t* data, size_t size, CPLevelFileData& out, std::string& error);

// The record's short name: the name without its trailing decimal digits.
std::string LevelShortName(const std::string& name);

// The kinds of record, decided by the short name in this order.
enum class CPLevelRecordKind {
  Player,
  Enemy,
  Bonus,
  DustZone,
  Finish,
  Checkpoint,
  Source,
  Path,
  Prop
};
CPLevelRecordKind ClassifyLevelRecord(const std::string& shortName);

// A computer car's short name: "enemy_" and the car's asset key or slot
// word ("enemy_audi_tt", "enemy_2_"); false for any other enemy record.
bool ParseOpponentName(const std::string& shortName, std::string& key);
// A path point's short name: "path", the path index 0 to 2 and "_"
// ("path0_"); the points of one path join in file order.
bool ParsePathName(const std::string& shortName, int32_t& index);

// The width after the "," of a finish band or dust zone name ("fin,40"); 0
// when there is none, it is not wholly a number or it lies out of range.
float LevelBandWidth(const std::string& fullName);

// A checkpoint short name: "chk", digits, one separator, the model name
// ("chk3_arch"); the digits may be absent (number 0). False without a
// separator and model name, or with more than nine digits.
bool ParseCheckpointName(const std::string& shortName, std::string& digits, int32_t& number,
                         std::string& model);

// A source short name: "src", one separator, the source's name ("src_a").
// False when nothing follows the prefix and separator.
bool ParseSourceName(const std::string& shortName, std::string& name);
