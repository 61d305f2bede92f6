#include "world/PObjectLoader.h"

#include <algorithm>
#include <cstdlib>

#include "Render/PLight.h"
#include "Render/PSprite.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "particles/PParticleSystem.h"

// Set by the constructor; the destructor clears it only when it still names that loader, so a
// newer loader's registration survives an older one's destruction.
CPObjectLoader* CPObjectLoader::s_instance = nullptr;

namespace {

const char kMeshFolder[] = "Data\\Meshes\\";
const char kFallbackModel[] = "wrong.rdf";

// The field, or "" when the entry is shorter.
const std::string& Field(const std::vector<std::string>& fields, size_t index) {
  // A static, so the returned reference stays valid after the call.
  static const std::string empty;
  return index < fields.size() ? fields[index] : empty;
}

float FloatField(const std::vector<std::string>& fields, size_t index) {
  return ParseFloat(Field(fields, index));
}

PVector3 VectorField(const std::vector<std::string>& fields, size_t first) {
  return {FloatField(fields, first), FloatField(fields, first + 1), FloatField(fields, first + 2)};
}

// Whether the numbers of fields first..last lie within the range of data;
// a field that reads as no number counts as 0, as the format has it.
bool NumbersInRange(const std::vector<std::string>& fields, size_t first, size_t last) {
  for (size_t i = first; i <= last; ++i) {
    if (!IsWithin(FloatField(fields, i), kMaxDataCoordinate)) {
      return false;
    }
  }
  return true;
}

// Hangs an entry's object under the named object of the tree. Empty parent
// names go to the root when `emptyIsRoot`; names found nowhere go to the
// root when `missingIsRoot`. False when the object stays unattached.
bool HangUnder(const CPSmartPtr<CPGameObject>& root, const CPSmartPtr<CPGameObject>& object,
               const std::string& parent, bool emptyIsRoot, bool missingIsRoot) {
  if (!root) {
    return false;
  }
  // A parent named after the root goes to the root, whatever the flags.
  if ((parent.empty() && emptyIsRoot) || parent == root->GetName()) {
    root->AddChild(object);
    return true;
  }
  if (CPSmartPtr<CPGameObject> found = root->FindChild(parent)) {
    found->AddChild(object);
    return true;
  }
  // Callers delete the object when this returns false.
  if (missingIsRoot) {
    root->AddChild(object);
    return true;
  }
  return false;
}

bool SameName(std::string a, std::string b) {
  ToLower(a);
  ToLower(b);
  return a == b;
}

}  // namespace

void CPModelDescription::Parse(const void* text, size_t size, const std::string& source) {
  CPTextReader reader(text, size, source);
  std::string line;
  // The first line holds "key=value", and its value is the mesh line, kept in its original case.
  if (!reader.ReadLine(line)) {
    return;
  }
  {
    const std::vector<std::string> fields = SplitFields(line, "=");
    mesh = Field(fields, 1);
  }
  Section* current = nullptr;
  while (reader.ReadLine(line)) {
    // Lines the reader does not report as plain are section headers, lowercased; entries after one
    // go into that section.
    if (!reader.IsPlainLine()) {
      ToLower(line);
      current = &sections[line];
      continue;
    }
    const std::vector<std::string> fields = SplitFields(line, "=");
    std::string key = Field(fields, 0);
    std::string value = Field(fields, 1);
    // Keys and values are lowercased, so sprite names, LOD model names and colours all arrive in
    // lower case.
    ToLower(key);
    ToLower(value);
    if (key == "sprite") {
      sprites.push_back(value);
    } else if (key == "lod") {
      lods.push_back(value);
    } else if (key == "light") {
      lights.push_back(value);
    } else if (key == "linekeypoint") {
      lineKeyPoints.push_back(value);
    } else if (key == "linecolor") {
      // Only the last linecolor, description and shadowtextures entries are kept; the list keys
      // keep every entry in order.
      lineColor = value;
    } else if (key == "description") {
      description = value;
    } else if (key == "shadowtextures") {
      shadowTextures = value;
    } else if (key == "psystem") {
      psystems.push_back(value);
    } else if (current) {
      (*current)[key] = value;
    }
  }
}

CPObjectLoader::CPObjectLoader() {
  s_instance = this;
}

CPObjectLoader::~CPObjectLoader() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

CPSmartPtr<CPGameObject> CPObjectLoader::Load(const std::string& name, int32_t layerBase) {
  // The names being loaded form a stack; a name already on it, in any case, would load itself
  // forever.
  if (std::find_if(m_loading.begin(), m_loading.end(), [&](const std::string& loading) {
        return SameName(loading, name);
      }) != m_loading.end()) {
    CPLog::Instance().Write(0, "%s: model refers to itself, entry skipped\n", name.c_str());
    return {};
  }
  // The self-reference test comes first, so a cycle is reported as such even when it is deep.
  if (m_loading.size() >= size_t(kMaxNestedLoads)) {
    CPLog::Instance().Write(0, "%s: models nested too deep, entry skipped\n", name.c_str());
    return {};
  }
  // The count restarts only when the outermost load begins, so nested LOD loads share one budget.
  if (m_loading.empty()) {
    m_modelsThisLoad = 0;
  }
  if (m_modelsThisLoad >= kMaxModelsPerLoad) {
    // The post-increment makes the message appear once: only the first refused model sees the
    // count equal to the bound.
    if (m_modelsThisLoad++ == kMaxModelsPerLoad) {
      CPLog::Instance().Write(0, "%s: more than %d models in one load, the rest skipped\n",
                              m_loading.front().c_str(), kMaxModelsPerLoad);
    }
    return {};
  }
  ++m_modelsThisLoad;
  m_loading.push_back(name);
  CPSmartPtr<CPGameObject> root = LoadNested(name, layerBase);
  m_loading.pop_back();
  // Cleared after every Load, nested ones included, so a shadow-texture setting lasts only until
  // the next Load returns.
  m_shadowTexturesActive = false;
  return root;
}

CPSmartPtr<CPGameObject> CPObjectLoader::LoadFallback(const std::string& name, int32_t layerBase) {
  m_shadowTexturesActive = false;
  // Refusing the fallback itself stops a broken wrong.rdf from falling back to itself without end.
  if (SameName(name, kFallbackModel)) {
    CPLog::Instance().Write(0, "%s: the fallback model cannot be loaded\n", name.c_str());
    return {};
  }
  return Load(kFallbackModel, layerBase);
}

CPSmartPtr<CPGameObject> CPObjectLoader::LoadNested(const std::string& name, int32_t layerBase) {
  CPFileReader file(kMeshFolder + name, false);
  if (file.Load() < 0) {
    CPLog::Instance().Write(0, "%s: model description %s\n", name.c_str(),
                            file.IsMissing() ? "not found" : "cannot be read");
    return LoadFallback(name, layerBase);
  }
  CPModelDescription model;
  model.Parse(file.GetData(), file.GetSize(), kMeshFolder + name);

  if (!model.shadowTextures.empty()) {
    const std::vector<std::string> items = SplitFields(model.shadowTextures, ",");
    m_shadowFolder = Field(items, 0);
    m_shadowTextureSuffix = Field(items, 1);
    m_shadowEffectSuffix = Field(items, 2);
    m_shadowTexturesActive = true;
  }

  // "anim" in the first ';'-field selects an animated model; "empty" makes an object with no
  // render object; anything else is a mesh file.
  const std::vector<std::string> forms = SplitFields(model.mesh, ";");
  CPSmartPtr<CPGameObject> root;
  if (Field(forms, 0) == "anim") {
    m_meshFault.clear();
    if (!ReadAnimatedModel(forms, name, model.sections, layerBase, root)) {
      CPLog::Instance().Write(0, "%s: bad animated mesh file %s: %s\n", name.c_str(),
                              m_animatedModelFile.c_str(), m_meshFault.c_str());
      // The partly built root is detached from the pointer and deleted before the fallback is
      // loaded in its place.
      CPGameObject* failed = root.Get();
      root = nullptr;
      delete failed;
      return LoadFallback(name, layerBase);
    }
    if (root) {
      // The root is added as its own attachment with value 0 ahead of the LOD entries.
      root->AddAttachment(root, 0);
      AddLods(model, root, layerBase);
    }
    // This also runs with no root; HangUnder then refuses every sprite and each is deleted.
    AddSprites(model, root, ModelForm::kAnimated, layerBase);
  } else if (model.mesh == "empty") {
    root = new CPGameObject(model.mesh);
    root->SetRenderObject(RENDERKIND_NONE, nullptr);
    AddSprites(model, root, ModelForm::kEmpty, layerBase);
  } else {
    std::string lower = model.mesh;
    ToLower(lower);
    // The test runs on the lowercased name, so "P3D" and "p3d" both select the p3d reader.
    const bool p3d = lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "p3d") == 0;
    m_currentMeshName = lower;
    CPFileReader mesh(kMeshFolder + model.mesh, false);
    // A mesh file that cannot be loaded leaves root empty: no fallback and nothing attached, so
    // the call returns an empty pointer.
    if (mesh.Load() >= 0) {
      m_meshFault.clear();
      if (!ReadMeshFile(mesh, p3d, name, model.sections, layerBase, root)) {
        CPLog::Instance().Write(0, "%s: bad mesh file %s: %s\n", name.c_str(), model.mesh.c_str(),
                                m_meshFault.c_str());
        CPGameObject* failed = root.Get();
        root = nullptr;
        delete failed;
        return LoadFallback(name, layerBase);
      }
    }
    if (root) {
      AddLineData(model, root);
      AddSprites(model, root, ModelForm::kMesh, layerBase);
      AddLights(model, root);
      root->AddAttachment(root, 0);
      AddLods(model, root, layerBase);
      AddParticleSystems(model, root);
    }
  }
  if (root && !model.description.empty()) {
    root->SetDescriptionName(model.description);
    root->LoadDescription();
  }
  return root;
}

void CPObjectLoader::AddSprites(const CPModelDescription& model,
                                const CPSmartPtr<CPGameObject>& root, ModelForm form,
                                int32_t layerBase) {
  for (const std::string& entry : model.sprites) {
    // Sprite fields: name, position (1 to 3), size (4), parent (5), facing vector (6 to 8) and
    // facing value (9). Field 5 is text and is left out of the range check.
    const std::vector<std::string> fields = SplitFields(entry, ",");
    if (!NumbersInRange(fields, 1, 4) || !NumbersInRange(fields, 6, 9)) {
      SkipEntry("sprite", entry);
      continue;
    }
    CPSmartPtr<CPGameObject> object = new CPGameObject(Field(fields, 0));
    const float size = FloatField(fields, 4);
    auto* sprite = new CPSprite(size);
    sprite->SetOwner(object.Get());
    object->SetRenderObject(RENDERKIND_SPRITE, sprite);
    object->SetCastsShadow(false);
    // A mesh sprite gets no box here; the other forms get a box from the size.
    if (form != ModelForm::kMesh) {
      object->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(size, size, size)));
    }
    if (form != ModelForm::kEmpty) {
      object->SetStatic(false);
    }
    // The facing is set only when field 9 is present; fields 6 to 9 still passed the range check,
    // with an absent field counting as 0.
    if (form != ModelForm::kAnimated && !Field(fields, 9).empty()) {
      sprite->SetFacing(VectorField(fields, 6), FloatField(fields, 9));
    }
    object->SetPosition(VectorField(fields, 1));
    const auto found = model.sections.find(object->GetName());
    // A sprite with no section of its name gets an empty one.
    ApplySection(object, found != model.sections.end() ? found->second : Section(), layerBase);
    // An animated model's sprite whose parent is found nowhere is lost.
    if (!HangUnder(root, object, Field(fields, 5), true, form != ModelForm::kAnimated)) {
      CPGameObject* lost = object.Get();
      object = nullptr;
      delete lost;
    }
  }
}

void CPObjectLoader::AddLights(const CPModelDescription& model,
                               const CPSmartPtr<CPGameObject>& root) {
  for (const std::string& entry : model.lights) {
    // Light fields: name (0), parent (1), position (3 to 5), colour (6 to 8), linear attenuation
    // (9) and range (10). Field 2 is neither checked nor read.
    const std::vector<std::string> fields = SplitFields(entry, ",");
    if (!NumbersInRange(fields, 3, 10)) {
      SkipEntry("light", entry);
      continue;
    }
    CPSmartPtr<CPGameObject> object = new CPGameObject(Field(fields, 0));
    auto* light = new CPLight();
    light->SetOwner(object.Get());
    object->SetRenderObject(RENDERKIND_LIGHT, light);
    object->SetCastsShadow(false);
    PLight& record = light->GetRecord();
    record.type = LIGHT_POINT;
    const PColorValue colour{FloatField(fields, 6), FloatField(fields, 7), FloatField(fields, 8),
                             0};
    // One colour serves as diffuse, specular and ambient, with a zero fourth component.
    record.diffuse = record.specular = record.ambient = colour;
    record.range = FloatField(fields, 10);
    record.attenuation0 = 0;
    record.attenuation1 = FloatField(fields, 9);
    record.attenuation2 = 0;
    // The box is sized from the range, so the light's box follows its reach.
    object->SetBoundingBox(
        CPBoundingBox(PVector3(), PVector3(record.range, record.range, record.range)));
    object->SetPosition(VectorField(fields, 3));
    // With both flags false, a light with an empty or unknown parent name is never sent to the
    // root by that rule alone.
    if (!HangUnder(root, object, Field(fields, 1), false, false)) {
      CPGameObject* lost = object.Get();
      object = nullptr;
      delete lost;
    }
  }
}

namespace {

// A particle-system object of that name: render kind 4, no shadow, a unit box.
CPSmartPtr<CPGameObject> NewParticleObject(const std::string& name,
                                           const std::vector<std::string>& names, float interval) {
  CPSmartPtr<CPGameObject> object = new CPGameObject(name);
  auto* system = new CPParticleSystem(object.Get(), names);
  system->SetInterval(interval);
  object->SetRenderObject(RENDERKIND_PSYSTEM, system);
  object->SetCastsShadow(false);
  object->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(0.5f, 0.5f, 0.5f)));
  return object;
}

}  // namespace

CPSmartPtr<CPGameObject> CPObjectLoader::CreateParticleObject(const std::vector<std::string>& names,
                                                              float interval) {
  // Every object made here is named "psystem".
  return NewParticleObject("psystem", names, interval);
}

void CPObjectLoader::AddParticleSystems(const CPModelDescription& model,
                                        const CPSmartPtr<CPGameObject>& root) {
  for (const std::string& entry : model.psystems) {
    const std::vector<std::string> fields = SplitFields(entry, ",");
    const std::string& name = Field(fields, 0);
    // With the weather setting at 0, the three snow systems are skipped before their numbers are
    // checked, so no skip message is logged for them.
    if (g_Settings.weather == 0 && (name == "snow" || name == "snow2" || name == "snow3")) {
      continue;
    }
    if (!NumbersInRange(fields, 2, 5)) {
      SkipEntry("psystem", entry);
      continue;
    }
    // Fields from the seventh on are the system's names; the min keeps the start within the vector
    // when the entry has fewer than six fields.
    const std::vector<std::string> names(fields.begin() + long(std::min<size_t>(fields.size(), 6)),
                                         fields.end());
    CPSmartPtr<CPGameObject> object = NewParticleObject(name, names, FloatField(fields, 5));
    object->SetPosition(VectorField(fields, 2));
    if (!HangUnder(root, object, Field(fields, 1), false, false)) {
      CPGameObject* lost = object.Get();
      object = nullptr;
      delete lost;
    }
  }
}

void CPObjectLoader::SkipEntry(const char* key, const std::string& entry) const {
  CPLog::Instance().Write(0, "%s: %s entry \"%s\" has a number out of range, skipped\n",
                          m_loading.empty() ? "" : m_loading.back().c_str(), key, entry.c_str());
}

void CPObjectLoader::AddLods(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root,
                             int32_t layerBase) {
  for (const std::string& entry : model.lods) {
    const std::vector<std::string> fields = SplitFields(entry, ",");
    CPSmartPtr<CPGameObject> object;
    // "null" adds an empty attachment with its number; any other name is loaded through Load, so
    // the recursion, depth and count limits apply to LOD models.
    if (Field(fields, 0) != "null") {
      object = Load(Field(fields, 0), layerBase);
    }
    root->AddAttachment(object, ParseInt(Field(fields, 1)));
  }
}

void CPObjectLoader::AddLineData(const CPModelDescription& model,
                                 const CPSmartPtr<CPGameObject>& root) {
  for (const std::string& entry : model.lineKeyPoints) {
    const std::vector<std::string> fields = SplitFields(entry, ",");
    // Fields 0 to 2 are one key point, appended in entry order.
    if (!NumbersInRange(fields, 0, 2)) {
      SkipEntry("linekeypoint", entry);
      continue;
    }
    root->GetCablePoints().push_back(VectorField(fields, 0));
  }
  if (!model.lineColor.empty()) {
    // Text that is not wholly a hexadecimal number keeps the default colour.
    char* end = nullptr;
    const unsigned long colour = std::strtoul(model.lineColor.c_str(), &end, 16);
    // end must reach the terminator, so "ff00ff00" gives 0xFF00FF00 while "ff00zz" is ignored; the
    // upper bound keeps a wider unsigned long within 32 bits.
    if (end && *end == '\0' && colour <= 0xFFFFFFFFul) {
      root->SetCableColour(uint32_t(colour));
    }
  }
}
