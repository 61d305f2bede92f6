// A level file's path records joined into the level's three paths as the
// level joins them, and its opponent records named as the level names the
// computer cars; then each path walked as the computer cars and the player's
// node walk it, from every record's position with a few advances. A walk
// must end, and its heading be finite wherever the points are.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/PolylineQueries.h"
#include "level/PLevel.h"
#include "world/PLevelFile.h"

namespace {

constexpr size_t kMaxWalks = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPLevelFileData level;
  std::string error;
  if (!ParseLevelFile(data, size, level, error)) {
    return 0;
  }
  std::array<CPPath, 3> paths;
  for (const CPLevelRecord& record : level.records) {
    const std::string shortName = LevelShortName(record.name);
    std::string key;
    int32_t index = 0;
    switch (ClassifyLevelRecord(shortName)) {
      case CPLevelRecordKind::Enemy:
        if (ParseOpponentName(shortName, key)) {
          OpponentKey(key, "jeep");
        }
        break;
      case CPLevelRecordKind::Path:
        if (ParsePathName(shortName, index)) {
          paths[size_t(index)].AppendPoint(record.position);
        }
        break;
      default:
        break;
    }
  }
  for (CPPath& path : paths) {
    size_t walks = 0;
    for (const CPLevelRecord& record : level.records) {
      if (path.IsEmpty() || ++walks > kMaxWalks) {
        break;
      }
      for (int32_t advance = 0; advance < 3; ++advance) {
        CPPathNode* node = path.GetFirstNode();
        float radius = 100;
        const auto heading = path.FindNearestLineNode(record.position, radius, advance, &node);
        if (heading && !std::isfinite(*heading)) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
