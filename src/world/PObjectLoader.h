// Builds scene objects from model descriptions: small text files in
// "Data\Meshes" (".rdf") that name a mesh file (or, for an animated model,
// one animated mesh file per vertex animation), give each node of it a
// section of settings (effect, textures, layer, flags, script, vertex
// effects, part animations from "Data\Animations") and add global entries (sprites, lights, levels
// of detail, cable points and colour, an XML description). The loader caches nothing: every Load
// reads its files again and builds a new tree.
//
// Ownership of what Load returns: the caller owns the root and deletes it
// (or hands it to an owner that will). The root owns the rest of the tree:
// its children (the mesh nodes, sprites and lights hung under them), every
// object's visual and physics data, and the level-of-detail models it carries
// (its attachment list names the root itself first, which it does not own).
// A copy made with CPGameObject::CopyFrom owns its copied children and
// visuals in the same way. Materials, textures, effects and static meshes
// are shared and belong to their managers.
//
// Bad input: a model description that cannot be read is replaced by
// "wrong.rdf"; a mesh file whose counts, lengths or names do not fit its
// bytes, or whose node tree nests deeper than kMaxNodeDepth, is a load
// failure with a log line and also gives "wrong.rdf". A "wrong.rdf" that
// cannot be loaded gives an empty pointer; "lod" entries that lead back to a
// model being loaded, or past kMaxModelsPerLoad, are skipped with a log line.
// Sprite, light, particle-system and line entries whose numbers lie beyond
// the range of data (engine/Helpers.h) are skipped with a log line; so is a
// mesh file with such a vertex, placement, shape or box, which gives
// "wrong.rdf". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PSmartPtr.h"
#include "world/PGameObject.h"

class CPFileReader;
class CPPartAnimation;
class CPPhysicData;

// The node trees of a mesh file nest at most this deep.
constexpr int kMaxNodeDepth = 32;
// Nested loads ("lod" entries, the "wrong.rdf" fallback) go at most this deep.
constexpr int kMaxNestedLoads = 8;
// One call of Load makes at most this many models, itself and every nested
// one together: "lod" entries that fan out at every level would otherwise
// multiply to millions.
constexpr int kMaxModelsPerLoad = 256;

// A parsed model description.
struct CPModelDescription {
  using Section = std::unordered_map<std::string, std::string>;

  // The value of the first line, case kept.
  std::string mesh;
  std::vector<std::string> sprites;
  std::vector<std::string> lods;
  std::vector<std::string> lights;
  std::vector<std::string> lineKeyPoints;
  std::string lineColor;
  std::string description;
  std::string shadowTextures;
  std::vector<std::string> psystems;
  // Section name -> key -> value, all lower case.
  std::unordered_map<std::string, Section> sections;

  // Parses the text of a description (see the file format in the loader);
  // `source` names it in log lines.
  void Parse(const void* text, size_t size, const std::string& source);
};

class CPObjectLoader {
 public:
  using Section = CPModelDescription::Section;
  using Sections = std::unordered_map<std::string, Section>;
  // Node name -> the part animation read for it; the map owns them.
  using PartAnimations = std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>>;

  CPObjectLoader();
  virtual ~CPObjectLoader();
  CPObjectLoader(const CPObjectLoader&) = delete;
  CPObjectLoader& operator=(const CPObjectLoader&) = delete;

  static CPObjectLoader* Instance() { return s_instance; }

  // The tree of the model description "Data\Meshes\<name>"; the layer base
  // is added to every node's "type" to give its material's order number.
  // Empty when the model's mesh file cannot be read.
  CPSmartPtr<CPGameObject> Load(const std::string& name, int32_t layerBase);

  // A new object "psystem" (render kind 4, no shadow, a unit box) whose
  // visual is a particle system of the names emitting every `interval`
  // seconds; not placed and not attached.
  CPSmartPtr<CPGameObject> CreateParticleObject(const std::vector<std::string>& names,
                                                float interval);

  // Node readers: the reader is positioned at a node; `depth` counts the
  // nesting. Empty (with the fault recorded) when the node does not fit the
  // file.
  CPSmartPtr<CPGameObject> ReadPhysicsNode(CPFileReader& reader, Sections& sections,
                                           int32_t layerBase, int depth = 0);
  CPSmartPtr<CPGameObject> ReadMeshNode(CPFileReader& reader, Sections& sections, int32_t layerBase,
                                        int depth = 0);
  // The children of a node (p3d or plain nodes, as their parent); false on a
  // bad count or a bad child, which the caller deletes with the node.
  bool ReadChildren(CPFileReader& reader, CPGameObject& object, Sections& sections,
                    int32_t layerBase, int depth, bool p3d);
  // Nodes of animated models: the first mesh file of a model builds the tree
  // (a mesh with vertex frames per node, filed under `animationName`); every
  // later file adds its animation to the same tree. False or empty, with the
  // fault recorded, when the file does not fit (a later file naming a node
  // the tree lacks included).
  CPSmartPtr<CPGameObject> ReadAnimatedNode(CPFileReader& reader, Sections& sections,
                                            int32_t layerBase, const std::string& animationName,
                                            int depth = 0);
  bool ReadNodeTree(CPGameObject& node, CPFileReader& reader, const std::string& animationName,
                    int depth = 0);
  // Reads "Data\Animations\<file>" into `map`, one part animation per node
  // record (a later record of a name replaces an earlier one). A missing
  // file adds nothing; a malformed one adds nothing either, with a log line.
  void LoadPartAnimations(const std::string& file, PartAnimations& map);
  // The records of a part-animation file; false when a count or length does
  // not fit the bytes (the map then holds nothing from this file).
  static bool ReadPartAnimations(CPFileReader& reader, PartAnimations& map);
  // The mesh file of the animated model being read.
  const std::string& GetAnimatedModelFile() const { return m_animatedModelFile; }

  // Hands a complete node to its section and returns it.
  CPSmartPtr<CPGameObject> FinishNode(CPGameObject* object, Sections& sections,
                                      const std::string& name, int32_t layerBase);
  // The material, flags, script and vertex effects of a section.
  void ApplySection(const CPSmartPtr<CPGameObject>& object, const Section& section,
                    int32_t layerBase);

  // Diffuse colour given to every loaded vertex (ARGB).
  uint32_t GetVertexColor() const { return m_vertexColor; }
  void SetVertexColor(uint32_t color) { m_vertexColor = color; }
  const std::string& GetCurrentMeshName() const { return m_currentMeshName; }
  bool GetShadowTexturesActive() const { return m_shadowTexturesActive; }
  void SetShadowTexturesActive(bool active) { m_shadowTexturesActive = active; }
  // What went wrong with the last mesh file that failed; empty when none.
  const std::string& GetMeshFault() const { return m_meshFault; }

 private:
  CPSmartPtr<CPGameObject> LoadNested(const std::string& name, int32_t layerBase);
  CPSmartPtr<CPGameObject> LoadFallback(const std::string& name, int32_t layerBase);
  // Reads the mesh file of a mesh model into `root`; false on a fault.
  bool ReadMeshFile(CPFileReader& reader, bool p3d, const std::string& name, Sections& sections,
                    int32_t layerBase, CPSmartPtr<CPGameObject>& root);
  bool ReadMatrixList(CPFileReader& reader);
  // The files of an animated model (the mesh value's fields after "anim");
  // false on a fault in a file that could be read.
  bool ReadAnimatedModel(const std::vector<std::string>& forms, const std::string& name,
                         Sections& sections, int32_t layerBase, CPSmartPtr<CPGameObject>& root);
  bool ReadNodeAnimation(CPFileReader& reader, CPGameObject& object,
                         const std::string& animationName);
  bool ReadCollisionShapes(CPFileReader& reader, CPGameObject& object, CPPhysicData* data);
  // Gives the object and its descendants the part animations of an
  // "animation" value ("name,file;name,file").
  void AddPartAnimations(const CPSmartPtr<CPGameObject>& object, const std::string& value);
  bool Fault(const char* what);
  bool ReadNodeName(CPFileReader& reader, std::string& name);
  bool ReadMesh(CPFileReader& reader, CPGameObject& object);
  // Checks a count read from the file against the bytes left.
  bool CheckCount(CPFileReader& reader, int32_t count, uint32_t recordSize, const char* what);

  enum class ModelForm { kMesh, kEmpty, kAnimated };
  void AddSprites(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root,
                  ModelForm form, int32_t layerBase);
  void AddLights(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root);
  void AddParticleSystems(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root);
  void AddLods(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root,
               int32_t layerBase);
  void AddLineData(const CPModelDescription& model, const CPSmartPtr<CPGameObject>& root);
  // Logs an entry of the model being loaded that is left out.
  void SkipEntry(const char* key, const std::string& entry) const;

  static CPObjectLoader* s_instance;

  uint32_t m_vertexColor = 0xFFFFFFFF;
  std::string m_currentMeshName;
  std::string m_shadowFolder;
  std::string m_shadowTextureSuffix;
  std::string m_shadowEffectSuffix;
  bool m_shadowTexturesActive = false;
  std::string m_meshFault;
  std::string m_animatedModelFile;
  // Names of the model descriptions being loaded, outermost first.
  std::vector<std::string> m_loading;
  // Models begun since the outermost Load began (past the bound: counts on,
  // so that the bound is logged once).
  int m_modelsThisLoad = 0;
};

inline CPObjectLoader* GetObjectLoader() {
  return CPObjectLoader::Instance();
}
