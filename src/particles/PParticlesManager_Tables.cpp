// Reading the four particle tables.
#include <algorithm>
#include <optional>

#include "Render/PMaterial.h"
#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "particles/PParticlesManager.h"
#include "particles/PSpotType.h"

namespace {

// A field that must hold one number and nothing else (the checked readers);
// false, with the value left alone, when it does not.
bool ReadField(const std::string& text, int32_t* value) {
  const std::optional<int32_t> read = ReadInt(text);
  *value = read.value_or(*value);
  return read.has_value();
}

bool ReadField(const std::string& text, float* value) {
  const std::optional<float> read = ReadFloat(text);
  *value = read.value_or(*value);
  return read.has_value();
}

void SkipLine(const char* fileName, int line, const std::string& why) {
  CPLog::Instance().Write(0, "Particles: %s line %d skipped: %s\n", fileName, line, why.c_str());
}

// "alpha:red:green:blue:size" items separated by ","; false on any bad item
// and on more than kMaxKeyframes items, which are counted before any is read.
bool ParseKeyframes(const std::string& text, std::vector<CPParticleKeyframe>* keyframes,
                    std::string* why) {
  // Counting the commas gives the item count before anything is split or parsed, so an overlong
  // list is refused cheaply: 256 commas mean 257 items, which is over kMaxKeyframes.
  const size_t count = size_t(std::count(text.begin(), text.end(), ',')) + 1;
  if (count > CPParticlesManager::kMaxKeyframes) {
    *why = std::to_string(count) + " keyframes, more than " +
           std::to_string(CPParticlesManager::kMaxKeyframes);
    return false;
  }
  for (const std::string& item : SplitFields(text, ",")) {
    const std::vector<std::string> values = SplitFields(item, ":");
    float numbers[5];
    bool good = values.size() == 5;
    for (size_t i = 0; good && i < 5; ++i) {
      good = ReadField(values[i], &numbers[i]);
    }
    if (!good) {
      *why = "keyframe \"" + item + "\" is not five numbers alpha:red:green:blue:size";
      return false;
    }
    // The five numbers go into the keyframe in the item's own order: alpha, red, green, blue,
    // size.
    keyframes->push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
  }
  // Reached only when the split yields no item at all, since each item that is read either adds a
  // keyframe or returns false.
  if (keyframes->empty()) {
    *why = "empty keyframe list";
    return false;
  }
  return true;
}

}  // namespace

void CPParticlesManager::ReadTypeTable(const void* data, size_t size, const char* fileName,
                                       bool spots) {
  CPTextReader reader(data, size, fileName);
  std::string line;
  while (reader.ReadLine(line)) {
    // The number is taken after ReadLine, so the log names the line just read.
    const int number = reader.GetLineNumber();
    // name texture effect columns rows sixth seventh kind [keyframes]
    const std::vector<std::string> f = SplitFields(line, " ");
    if (f.size() < 8) {
      SkipLine(fileName, number, "fewer than 8 fields");
      continue;
    }
    if (f[0].empty()) {
      SkipLine(fileName, number, "no name");
      continue;
    }
    int32_t numbers[5];
    bool numeric = true;
    // Reads f[3] to f[7]. The log counts fields from 1, so i = 0 reads f[3] and reports "field 4".
    for (int i = 0; i < 5 && numeric; ++i) {
      numeric = ReadField(f[size_t(3 + i)], &numbers[i]);
      if (!numeric) {
        SkipLine(fileName, number, "field " + std::to_string(4 + i) + " is not a whole number");
      }
    }
    if (!numeric) {
      continue;
    }
    const int32_t columns = numbers[0];
    const int32_t rows = numbers[1];
    const int32_t kind = numbers[4];
    if (columns < 1 || rows < 1 || columns > 256 || rows > 256) {
      SkipLine(fileName, number, "atlas columns and rows must be 1 to 256");
      continue;
    }
    // With kind at most 97, the material order stays at most 119 for particles (97 + 22) and 117
    // for spots (97 + 20).
    if (kind < 0 || kind > kMaxRenderKind) {
      SkipLine(fileName, number, "unknown render kind " + std::to_string(kind));
      continue;
    }
    std::vector<CPParticleKeyframe> keyframes;
    std::string why;
    // The keyframe field is optional: when a ninth field is missing or empty, the list stays empty
    // and the type is still made.
    if (f.size() > 8 && !f[8].empty() && !ParseKeyframes(f[8], &keyframes, &why)) {
      SkipLine(fileName, number, why);
      continue;
    }

    std::unique_ptr<CPParticleType> type;
    if (spots) {
      type = std::make_unique<CPSpotType>();
    } else {
      type = std::make_unique<CPParticleType>();
    }
    type->SetAtlas(columns, rows);
    // The sixth field is passed as a number and the seventh only as zero or not.
    type->SetTableFields(numbers[2], numbers[3] != 0);
    // Without a material manager the type is still stored, but it gets no material.
    if (CPMaterialManager* materials = GetMaterialManager()) {
      // Example: kind 5 gives order 25 for a spot and 27 for a particle. The effect field and the
      // texture field are passed in that order.
      type->SetMaterial(materials->GetMaterial(kind + (spots ? 20 : 22), f[2], {f[1]}));
    }
    type->SetKeyframes(keyframes);
    // operator[] makes an empty slot for a new name. A name that appears again replaces the type
    // an earlier line made.
    std::unique_ptr<CPParticleType>& slot = m_types[f[0]];
    if (slot && slot->IsActive()) {
      // A replaced type leaves the active list with its particles.
      slot->Clear();
      // The old type leaves the active list before the move below destroys it, so the list never
      // points at a deleted type.
      m_activeTypes.remove(CPSmartPtr<CPParticleType>(slot.get()));
    }
    slot = std::move(type);
  }
}

void CPParticlesManager::ReadEmitterTable(const void* data, size_t size, const char* fileName) {
  CPTextReader reader(data, size, fileName);
  std::string line;
  while (reader.ReadLine(line)) {
    const int number = reader.GetLineNumber();
    // name type lifetime size growth fade speed cone dir(3) acceleration(3) spread(3)
    const std::vector<std::string> f = SplitFields(line, " ");
    if (f.size() < 17) {
      SkipLine(fileName, number, "fewer than 17 fields");
      continue;
    }
    if (f[0].empty() || f[1].empty()) {
      SkipLine(fileName, number, "no name or no particle type");
      continue;
    }
    // Values are indexed by field position, so values[i] belongs to f[i]. Entries 0, 1, 5 and 7
    // stay unused.
    float values[17] = {};
    int32_t fade = 0;
    int32_t cone = 0;
    bool numeric = true;
    // Fields 5 (fade) and 7 (cone) must be whole numbers; the others are read as floats.
    for (size_t i = 2; i < 17 && numeric; ++i) {
      if (i == 5) {
        numeric = ReadField(f[i], &fade);
      } else if (i == 7) {
        numeric = ReadField(f[i], &cone);
      } else {
        numeric = ReadField(f[i], &values[i]);
      }
      if (!numeric) {
        SkipLine(fileName, number, "field " + std::to_string(i + 1) + " is not a number");
      }
    }
    if (!numeric) {
      continue;
    }
    // Written as a negated comparison, so a NaN lifetime is refused along with 0 and negative
    // values.
    if (!(values[2] > 0.0f)) {
      SkipLine(fileName, number, "lifetime must be above 0");
      continue;
    }
    CPEmitterDesc desc;
    desc.typeName = f[1];
    desc.lifetime = values[2];
    desc.startSize = values[3];
    desc.growthRate = values[4];
    desc.fade = fade != 0;
    desc.speed = values[6];
    desc.coneAngle = cone;
    desc.direction = PVector3(values[8], values[9], values[10]);
    desc.acceleration = PVector3(values[11], values[12], values[13]);
    desc.spread = PVector3(values[14], values[15], values[16]);
    // A name that appears again overwrites the earlier description.
    m_emitters[f[0]] = desc;
  }
}

void CPParticlesManager::ReadFlameTable(const void* data, size_t size, const char* fileName) {
  CPTextReader reader(data, size, fileName);
  std::string line;
  while (reader.ReadLine(line)) {
    const int number = reader.GetLineNumber();
    // emitter names ; interval ; lifetime ; damage
    const std::vector<std::string> f = SplitFields(line, ";");
    if (f.size() < 4) {
      SkipLine(fileName, number, "fewer than 4 fields");
      continue;
    }
    float interval = 0;
    float lifetime = 0;
    float damage = 0;
    if (!ReadField(f[1], &interval) || !ReadField(f[2], &lifetime) || !ReadField(f[3], &damage)) {
      SkipLine(fileName, number, "interval, lifetime and damage must be numbers");
      continue;
    }
    // A NaN interval fails this test as well. Lifetime and damage get no range check.
    if (!(interval > 0.0f)) {
      SkipLine(fileName, number, "interval must be above 0");
      continue;
    }
    std::vector<std::string> names;
    CPTokenizer tokenizer(f[0], ",", true);
    std::string name;
    while (tokenizer.Next(name)) {
      names.push_back(name);
    }
    // A flame's index in GetFlame counts only accepted lines. If the table's third line is
    // skipped, the fourth line's flame has index 2.
    auto flame = std::make_unique<CPParticleSystem>(nullptr, names);
    flame->SetInterval(interval);
    flame->SetLifetime(lifetime);
    flame->SetDamage(damage);
    m_flames.push_back(std::move(flame));
  }
}
