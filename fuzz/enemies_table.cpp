// "Data\enemies.txt" as the enemy table reads it, then every type a section
// of the input names looked up as the enemies placed by the scripts are:
// whatever the file says, a type's numbers stay finite and its forward axis
// a unit vector.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuietLog.h"
#include "ai/AI_EnemyTable.h"
#include "engine/PTextReader.h"

namespace {

constexpr int kMaxLookedUpNames = 64;

bool Finite(const PVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckType(const AI_EnemyType& type) {
  const AI_EnemySetup& s = type.setup;
  const float length = std::sqrt(Vec3LengthSq(s.referenceForward));
  if (!std::isfinite(s.health) || !std::isfinite(s.meleeRange) || !std::isfinite(s.fireRange) ||
      !std::isfinite(s.gibHeight) || std::fabs(length - 1) > 1e-3f || !Finite(s.melee1.reach) ||
      !Finite(s.melee2.push) || !Finite(s.fire.muzzle)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  AI_EnemyTable table;
  table.Read(data, size, "Data\\enemies.txt");
  CPTextReader sections(data, size, "Data\\enemies.txt");
  std::string line;
  for (int looked = 0; looked < kMaxLookedUpNames && sections.ReadLine(line);) {
    if (sections.IsPlainLine()) {
      continue;
    }
    ++looked;
    if (const AI_EnemyType* type = table.Find(line)) {
      CheckType(*type);
    }
    table.GetData(line);
  }
  return 0;
}
