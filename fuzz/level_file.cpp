// A level file read as the level loader reads it: the header, the object
// records and the cable groups, then every record's name classified and
// taken apart as its kind says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/PLevelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPLevelFileData level;
  std::string error;
  if (!ParseLevelFile(data, size, level, error)) {
    return 0;
  }
  for (const CPLevelRecord& record : level.records) {
    const std::string shortName = LevelShortName(record.name);
    std::string digits, model, source;
    int32_t number = 0;
    switch (ClassifyLevelRecord(shortName)) {
      case CPLevelRecordKind::DustZone:
      case CPLevelRecordKind::Finish:
        LevelBandWidth(record.name);
        break;
      case CPLevelRecordKind::Checkpoint:
        ParseCheckpointName(shortName, digits, number, model);
        break;
      case CPLevelRecordKind::Source:
        ParseSourceName(shortName, source);
        break;
      default:
        break;
    }
  }
  return 0;
}
