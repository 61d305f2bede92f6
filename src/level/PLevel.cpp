/*
 * Loads a race level from its .lvl file into the scene, tears it down again, and supplies the
 * default player car factory. Load runs in a fixed order: the sky, the file parse and a scene
 * reset; then the records into props, markers, paths and start points; then cables, the checkpoint
 * pointer, the level model, terrain and road physics; then the static draw block, the trees, the
 * player, the opponents and the race state. Every model it loads goes through LoadModel into
 * m_owned, and the destructor deactivates each of them and hands it to deferred deletion.
 * s_instance names the one current level.
 */
#include "level/PLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Render/PQuadTree.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "ai/AI_Task.h"
#include "engine/GameStop.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/PObjUpdater.h"
#include "engine/files/PFileReader.h"
#include "level/PCamera.h"
#include "level/PCheckpointPointer.h"
#include "level/PRaceTrace.h"
#include "platform/Clock.h"
#include "platform/QuitSignal.h"
#include "platform/Random.h"
#include "profile/PProfile.h"
#include "vehicles/PCarBodyBoxes.h"
#include "vehicles/PPhysics.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"
#include "world/PLevelBranch.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

// The constructor sets this pointer, and the destructor clears it only while it still names that
// level.
CPLevel* CPLevel::s_instance = nullptr;
CPPlayerFactory* CPLevel::s_factory = nullptr;

namespace {

// A level that cannot load leaves only the sky: the game cannot go on.
void StopGame(const std::string& reason) {
  // The line goes to the log, and the recorded stop is what the shell's watch task takes to end
  // the game in its next pass.
  CPLog::Instance().Write(0, "%s\n", reason.c_str());
  RecordGameStop(reason);
}

constexpr int32_t kPropLayer = 20;
constexpr int32_t kTerrainLayer = 17;
constexpr int32_t kRoadLayer = 19;
constexpr int32_t kLevelModelLayer = 0;
constexpr int32_t kObjectPriority = 200;
// The terrain quad and the quadtree both span this many metres on each side, centred on the
// origin.
constexpr float kLevelExtent = 3000;
constexpr float kTerrainHeight = -0.6f;
constexpr int kMaxLevelNumber = 15;

// The number of a level named "level<n>", else 0.
int LevelNumberOf(const std::string& name) {
  // Only exact names match. "level3" gives 3, while "level03", "Level3" and "level16" give 0,
  // since only the numbers 1 to 15 are tried.
  int number = 0;
  for (int n = 1; n <= kMaxLevelNumber; ++n) {
    if (name == "level" + std::to_string(n)) {
      number = n;
    }
  }
  return number;
}

// This factory is used while none has been set through SetPlayerFactory.
CPPlayerFactory g_standIn;

// Clears castsShadow on the object, its children and its level-of-detail
// entries, all the way down.
void ClearShadows(CPGameObject& object) {
  object.SetCastsShadow(false);
  for (const auto& child : object.GetChildren()) {
    if (child) {
      ClearShadows(*child);
    }
  }
  for (const auto& entry : object.GetAttachments()) {
    // An entry that names the object itself is skipped, so the recursion cannot loop on it.
    if (entry.object && entry.object.Get() != &object) {
      ClearShadows(*entry.object);
    }
  }
}

// Frees the vertices and indices that the meshes of the object's tree keep
// on the CPU.
void ReleaseMeshData(CPGameObject& object) {
  if (auto* mesh = dynamic_cast<CPRenderObject*>(object.GetRenderObject())) {
    mesh->ReleaseMeshData();
    // Swapping with an empty vector frees the storage itself; clear would keep the capacity.
    std::vector<CPVertex>().swap(mesh->GetWorldVertices());
  }
  for (const auto& child : object.GetChildren()) {
    if (child) {
      ReleaseMeshData(*child);
    }
  }
}

// Scales a mesh and, so that culling and ray tests match what is drawn, the
// object's own box and collision boxes; then the same for every child.
void TransformMesh(CPGameObject& object, const PMatrix& matrix, const std::string& scaleKey) {
  auto* mesh = dynamic_cast<CPRenderObject*>(object.GetRenderObject());
  if (!mesh) {
    return;
  }
  mesh->Transform(matrix);
  // A static mesh is shared by every object of its model: a scaled one
  // draws from a shared mesh of its own scale.
  if (!mesh->GetStaticMeshKey().empty()) {
    // For example, key "rock" with scale key "@2,2,1" becomes "rock@2,2,1", so objects of the same
    // model and the same scale still share one mesh.
    mesh->SetStaticMesh(mesh->GetStaticMeshKey() + scaleKey);
  }
}

void ApplyMeshTransform(CPGameObject& object, const PMatrix& matrix, const PVector3& scale) {
  char scaleKey[64];
  // %g keeps the key short and the same for equal scales: (2, 2, 1) gives "@2,2,1".
  std::snprintf(scaleKey, sizeof(scaleKey), "@%g,%g,%g", double(scale.x), double(scale.y),
                double(scale.z));
  if (object.GetRenderKind() == RENDERKIND_OBJECT) {
    TransformMesh(object, matrix, scaleKey);
    const auto& lods = object.GetAttachments();
    // The first entry is skipped, and later entries are transformed only when they are plain
    // meshes.
    for (size_t i = 1; i < lods.size(); ++i) {
      if (lods[i].object && lods[i].object->GetRenderKind() == RENDERKIND_OBJECT) {
        TransformMesh(*lods[i].object, matrix, scaleKey);
      }
    }
  }
  // Centres follow the signed scale and half sizes the absolute one, so a mirrored axis keeps a
  // positive extent. A centre of (1,0,0) and half of (2,1,1) under scale (-2,1,1) give centre
  // (-2,0,0) and half (4,1,1).
  const auto scaleBox = [&](const CPBoundingBox& box) {
    const PVector3& c = box.GetCentre();
    const PVector3& h = box.GetHalf();
    return CPBoundingBox(
        PVector3(c.x * scale.x, c.y * scale.y, c.z * scale.z),
        PVector3(h.x * std::fabs(scale.x), h.y * std::fabs(scale.y), h.z * std::fabs(scale.z)));
  };
  object.SetBoundingBox(scaleBox(object.GetBoundingBox()));
  // The boxes are copied before clearing, because clearing would empty the list being read.
  std::vector<CPBoundingBox> boxes = object.GetCollisionBoxes();
  object.ClearCollisionBoxes();
  for (const CPBoundingBox& box : boxes) {
    object.AddCollisionBox(scaleBox(box));
  }
  for (const auto& child : object.GetChildren()) {
    if (child) {
      ApplyMeshTransform(*child, matrix, scale);
    }
  }
}

// Plain mesh nodes come without an own box; culling needs one, so such a
// mesh gets the box of its vertices (object and children).
void FitEmptyBoxes(CPGameObject& object) {
  const PVector3& half = object.GetBoundingBox().GetHalf();
  auto* mesh = dynamic_cast<CPRenderObject*>(object.GetRenderObject());
  // Only a box that is zero on all three axes counts as missing. A mesh with no vertices keeps its
  // box.
  if (mesh && half.x == 0 && half.y == 0 && half.z == 0 && !mesh->ReadLocalVertices().empty()) {
    PVector3 min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
    for (const CPVertex& v : mesh->ReadLocalVertices()) {
      min = Vec3Minimize(min, PVector3(v.x, v.y, v.z));
      max = Vec3Maximize(max, PVector3(v.x, v.y, v.z));
    }
    // For example, vertex x running from -1 to 3 gives centre x 1 and half x 2.
    object.SetBoundingBox(CPBoundingBox((max + min) * 0.5f, (max - min) * 0.5f));
  }
  for (const auto& child : object.GetChildren()) {
    if (child) {
      FitEmptyBoxes(*child);
    }
  }
}

}  // namespace

std::string CPPlayerFactory::GetCarKey() const {
  const CPProfile* profile = GetProfile();
  // A non-empty car name in the profile wins over the factory's own key.
  return profile && !profile->GetPlayerCarName().empty() ? profile->GetPlayerCarName() : m_carKey;
}

CPGameObject* CPPlayerFactory::Create(const std::string& /*key*/, const std::string& model,
                                      const PVector3& position, const PQuaternion& orientation) {
  CPObjectLoader* loader = GetObjectLoader();
  CPGameObject* player = loader ? loader->Load(model, kPropLayer).Get() : nullptr;
  if (!player) {
    return nullptr;
  }
  player->SetPosition(position);
  player->SetOrientation(orientation);
  // The world matrix is brought up to date with the placed pose before the car turns dynamic and
  // is activated.
  player->UpdateTransform();
  player->SetStatic(false);
  player->Activate(kObjectPriority);
  return player;
}

CPGameObject* CPPlayerFactory::CreateOpponent(const std::string& key, const std::string& model,
                                              const PVector3& position,
                                              const PQuaternion& orientation, int32_t /*flags*/) {
  // Opponents are made exactly as the player's car is; the key and flags play no part.
  return Create(key, model, position, orientation);
}

void CPPlayerFactory::Draw(CPGameObject& player, CPRenderBlock& block) {
  block.AddObjectTree(&player);
}

CPLevel* CPLevel::Create() {
  // The previous level is deleted first, so at most one level is live. The new one becomes
  // s_instance in its constructor.
  Destroy();
  return new CPLevel();
}

void CPLevel::Destroy() {
  delete s_instance;
}

void CPLevel::SetPlayerFactory(CPPlayerFactory* factory) {
  s_factory = factory;
}

CPPlayerFactory& CPLevel::GetPlayerFactory() {
  return s_factory ? *s_factory : g_standIn;
}

CPLevel::CPLevel() : m_lastClock(ClockMilliseconds()) {
  s_instance = this;
  // The shot and AI systems are pointed at the new level. The destructor unhooks each only if it
  // still names this level.
  SetShotLevel(this);
  SetAILevel(this);
}

CPLevel::~CPLevel() {
  // Its shots go with it, also when no "StopLevel" came first: mines and
  // debris lie in its physics world, and a mine must not go off in the next
  // level where it lay in this one.
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->ClearShots();
  }
  // Stop runs here when the level was never stopped, after its shots are already gone.
  if (!m_stopped) {
    Stop();
  }
  ReleaseSunLightTarget(this);
  ReleaseLensFlare();
  m_checkpointPointer.reset();
  m_tree.reset();
  m_quadTree.reset();
  m_camera.reset();
  CPPhysics* physics = GetPhysics();
  // Every object the level made goes at the end of the kernel pass, since
  // this frame's submissions may still name it.
  for (auto& object : m_owned) {
    if (CPGameObject* live = object.Get()) {
      // The physics world must not keep naming the player's car once that car is queued for
      // deletion.
      if (physics && physics->GetPlayerCar() == live) {
        physics->SetPlayerCar(nullptr);
      }
      live->Deactivate();
      DeferDelete(live);
    }
  }
  if (CPRender* render = GetRender()) {
    render->GetWires().clear();
    // Only a static block that this level built is deleted.
    if (m_staticBlock) {
      render->DeleteStaticBlock();
    }
  }
  // The car level is cleared only when Load got far enough to set it; StartScene runs only after
  // m_loaded is set.
  if (m_loaded && GetPhysics()) {
    GetPhysics()->SetCarLevel(nullptr);
  }
  if (GetPhysics()) {
    // The empty handler drops the callback that captures this level.
    GetPhysics()->SetExplosiveHitHandler({});
  }
  if (GetShotLevel() == this) {
    SetShotLevel(nullptr);
  }
  if (GetAILevel() == this) {
    // A level deleted without a stop leaves no controller naming its cars
    // or its paths.
    if (AI_Task* ai = GetAITask()) {
      ai->ReleaseAll();
    }
    SetAILevel(nullptr);
  }
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

// Every loaded model goes into m_owned for the destructor to release. A failed load adds nothing
// and returns null.
CPGameObject* CPLevel::LoadModel(const std::string& model, int32_t layerBase) {
  CPObjectLoader* loader = GetObjectLoader();
  if (!loader) {
    return nullptr;
  }
  CPGameObject* object = loader->Load(model, layerBase).Get();
  if (object) {
    m_owned.push_back(object);
  }
  return object;
}

CPGameObject* CPLevel::AddExtraModel(const std::string& model, const PVector3& position) {
  CPGameObject* object = LoadModel(model, kPropLayer);
  if (object) {
    object->SetPosition(position);
    object->UpdateTransform();
    object->Activate(kObjectPriority);
    m_extraObjects.push_back(object);
  }
  return object;
}

void CPLevel::PlaceObject(CPGameObject& object, const CPLevelRecord& record, bool scaled) {
  // Boxes are fitted before scaling, so the fitted boxes are scaled too.
  FitEmptyBoxes(object);
  if (scaled) {
    const PVector3& s = record.scale;
    ApplyMeshTransform(object, MatrixScaling(s.x, s.y, s.z), s);
  }
  object.SetPosition(record.position);
  const PQuaternion& q = record.rotation;
  // The record's rotation is applied with x, y and z negated, which is its conjugate.
  object.SetOrientation(PQuaternion(-q.x, -q.y, -q.z, q.w));
  object.UpdateTransform();
  object.SetStatic(true);
}

bool CPLevel::Load(const std::string& name) {
  // A second Load on the same level is refused and logged. m_loaded is set only after the file has
  // parsed, so a failed read leaves it unset.
  if (m_loaded) {
    CPLog::Instance().Write(0, "Level \"%s\": a level loads once; the load is refused\n",
                            MakeLogSafe(name).c_str());
    return false;
  }
  // The seed comes from the clock, so the random idle phases of animated props differ from one
  // load to the next.
  SRand(ClockMilliseconds());
  m_rolling = g_Settings.rolling != 0;
  m_levelNumber = LevelNumberOf(name);
  CPRender* render = GetRender();
  if (render) {
    // The sky is loaded before the file is read, so a level whose file fails still has its sky.
    render->LoadSky(m_levelNumber);
  }
  CPLevelFileData file;
  if (!ReadLevelFile(name, file)) {
    return false;
  }
  m_loaded = true;
  StartScene(render);
  std::vector<CPSmartPtr<CPGameObject>> scenery;
  BuildScenery(name, file, scenery);
  MakeStaticBlock(render, scenery);
  BuildTrees(scenery);
  MakePlayer();
  MakeOpponents();
  // Props with mass are held back until the player and the opponents exist; then every one of them
  // becomes a passive object.
  for (auto& prop : m_dynamicLoad) {
    m_passiveObjects.push_back(prop);
  }
  m_dynamicLoad.clear();
  StartRace(render);
  return true;
}

bool CPLevel::ReadLevelFile(const std::string& name, CPLevelFileData& file) {
  // For example, the name "level3" reads "Data\Levels\level3.lvl".
  const std::string path = "Data\\Levels\\" + name + ".lvl";
  CPFileReader reader(path, false);
  if (reader.Load() != S_OK) {
    StopGame("Level \"" + MakeLogSafe(name) + "\": the level file cannot be read: \"" +
             MakeLogSafe(path) + "\" is missing or unreadable");
    return false;
  }
  std::string error;
  if (!ParseLevelFile(reader.GetData(), reader.GetSize(), file, error)) {
    StopGame("Level \"" + MakeLogSafe(name) + "\": malformed level file \"" + MakeLogSafe(path) +
             "\": " + error);
    return false;
  }
  // The parser drops records and cable entries past its limits; here they are only logged, and the
  // level still loads.
  if (file.droppedRecords > 0) {
    CPLog::Instance().Write(0, "Level \"%s\": %zu object records past the first %zu ignored\n",
                            MakeLogSafe(name).c_str(), file.droppedRecords, kMaxLevelRecords);
  }
  if (file.droppedCableEntries > 0) {
    CPLog::Instance().Write(0,
                            "Level \"%s\": %zu cable groups and names past the first %zu ignored\n",
                            MakeLogSafe(name).c_str(), file.droppedCableEntries, kMaxCableNames);
  }
  return true;
}

void CPLevel::StartScene(CPRender* render) {
  // Tunnel slots are shared by every level and start empty again with each load.
  CPLevelBranch::ResetTunnelSlots();
  // Each level streams its props from the first pass on, so that a race
  // loaded again in the same process repeats the first.
  ResetObstaclePasses();

  m_namedSources.clear();
  m_camera = std::make_unique<CPCamera>();
  // The camera starts at distance 0, so this first approach toward 7 m moves it at most 2.1 m at a
  // frame step of 0.1 s. MakePlayer later sets the distance outright.
  m_camera->ApproachDistance(7.0f);

  m_sunLight = PLight{};
  m_sunLight.type = 3;
  m_sunLight.range = 10000;
  m_sunLight.direction = PVector3(0, 0, -1);
  m_sunLight.diffuse = PColorValue{0.99609375f, 0.99609375f, 0.99609375f, 1.0f};
  m_sunLight.specular = m_sunLight.diffuse;
  // From the next sky frame on the sky writes this light and the level
  // submits it.
  SetSunLightTarget(this);
  // The quadtree bounds and the terrain quad are both sized from these extents.
  m_extentX = m_extentY = kLevelExtent;

  if (render) {
    render->SetStoredAmbient(0xFF7F0000, PVector4(0.5f, 0, 0, 1));
    render->SetDefaultStates();
  }
  g_ShadowMatrix = MatrixShadow(PVector4(0, 0, -1, 0), PPlane(0, 0, -1, 0.5f));

  // The cars made from now on drive in this level.
  if (CPPhysics* physics = GetPhysics()) {
    physics->SetCarLevel(this);
  }
  // Every level mesh takes opaque white as its vertex colour.
  if (CPObjectLoader* loader = GetObjectLoader()) {
    loader->SetVertexColor(0xFFFFFFFF);
  }
}

void CPLevel::BuildScenery(const std::string& name, const CPLevelFileData& file,
                           std::vector<CPSmartPtr<CPGameObject>>& scenery) {
  std::unordered_map<std::string, CPGameObject*> byName;
  // Records come first. Cables look up props by record name and need their placed world matrices,
  // and the pointer needs the checkpoints.
  LoadRecords(file, byName, scenery);
  BuildCables(file, byName);
  MakeCheckpointPointer();

  // The level's own model is named after the level: "level3" loads "level3.rdf".
  m_levelModel = LoadModel(name + ".rdf", kLevelModelLayer);
  // The tree registers the scenery (bodies, tasks) and answers ray tests and
  // queries also when the quadtree draws it: the game plays the same either
  // way. A negative "quadlevels" means no quadtree, as 0 does.
  m_tree = std::make_unique<CPLevelBranch>();
  if (CPQuadTree::GetDepth() > 0) {
    m_quadTree = std::make_unique<CPQuadTree>();
  }
  m_camera->Update();
  // The terrain quad is made only while the "plane" setting is non-zero.
  if (g_Settings.plane != 0) {
    MakeTerrain(name);
  }
  LoadRoadPhysics();
}

void CPLevel::MakeStaticBlock(CPRender* render,
                              const std::vector<CPSmartPtr<CPGameObject>>& scenery) {
  // Without a renderer, or with the "staticScene" setting at 0, no static block is built.
  if (!render || g_Settings.staticScene == 0) {
    return;
  }
  // Each static object is written once, from the level's list (not from
  // every candidate node of the tree's split).
  CPRenderBlock* block = render->CreateStaticBlock(0, 0);
  // The block is kept as this level's only when BeginStatic succeeded.
  if (block && block->BeginStatic()) {
    for (const auto& object : scenery) {
      block->AddStaticObjectTree(object.Get());
    }
    block->EndStatic();
    m_staticBlock = block;
  }
}

void CPLevel::BuildTrees(const std::vector<CPSmartPtr<CPGameObject>>& scenery) {
  if (m_quadTree) {
    // The bounds are a square around the origin: with both extents at 3000, the half size is 1500,
    // with a fixed half height of 100.
    const float half = std::max(m_extentX, m_extentY) / 2;
    m_quadTree->SetBounds(PVector3(0, 0, 0), PVector3(half, half, 100));
    std::vector<CPRenderNode*> nodes;
    for (const auto& object : scenery) {
      nodes.push_back(object.Get());
    }
    m_quadTree->Build(nodes, 0);
  }
  m_tree->Build(scenery);
  m_tree->Split(0);
  // The camera receives the tree root only once the tree is built and split.
  m_camera->SetTreeRoot(m_tree.get());
}

void CPLevel::StartRace(CPRender* render) {
  if (CPGameData* data = GetGameData()) {
    // A new race: the first round, its time not yet run.
    CPRoundRecord& rounds = data->roundRecord;
    // Only an index inside the list is cleared. A currentRound of 3 with five times zeroes
    // roundTimes[2]; a currentRound of 0 or 6 clears nothing.
    if (rounds.currentRound >= 1 && size_t(rounds.currentRound) <= rounds.roundTimes.size()) {
      rounds.roundTimes[size_t(rounds.currentRound - 1)] = 0;
    }
    rounds.currentRound = 1;
  }
  // The start line runs from the right post to the left one, with its centre midway between them.
  // LoadProp records both posts.
  m_startLine = m_leftPost - m_rightPost;
  m_startCentre = (m_leftPost + m_rightPost) * 0.5f;
  if (render) {
    render->SetMotionBlurAmount(0);
    render->SetBlurAlpha(255);
  }
}

void CPLevel::LoadRecords(const CPLevelFileData& file,
                          std::unordered_map<std::string, CPGameObject*>& byName,
                          std::vector<CPSmartPtr<CPGameObject>>& scenery) {
  size_t done = 0;
  for (const CPLevelRecord& record : file.records) {
    // A file may hold any number of props, each a model to load.
    if (QuitSignalled()) {
      // done counts the records begun, so the log says how far loading got.
      CPLog::Instance().Write(0,
                              "Level: loading stopped after %zu of %zu records: the program is "
                              "closing\n",
                              done, file.records.size());
      break;
    }
    ++done;
    const std::string shortName = LevelShortName(record.name);
    switch (ClassifyLevelRecord(shortName)) {
      case CPLevelRecordKind::Player:
        // A later player record replaces an earlier one.
        m_playerStart = record.position;
        m_playerStartRotation = record.rotation;
        break;
      case CPLevelRecordKind::Enemy: {
        std::string key;
        // An enemy record whose name yields no key is skipped.
        if (ParseOpponentName(shortName, key)) {
          m_opponentEntries.push_back({key, record.position, record.rotation});
        }
        break;
      }
      case CPLevelRecordKind::Path: {
        int32_t index = 0;
        if (ParsePathName(shortName, index)) {
          AddPathPoint(index, record.position);
        }
        break;
      }
      case CPLevelRecordKind::Bonus:
        if (CPGameObject* bonus = LoadModel(shortName + ".rdf", kPropLayer)) {
          ClearShadows(*bonus);
          PlaceObject(*bonus, record, true);
          bonus->Activate(kObjectPriority);
          m_bonuses.push_back(bonus);
          // m_bonusTimers runs parallel to m_bonuses: one timer per bonus at the same index, each
          // starting at 0.
          m_bonusTimers.push_back(0);
        }
        break;
      case CPLevelRecordKind::DustZone: {
        // The zone is a band across x centred on the record: x 100 and width 20 give 90 to 110.
        const float half = LevelBandWidth(record.name) / 2;
        m_dustZones.emplace_back(record.position.x - half, record.position.x + half);
        break;
      }
      case CPLevelRecordKind::Finish: {
        const float half = LevelBandWidth(record.name) / 2;
        // Only the last finish record counts.
        m_finishLow = record.position.x - half;
        m_finishHigh = record.position.x + half;
        break;
      }
      case CPLevelRecordKind::Checkpoint:
        AddCheckpoint(shortName, record.position, record.rotation);
        break;
      case CPLevelRecordKind::Source: {
        std::string source;
        if (ParseSourceName(shortName, source)) {
          // A later source with the same name overwrites the earlier position.
          m_namedSources[source] = record.position;
        } else {
          CPLog::Instance().Write(0, "Level: source record \"%s\" has no name; skipped\n",
                                  MakeLogSafe(record.name).c_str());
        }
        break;
      }
      case CPLevelRecordKind::Prop:
        LoadProp(record, shortName, byName, scenery);
        break;
    }
  }
}

void CPLevel::LoadProp(const CPLevelRecord& record, const std::string& shortName,
                       std::unordered_map<std::string, CPGameObject*>& byName,
                       std::vector<CPSmartPtr<CPGameObject>>& scenery) {
  const std::string model = shortName + ".rdf";
  CPGameObject* prop = LoadModel(model, kPropLayer);
  if (!prop) {
    return;
  }
  ClearShadows(*prop);
  // The start posts are recognised by model name, and their record positions set the start line in
  // StartRace.
  if (model == "stolb_start_left.rdf") {
    m_leftPost = record.position;
  } else if (model == "stolb_start_right.rdf") {
    m_rightPost = record.position;
  }
  CPPhysicData* data = prop->GetPhysicData();
  // A prop without physic data is scaled and joins the static scenery. One with physic data is
  // placed unscaled.
  if (!data) {
    PlaceObject(*prop, record, true);
    scenery.push_back(prop);
  } else {
    PlaceObject(*prop, record, false);
    if (prop->GetRenderKind() == RENDERKIND_ANIMATED) {
      // Each animated prop idles from its own phase and at its own pace, so
      // a row of them does not move in step. Phase first, then speed.
      CPAnimationRequest idle;
      idle.name = "idle";
      idle.startOffset = float(Rand()) / float(kRandMax);
      // The offset lies in 0 to 1 and the speed in 0.8 to 1.2: a Rand of half kRandMax gives an
      // offset of 0.5 and a speed of 1.0.
      idle.speed = float(Rand()) / float(kRandMax) * 0.4f + 0.8f;
      prop->PlayAnimation(idle, false);
    }
    // Props with mass wait in m_dynamicLoad and move to the passive list once Load has made the
    // cars. Props without mass become scenery.
    if (data->GetMass() > 0) {
      m_dynamicLoad.push_back(prop);
    } else {
      scenery.push_back(prop);
    }
  }
  prop->Activate(kObjectPriority);
  // The map is keyed by the full record name, which is the name cable groups list. A repeated name
  // keeps the last prop.
  byName[record.name] = prop;
}

void CPLevel::AddCheckpoint(const std::string& shortName, const PVector3& position,
                            const PQuaternion& rotation) {
  std::string digits, model;
  int32_t number = 0;
  // A name that yields no model is logged and skipped; a model that fails to load is skipped
  // without a log line.
  if (!ParseCheckpointName(shortName, digits, number, model)) {
    CPLog::Instance().Write(0, "Level: checkpoint \"%s\" names no model; skipped\n",
                            MakeLogSafe(shortName).c_str());
    return;
  }
  CPGameObject* marker = LoadModel(model + ".rdf", kPropLayer);
  if (!marker) {
    return;
  }
  // Markers start hidden and unscaled. m_checkpoints keeps them in file order.
  marker->SetVisible(false);
  marker->SetPosition(position);
  marker->SetOrientation(PQuaternion(-rotation.x, -rotation.y, -rotation.z, rotation.w));
  marker->UpdateTransform();
  m_checkpoints.push_back({digits, number, marker});
}

void CPLevel::MakeCheckpointPointer() {
  // A level without checkpoints gets no pointer.
  if (m_checkpoints.empty()) {
    return;
  }
  // Without its model the pointer has no parts (the loader would put its
  // stand-in box there instead) and only draws the shown marker.
  CPGameObject* pointer = nullptr;
  // The file is read first only to learn whether it exists.
  CPFileReader model("Data\\Meshes\\pointer.rdf", false);
  if (model.Load() == S_OK) {
    pointer = LoadModel("pointer.rdf", kPropLayer);
  }
  if (pointer) {
    ClearShadows(*pointer);
    pointer->SetStatic(false);
    pointer->SetVisible(false);
  }
  // Part B is the model's child "glow". Without the model, both parts are null.
  m_checkpointPointer = std::make_unique<CPCheckpointPointer>(
      pointer, pointer ? pointer->FindChild("glow").Get() : nullptr);
}

void CPLevel::BuildCables(const CPLevelFileData& file,
                          const std::unordered_map<std::string, CPGameObject*>& byName) {
  CPRender* render = GetRender();
  if (!render) {
    return;
  }
  // The list is cleared first, so an earlier level's wires do not stay.
  render->GetWires().clear();
  for (const auto& group : file.cableGroups) {
    std::vector<CPWire> wires;
    for (const std::string& name : group) {
      const auto found = byName.find(name);
      // Names with no loaded prop are skipped.
      if (found == byName.end()) {
        continue;
      }
      CPGameObject* object = found->second;
      const auto& points = object->GetCablePoints();
      // Point i of each listed object joins wire i, in world space. For example, A with 2 points
      // and B with 3 give wires 0 and 1 running through A then B, and wire 2 holding B's point
      // alone, coloured by B, the first object to reach it.
      for (size_t i = 0; i < points.size(); ++i) {
        if (wires.size() <= i) {
          wires.emplace_back();
          wires.back().SetColor(object->GetCableColour());
        }
        wires[i].GetKeyPoints().push_back(Vec3TransformCoord(points[i], object->GetWorldMatrix()));
      }
    }
    for (CPWire& wire : wires) {
      wire.Build();
      render->GetWires().push_back(wire);
    }
  }
}

void CPLevel::MakeTerrain(const std::string& name) {
  CPGameObject* terrain = LoadModel("land.rdf", kTerrainLayer);
  if (!terrain) {
    return;
  }
  m_terrain = terrain;
  auto* mesh = dynamic_cast<CPRenderObject*>(terrain->GetRenderObject());
  // A terrain model without a mesh gets a new render object to carry the quad.
  if (!mesh) {
    mesh = new CPRenderObject(terrain);
    terrain->SetRenderObject(RENDERKIND_OBJECT, mesh);
  }
  if (CPMaterialManager* materials = GetMaterialManager()) {
    mesh->SetMaterial(materials->GetMaterial(kTerrainLayer, "terrain2.fx",
                                             {name + "\\color.dds", name + "\\detail1.dds"}));
  }
  // The quad takes part in no physics.
  terrain->SetPhysicData(nullptr);
  terrain->SetVisible(true);
  terrain->SetStatic(true);
  const float w = m_extentX, h = m_extentY;
  const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto& vertices = mesh->GetLocalVertices();
  vertices.clear();
  for (int i = 0; i < 4; ++i) {
    CPVertex v;
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = kTerrainHeight;
    v.nz = 1;
    v.diffuse = 0xFFFFFFFF;
    v.tu0 = uv[i][0];
    v.tv0 = uv[i][1];
    // The second texture coordinates repeat every 20 m: 0.05 x 3000 gives 150 repeats across the
    // quad.
    v.tu1 = uv[i][0] * 0.05f * w;
    v.tv1 = uv[i][1] * 0.05f * h;
    vertices.push_back(v);
  }
  mesh->GetIndices() = {0, 1, 2, 0, 2, 3};
  // The quad is drawn from a static mesh of its own, not the model's.
  mesh->SetStaticMesh(name + "\\terrain");
  // The box is set by hand to match the quad, 0.1 m thick about its plane.
  terrain->SetBoundingBox(
      CPBoundingBox(PVector3(0, 0, kTerrainHeight), PVector3(w / 2, h / 2, 0.1f)));
  terrain->UpdateTransform();
  mesh->UpdateWorldVertices();
}

void CPLevel::LoadRoadPhysics() {
  // For example, level3 loads "road_phys3.rdf", and a name outside level1 to level15 loads
  // "road_phys0.rdf".
  CPGameObject* road = LoadModel("road_phys" + std::to_string(m_levelNumber) + ".rdf", kRoadLayer);
  CPPhysics* physics = GetPhysics();
  if (road) {
    m_roadPhysics = road;
    ClearShadows(*road);
    // A road without physic data is pinned to the origin, unrotated, visible and static.
    if (!road->GetPhysicData()) {
      road->SetPosition(PVector3(0, 0, 0));
      road->SetOrientation(PQuaternion(0, 0, 0, 1));
      road->UpdateTransform();
      road->SetVisible(true);
      road->SetStatic(true);
    }
    if (physics) {
      // The grid has to be built before the release below, because it is built from this road.
      physics->BuildTerrainGrid(road);
    }
    // The physics road is neither drawn nor ray-tested (shots strike the
    // drawn ground's parts), and the grid holds its triangles: its mesh's
    // vertices and as many boxes as the ground has are megabytes.
    road->ReleaseCollisionBoxes();
    ReleaseMeshData(*road);
  }
  // The world starts even without a road, so later attachments find it.
  if (physics) {
    physics->Init();
    // The handler captures this level; the destructor replaces it with an empty one.
    physics->SetExplosiveHitHandler([this](CPGameObject* obstacle) { OnExplosiveHit(obstacle); });
  }
}

void CPLevel::MakePlayer() {
  CPPlayerFactory& factory = GetPlayerFactory();
  SetPlayerCarKey(factory.GetCarKey());
  // Rolling mode uses the car's "_enemy" model.
  const std::string model = m_playerCarKey + (m_rolling ? "_enemy.rdf" : ".rdf");
  // The car starts 10 m above the record's point.
  const PVector3 start(m_playerStart.x, m_playerStart.y, m_playerStart.z + 10);
  CPGameObject* player = factory.Create(m_playerCarKey, model, start, m_playerStartRotation);
  if (!player) {
    CPLog::Instance().Write(0, "Level: the player's car \"%s\" cannot be made\n",
                            MakeLogSafe(model).c_str());
    // Without a car, the level goes on with no player, no camera settings and no starting yaw.
    return;
  }
  m_owned.push_back(player);
  m_player = player;
  // The ground under the player's car is what the chase camera's height lag
  // measures from.
  if (CPPhysics* physics = GetPhysics()) {
    physics->SetPlayerCar(player);
  }
  HideUnshownLights(*player, m_playerCarKey);
  player->SetModelName(m_playerCarKey);
  BuildCarBodyBoxes(*player);
  // In rolling mode the player's car also counts among m_cars.
  if (m_rolling) {
    m_cars.push_back(player);
  }
  ReadCameraSettings();
  const float heading = HeadingOf(player->GetOrientation());
  // The yaw is set at once, not through the spring, to the car's heading.
  m_camera->SetYaw(heading);
  SetCameraMode(0);
  // SetDistance comes after SetCameraMode, so the camera starts at m_currentDistance as the mode
  // left it, with no spring opening.
  m_camera->SetDistance(m_currentDistance);
}

void CPLevel::HideUnshownLights(CPGameObject& car, const std::string& key) {
  const auto hide = [&](const char* name) {
    if (CPSmartPtr<CPGameObject> child = car.GetChild(name)) {
      child->SetVisible(false);
    }
  };
  // Null entries, and names the car has no child for, are skipped.
  for (const char* name : CarRules(key).hiddenChildren) {
    if (name) {
      hide(name);
    }
  }
}

void CPLevel::ReadCameraSettings() {
  // -π/2 stands when no camera block gives an angle.
  float tilt = -kPi / 2;
  ReadCameraSettings(m_player->GetDescription().RootElement(), m_cameraSettings, tilt);
  m_camera->SetTilt(tilt);
}

void CPLevel::ReadCameraSettings(const TiXmlElement* root, CameraSettings (&settings)[3],
                                 float& tilt) {
  const auto element = [&](const char* name) -> const TiXmlElement* {
    // The root itself counts when its own name matches; otherwise its first child with that name
    // is used.
    if (root && root->ValueStr() == name) {
      return root;
    }
    return root ? root->FirstChildElement(name) : nullptr;
  };
  // Angles are degrees in the description and radians in the level.
  const auto readFull = [&](const char* name, CameraSettings& read) {
    const TiXmlElement* e = element(name);
    ReadXmlFloat(e, "distance", read.distance);
    ReadXmlFloat(e, "height", read.height);
    float degrees;
    if (ReadXmlFloat(e, "angle", degrees)) {
      read.angle = degrees * kPi / 180;
      // Each angle read also sets the tilt, so "camera2" wins over "camera". An angle of 30
      // degrees gives about 0.524 rad.
      tilt = read.angle;
    }
    float divisor;
    // A zero divisor is ignored and the earlier value kept.
    if (ReadXmlFloat(e, "angle_div", divisor) && divisor != 0) {
      read.angleDivisor = divisor;
    }
    if (ReadXmlFloat(e, "distance_div", divisor) && divisor != 0) {
      read.distanceDivisor = divisor;
    }
    ReadXmlFloat(e, "blur", read.blur);
    ReadXmlFloat(e, "fov", read.fov);
  };
  readFull("camera", settings[kCameraSettings1]);
  readFull("camera2", settings[kCameraSettings2]);
  // The third setting reads only distance, height and blur.
  const TiXmlElement* third = element("camera3");
  ReadXmlFloat(third, "distance", settings[kCameraSettings3].distance);
  ReadXmlFloat(third, "height", settings[kCameraSettings3].height);
  ReadXmlFloat(third, "blur", settings[kCameraSettings3].blur);
}

std::array<PBodyHandle, 4> CPLevel::GetTunnelBodies() const {
  std::array<PBodyHandle, 4> bodies{};
  for (int i = 0; i < kTunnelSlots; ++i) {
    bodies[size_t(i)] = CPLevelBranch::GetTunnelBody(i);
  }
  return bodies;
}

float CPLevel::HeadingOf(const PQuaternion& orientation) const {
  // The heading is the angle of the car's back direction from +x, signed by its y. With no
  // rotation the back is (0,-1,0), acos 0 gives π/2, and the negative y makes it -π/2.
  const PVector3 back =
      Vec3TransformNormal(PVector3(0, -1, 0), MatrixRotationQuaternion(orientation));
  // The clamp keeps rounding from pushing acos outside -1 to 1.
  const float heading = std::acos(std::clamp(back.x, -1.0f, 1.0f));
  return back.y < 0 ? -heading : heading;
}
