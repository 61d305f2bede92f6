/*
 * Reads the enemy types from the game's text file into a table keyed by type name. Each section
 * header line starts a type. Each "key = value" line below it is checked against a range or format
 * and stored in both the type's setup and its script data. A type is stored when the next header
 * or the end of the text is reached, and only if it has a model. Lines that do not fit are logged
 * and skipped without stopping the read. The table is reached through a singleton set by the
 * constructor.
 */
#include "ai/AI_EnemyTable.h"

#include <optional>
#include <vector>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "weapons/PWeaponKinds.h"

// Set by the most recent constructor and cleared by the destructor, so Instance is null before a
// table exists.
AI_EnemyTable* AI_EnemyTable::s_instance = nullptr;

namespace {

constexpr char kFileName[] = "Data\\enemies.txt";
constexpr float kMaxAmount = 1e6f;
constexpr float kMaxDistance = 10000;
constexpr int32_t kMaxFrame = 100000;

// A float parsed from the text and kept only inside [low, high]; for example "250" with a range of
// 0 to 1e6 gives 250, and "-3" in the same range gives nothing.
std::optional<float> Number(const std::string& text, float low, float high) {
  std::optional<float> value = ReadFloat(text);
  if (!value || *value < low || *value > high) {
    return std::nullopt;
  }
  return value;
}

// Exactly three comma-separated numbers, each within ±kMaxDistance; "1,2" or "1,2,3,4" gives
// nothing.
std::optional<PVector3> Vector(const std::string& text) {
  const std::vector<std::string> parts = SplitFields(text, ",");
  if (parts.size() != 3) {
    return std::nullopt;
  }
  PVector3 v;
  float* out[] = {&v.x, &v.y, &v.z};
  for (size_t i = 0; i < 3; ++i) {
    const std::optional<float> value = Number(parts[i], -kMaxDistance, kMaxDistance);
    if (!value) {
      return std::nullopt;
    }
    *out[i] = *value;
  }
  return v;
}

// A frame number from -1 up to kMaxFrame; anything outside, or text that is not an integer, gives
// nothing.
std::optional<int32_t> Frame(const std::string& text) {
  std::optional<int32_t> value = ReadInt(text);
  if (!value || *value < -1 || *value > kMaxFrame) {
    return std::nullopt;
  }
  return value;
}

// "start;reach x,y,z;push x,y,z;push strength;damage".
bool ReadMelee(const std::string& text, AI_MeleeRecord& melee) {
  const std::vector<std::string> f = SplitFields(text, ";");
  if (f.size() != 5) {
    return false;
  }
  // All five fields are parsed before anything is stored, so a line with one bad field leaves the
  // earlier record untouched.
  const auto start = Frame(f[0]);
  const auto reach = Vector(f[1]);
  const auto push = Vector(f[2]);
  const auto strength = Number(f[3], 0, kMaxAmount);
  const auto damage = Number(f[4], 0, kMaxAmount);
  if (!start || !reach || !push || !strength || !damage) {
    return false;
  }
  melee = {*start, *reach, *push, *strength, *damage};
  return true;
}

// "start;muzzle x,y,z".
bool ReadFire(const std::string& text, AI_FireRecord& fire) {
  const std::vector<std::string> f = SplitFields(text, ";");
  // With the wrong field count neither part is parsed, and both stay empty so the check below
  // rejects the line.
  const auto start = f.size() == 2 ? Frame(f[0]) : std::nullopt;
  const auto muzzle = f.size() == 2 ? Vector(f[1]) : std::nullopt;
  if (!start || !muzzle) {
    return false;
  }
  fire = {*start, *muzzle};
  return true;
}

// `out` is written only when the value parses and is in range; otherwise it keeps its earlier or
// default value.
bool SetFloat(const std::string& value, float low, float high, float& out) {
  const auto read = Number(value, low, high);
  if (read) {
    out = *read;
  }
  return bool(read);
}

// Empty for blows only, or a weapon an enemy can fire or blow up with.
bool IsWeaponKind(const std::string& kind) {
  const CPWeaponKind* weapon = FindWeaponKind(kind);
  // An empty kind is accepted, because it means the enemy only strikes; any other kind must be a
  // known weapon marked for enemy shots or blasts.
  return kind.empty() || (weapon && (weapon->enemyShot || weapon->blastShot));
}

// One "key = value" line into the type; false when the key or value does not fit.
bool ReadField(const std::string& key, const std::string& value, AI_EnemyType& type) {
  AI_EnemySetup& s = type.setup;
  if (key == "model") {
    type.data.text1 = value;
    return !value.empty();
  }
  if (key == "health") {
    // number1 copies the health even when the value is rejected, in which case it holds the
    // previous or default health.
    const bool good = SetFloat(value, 0, kMaxAmount, s.health);
    type.data.number1 = s.health;
    return good;
  }
  if (key == "reward") {
    const auto reward = ReadInt(value);
    // Only whole numbers from 0 to 1000000 are accepted; "-5" or "2.5" is rejected.
    if (!reward || *reward < 0 || *reward > int32_t(kMaxAmount)) {
      return false;
    }
    s.reward = *reward;
    type.data.number2 = float(*reward);
    return true;
  }
  if (key == "weapon") {
    if (!IsWeaponKind(value)) {
      return false;
    }
    s.weaponKind = value;
    type.data.text2 = value;
    return true;
  }
  if (key == "splash") {
    s.splash = value;
    type.data.text3 = value;
    return !value.empty();
  }
  if (key == "melee_range") {
    return SetFloat(value, 0, kMaxDistance, s.meleeRange);
  }
  if (key == "fire_range") {
    return SetFloat(value, 0, kMaxDistance, s.fireRange);
  }
  if (key == "gib_height") {
    return SetFloat(value, -kMaxDistance, kMaxDistance, s.gibHeight);
  }
  if (key == "melee_variants") {
    const auto variants = ReadInt(value);
    if (!variants || (*variants != 1 && *variants != 2)) {
      return false;
    }
    s.meleeVariants = *variants;
    return true;
  }
  // Both keys share one parser and pick the record by name.
  if (key == "melee1" || key == "melee2") {
    return ReadMelee(value, key == "melee1" ? s.melee1 : s.melee2);
  }
  if (key == "fire") {
    return ReadFire(value, s.fire);
  }
  if (key == "forward") {
    const auto forward = Vector(value);
    // A zero vector cannot be normalised, so it is rejected; any other vector is stored at unit
    // length.
    if (!forward || Vec3LengthSq(*forward) == 0) {
      return false;
    }
    s.referenceForward = Vec3Normalize(*forward);
    return true;
  }
  if (key == "hit1" || key == "hit2") {
    // Any text is accepted as the sound name, including an empty one.
    s.sounds[key] = value;
    return true;
  }
  // An unknown key is reported as a line that does not fit.
  return false;
}

}  // namespace

AI_EnemyTable::AI_EnemyTable() {
  s_instance = this;
}

AI_EnemyTable::~AI_EnemyTable() {
  // Cleared only if no newer table has replaced the singleton.
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool AI_EnemyTable::Load() {
  CPFileReader reader(kFileName, false);
  if (reader.Load() < 0) {
    CPLog::Instance().Write(0, "%s cannot be read: no enemy type is known\n", kFileName);
    return false;
  }
  // Once the file is loaded the read never fails as a whole; bad lines only add log entries.
  Read(reader.GetData(), reader.GetSize(), kFileName);
  return true;
}

void AI_EnemyTable::Read(const void* text, size_t size, const std::string& source) {
  CPTextReader reader(text, size, source);
  std::string line;
  std::string name;
  AI_EnemyType type;
  // Stores the type gathered so far, under its name. A later section with the same name, from this
  // text or an earlier Read, replaces the earlier entry.
  const auto finish = [&] {
    if (name.empty()) {
      return;
    }
    if (type.data.text1.empty()) {
      CPLog::Instance().Write(0, "%s: enemy \"%s\" has no model; skipped\n", source.c_str(),
                              name.c_str());
    } else {
      type.setup.name = name;
      type.described = true;
      m_types[name] = type;
    }
    name.clear();
  };
  while (reader.ReadLine(line)) {
    // A line that is not plain is taken as a section header, and its text becomes the name of the
    // next type.
    if (!reader.IsPlainLine()) {
      finish();
      name = line;
      type = AI_EnemyType();
      continue;
    }
    const size_t equals = line.find('=');
    std::string key = line.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    TrimString(key);
    TrimString(value);
    // This is reached for a key line before any header, for a line without '=', and for a line
    // that ReadField rejects.
    if (name.empty() || equals == std::string::npos || !ReadField(key, value, type)) {
      CPLog::Instance().Write(0, "%s line %d skipped: \"%s\"\n", source.c_str(),
                              reader.GetLineNumber(), line.c_str());
    }
  }
  // The last section has no header after it, so it is stored here.
  finish();
}

const AI_EnemyType* AI_EnemyTable::Find(const std::string& name) const {
  const auto found = m_types.find(name);
  // Entries that GetData added have described clear and are treated as absent.
  return found == m_types.end() || !found->second.described ? nullptr : &found->second;
}

const AI_EnemyData& AI_EnemyTable::GetData(const std::string& name) {
  // operator[] inserts a default entry for an unknown name, so the returned reference is always
  // valid.
  return m_types[name].data;
}
