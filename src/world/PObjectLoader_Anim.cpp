// Animated models (one mesh file per vertex animation, each repeating the node
// tree) and part-animation files (timed key matrices per node name, in
// "Data\Animations"). Counts and lengths are checked against the bytes left.
#include <cmath>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "world/PObjectLoader.h"
#include "world/PPartAnimation.h"

namespace {

const char kMeshFolder[] = "Data\\Meshes\\";
const char kAnimationFolder[] = "Data\\Animations\\";
constexpr uint32_t kNameSize = 260;
// A key: the duration and 12 matrix elements.
constexpr uint32_t kKeySize = 4 + 12 * 4;
// A node record: the name's length, then the key count.
constexpr uint32_t kNodeRecordMinSize = 4 + 4;

uint32_t Remaining(const CPFileReader& reader) {
  return reader.GetSize() - std::min(reader.GetSize(), reader.GetPosition());
}

bool Fits(const CPFileReader& reader, int32_t count, uint32_t recordSize) {
  return !reader.HasError() && uint64_t(std::max(count, 0)) * recordSize <= Remaining(reader);
}

// The matrix of a key: the first three columns, each top to bottom; the
// fourth column stays (0, 0, 0, 1).
PMatrix ReadKeyMatrix(CPFileReader& reader) {
  PMatrix matrix;
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 4; ++row) {
      matrix.m[row][column] = reader.ReadFloat();
    }
  }
  return matrix;
}

// A finite duration; turn and scale within the range of data, the
// translation (fourth row) within the range of positions.
bool IsKeyInRange(float duration, const PMatrix& key) {
  if (!std::isfinite(duration)) {
    return false;
  }
  for (int row = 0; row < 4; ++row) {
    const float limit = row < 3 ? kMaxDataScale : kMaxDataCoordinate;
    if (!IsWithin(PVector3(key.m[row][0], key.m[row][1], key.m[row][2]), limit)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CPObjectLoader::ReadAnimatedModel(const std::vector<std::string>& forms,
                                       const std::string& name, Sections& sections,
                                       int32_t layerBase, CPSmartPtr<CPGameObject>& root) {
  for (size_t i = 1; i < forms.size(); ++i) {
    const std::vector<std::string> item = SplitFields(forms[i], ",");
    const std::string animationName = item.size() > 0 ? item[0] : std::string();
    m_animatedModelFile = item.size() > 1 ? item[1] : std::string();
    CPFileReader file(kMeshFolder + m_animatedModelFile, false);
    if (file.Load() < 0) {
      continue;
    }
    file.ReadInt();
    file.ReadInt();
    if (!root) {
      root = ReadAnimatedNode(file, sections, layerBase, animationName);
      if (!root) {
        return false;
      }
      root->SetModelName(name);
    } else {
      char skipped[kNameSize];
      if (file.Read(skipped, kNameSize) < 0) {
        return Fault("node name cut off");
      }
      if (!ReadNodeTree(*root, file, animationName)) {
        return false;
      }
    }
    root->UpdateTransform();
  }
  return true;
}

bool CPObjectLoader::ReadPartAnimations(CPFileReader& reader, PartAnimations& map) {
  const int32_t nodeCount = reader.ReadInt();
  if (!Fits(reader, nodeCount, kNodeRecordMinSize)) {
    return false;
  }
  PartAnimations read;
  for (int32_t i = 0; i < nodeCount; ++i) {
    std::string name = reader.ReadString();
    ToLower(name);
    const int32_t keyCount = reader.ReadInt();
    if (!Fits(reader, keyCount, kKeySize)) {
      return false;
    }
    std::vector<PMatrix> keys;
    std::vector<float> durations;
    for (int32_t k = 0; k < keyCount; ++k) {
      durations.push_back(reader.ReadFloat());
      keys.push_back(ReadKeyMatrix(reader));
      if (!IsKeyInRange(durations.back(), keys.back())) {
        return false;
      }
    }
    auto animation = std::make_unique<CPPartAnimation>();
    animation->SetKeys(keys, durations);
    read[name] = std::move(animation);
  }
  if (reader.HasError()) {
    return false;
  }
  for (auto& [name, animation] : read) {
    map[name] = std::move(animation);
  }
  return true;
}

void CPObjectLoader::LoadPartAnimations(const std::string& file, PartAnimations& map) {
  CPFileReader reader(kAnimationFolder + file, false);
  if (reader.Load() < 0) {
    return;
  }
  if (!ReadPartAnimations(reader, map)) {
    CPLog::Instance().Write(0, "%s: bad part-animation file\n", file.c_str());
  }
}

void CPObjectLoader::AddPartAnimations(const CPSmartPtr<CPGameObject>& object,
                                       const std::string& value) {
  std::vector<CPSmartPtr<CPGameObject>> objects;
  object->CollectObjects(objects);
  for (const std::string& item : SplitFields(value, ";")) {
    const std::vector<std::string> fields = SplitFields(item, ",");
    const std::string animationName = fields.size() > 0 ? fields[0] : std::string();
    PartAnimations map;
    LoadPartAnimations(fields.size() > 1 ? fields[1] : std::string(), map);
    for (const CPSmartPtr<CPGameObject>& target : objects) {
      const auto found = map.find(target->GetName());
      if (found == map.end()) {
        continue;
      }
      // Every object gets a task of its own, also where two share a name.
      auto* animation = new CPPartAnimation();
      animation->CopyKeys(*found->second);
      animation->SetOwner(target.Get());
      target->AddAnimation(animationName, animation);
    }
  }
}
