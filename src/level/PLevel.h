// The one loaded level: its static scenery (in a spatial tree), dynamic props
// streamed in and out of the physics world around the player, bonus pick-ups,
// checkpoints, named source points, the finish band, the start line, the sun
// light, the terrain quad, the road physics model, the chase camera and the
// player's vehicle.
//
// Lifetime: CPLevel::Create makes the level (deleting one that exists
// first) and CPLevel::Destroy deletes it; GetLevel answers it meanwhile. A
// level loads once: a second Load on the same level is refused. The level
// owns every object it loads and the player object; they are handed to the
// deferred deletion when the level is deleted. Stop empties the lists.
//
// The player's vehicle is made and driven through CPPlayerFactory, so the
// level works with a plain game object standing in for the car.
//
// Units: metres, radians, seconds (countdown, clocks). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DynamicSky/SunLightTarget.h"
#include "ai/PAILevel.h"
#include "engine/PSmartPtr.h"
#include "engine/PolylineQueries.h"
#include "platform/Math3D.h"
#include "platform/gfx/GfxTypes.h"
#include "weapons/PShotLevel.h"
#include "world/PCarLevel.h"
#include "world/PGameObject.h"
#include "world/PLevelFile.h"

class CPCamera;
class CPCheckpointPointer;
class CPLensFlare;
class CPLevelBranch;
class CPObjUpdater;
class CPRaceTrace;
class CPRender;
class CPQuadTree;
class CPRenderBlock;
class TiXmlElement;

// Makes and drives the player's vehicle. The default makes a plain game
// object from the model "<key>.rdf" and does nothing per frame; the vehicle
// code installs its own (CPLevel::SetPlayerFactory).
class CPPlayerFactory {
 public:
  virtual ~CPPlayerFactory() = default;
  // The asset key of the player's car: the game data's player car name, or
  // while it has none the key set here.
  virtual std::string GetCarKey() const;
  void SetCarKey(const std::string& key) { m_carKey = key; }
  // A new, placed and activated player object of the model, or null. The
  // level owns what this returns.
  virtual CPGameObject* Create(const std::string& key, const std::string& model,
                               const PVector3& position, const PQuaternion& orientation);
  // Once per frame while the level runs and "rolling" is off.
  virtual void Update(CPGameObject& /*player*/) {}
  // A new, placed and activated computer car of the model, with the side
  // flags given, or null. The level owns what this returns.
  virtual CPGameObject* CreateOpponent(const std::string& key, const std::string& model,
                                       const PVector3& position, const PQuaternion& orientation,
                                       int32_t flags);
  // Submits the player for drawing.
  virtual void Draw(CPGameObject& player, CPRenderBlock& block);
  // Forward speed in metres per second.
  virtual float GetSpeed(const CPGameObject& /*player*/) const { return 0; }
  // A nitro pick-up was taken: the charge becomes min(charge + 100, 100).
  virtual void TakeBonus(CPGameObject& /*player*/) {}
  // The player's aim this frame: the point and the object aimed at (may be
  // null); the player's weapon turns to it and fires while its trigger is
  // held.
  virtual void SetWeaponPos(CPGameObject& /*player*/, const PVector3& /*aim*/,
                            CPGameObject* /*target*/) {}

 private:
  std::string m_carKey = "car";
};

struct CPLevelCheckpoint {
  std::string digits;
  int32_t number = 0;
  CPSmartPtr<CPGameObject> marker;
};

// A computer car of the level file: the asset key or a slot word ("1_" to
// "5_", chosen through the player's car) and its start pose.
struct CPOpponentEntry {
  std::string key;
  PVector3 position;
  PQuaternion rotation;
};

// The key a slot word "1_" to "5_" stands for beside the player's car; any
// other word is a key as it stands.
std::string OpponentKey(const std::string& word, const std::string& playerKey);

class CPLevel : public IPCarLevel, public IPShotLevel, public CPSunLightTarget, public IPAILevel {
 public:
  // Deletes the existing level, if any, and makes a new empty one.
  static CPLevel* Create();
  // Deletes the level, if any.
  static void Destroy();
  static CPLevel* Instance() { return s_instance; }

  virtual ~CPLevel();
  CPLevel(const CPLevel&) = delete;
  CPLevel& operator=(const CPLevel&) = delete;
  virtual const char* GetClassName() const { return "CPLevel"; }
  virtual void DebugPrint() {}

  // Not owned; null restores the default stand-in.
  static void SetPlayerFactory(CPPlayerFactory* factory);
  static CPPlayerFactory& GetPlayerFactory();

  // Cars a level races with the computer players driving them, the player's
  // car among them when it rolls: one a computer player (AI_Task has ten).
  static constexpr size_t kMaxComputerCars = 10;

  // ---- Loading (PLevel.cpp) ----
  // Reads "Data\Levels\<name>.lvl" and builds the level. False, with a log
  // line, when the file cannot be read or is malformed (nothing else is
  // set up then), or when this level was already loaded. Opponent records
  // past kMaxComputerCars cars are left out with a log line. Once SIGINT or
  // SIGTERM came the rest of the file's records are left out, with a log
  // line, so that the program can close.
  bool Load(const std::string& name);
  void AddCheckpoint(const std::string& shortName, const PVector3& position,
                     const PQuaternion& rotation);
  void SetPlayerCarKey(const std::string& key) { m_playerCarKey = key; }

  // ---- The running level (PLevel_Update.cpp) ----
  // Puts the level's tasks into the kernel; nothing for a level that did not
  // load or already runs.
  void Start();
  void Update();
  void UpdateObstacles(int sign);
  // A car hit the explosive obstacle (inside the physics step): it is marked
  // touched, so that it explodes once and streaming takes it away, and its
  // explosion waits for the level's next update, after the step.
  void OnExplosiveHit(CPGameObject* obstacle);
  // The waiting explosions: each obstacle hidden, "rocket_exp4" where it
  // stood, and the camera jolted.
  void LaunchWaitingExplosions();
  size_t GetWaitingExplosionCount() const { return m_waitingExplosions.size(); }
  void SetCameraMode(int mode);
  void Stop();
  // The sky's sun light of this frame to the renderer's light list (the
  // level is the sky's sun light target while it exists).
  void SubmitSunLight() override;
  // Every car of the car list from the sixth on is shown, made to collide
  // and set down at height 3 where it stands.
  void ResetOpponents() override;
  bool IsPlayerMovingBackwards() const;

  // ---- Paths (PLevel_Opponents.cpp) ----
  // Path 0 (the racing line), 1 or 2; null when the level file has none.
  CPPath* GetPath(int32_t index) const override;
  CPVehicle* GetPlayerCar() const override;
  CPPathNode* GetPlayerPathNode() const override { return m_playerNode; }

  // ---- Queries (PLevel_Queries.cpp) ----
  bool RayTest(CPRay& ray, PVector3* endPoint = nullptr);
  bool RayTestAll(CPRay& ray, PVector3* endPoint = nullptr);
  bool RayTestCars(CPRay& ray);
  void QueryObjectsInSphere(const PVector3& centre, float radius,
                            std::vector<CPGameObject*>& out) const override;
  // RayTest, RayTestAll or RayTestCars by the targets (shots ask this way).
  bool TestShotRay(CPRay& ray, EShotRayTargets targets) override;
  // The eye of the chase camera's view camera.
  bool GetViewPosition(PVector3* eye) const override;
  CPGameObject* GetShotPlayer() const override { return m_player.Get(); }
  void AddPlayerArmour(float amount) override;
  // Hands the aim to the player's vehicle, which turns its weapon to it and
  // fires while the trigger is held; nothing without a player.
  void SetWeaponPos(const PVector3& aim, CPGameObject* target);
  void CollectObjectsBetweenLines(const PVector3& line1, const PVector3& line2,
                                  std::vector<CPGameObject*>& out) const override;
  // Shows the current checkpoint's marker (the first: nothing advances it)
  // and makes it the checkpoint pointer's target; past the last checkpoint
  // the pointer loses its target.
  void ShowCheckPoint();
  CPSmartPtr<CPCamera> GetCamera() const;
  // A new lens flare, "lensflare2" on layer 198, replaces the level's one;
  // the level step drives it while the setting "lensflare" is on. The sun it
  // follows is the one the sky keeps, so `source` places nothing.
  void SetLensFlare(const PVector3& source);
  CPLensFlare* GetLensFlare() const { return m_lensFlare; }

  // ---- State ----
  bool IsLoaded() const { return m_loaded; }
  bool IsStopped() const { return m_stopped; }
  bool IsFinished() const { return m_finished; }
  // Set by the script function "PlayerShot"; nothing else reads it.
  bool IsPlayerFired() const { return m_playerFired; }
  void SetPlayerFired(bool fired) { m_playerFired = fired; }
  bool IsRaceRunning() const override { return m_raceRunning; }
  void SetRaceRunning(bool running) { m_raceRunning = running; }
  float GetCountdown() const { return m_countdown; }
  void SetCountdown(float seconds) { m_countdown = seconds; }
  // The level's three medal times, set by the scripts.
  const std::array<float, 3>& GetMedalTimes() const { return m_medalTimes; }
  void SetMedalTimes(const std::array<float, 3>& times) { m_medalTimes = times; }
  float GetLevelClock() const { return m_levelClock; }
  void SetLevelClock(float seconds) { m_levelClock = seconds; }
  int32_t GetLevelNumber() const override { return m_levelNumber; }
  int32_t GetCameraMode() const override { return m_cameraMode; }
  int32_t GetCameraBehaviour() const { return m_cameraBehaviour; }
  void SetCameraBehaviour(int32_t behaviour) { m_cameraBehaviour = behaviour; }
  void SetOrbitSign(float sign) { m_orbitSign = sign; }
  float GetHeading() const { return m_heading; }
  void SetHeading(float heading) { m_heading = heading; }
  void SetReferenceAngle(float angle) { m_referenceAngle = angle; }
  float GetPlayerSpeed() const { return m_playerSpeed; }
  const std::string& GetPlayerCarKey() const { return m_playerCarKey; }

  CPGameObject* GetPlayerObject() const { return m_player.Get(); }
  // The computer cars (and the player's car while "rolling" is set).
  const std::vector<CPSmartPtr<CPGameObject>>& GetCars() const { return m_cars; }
  CPCamera* GetCameraObject() const { return m_camera.get(); }
  // The static scenery: in the tree, which registers it and answers ray
  // tests and sphere queries; with a positive "quadlevels" the renderer's
  // quadtree draws it instead of the tree. Both are dropped when the level
  // stops.
  CPLevelBranch* GetTree() const { return m_tree.get(); }
  CPQuadTree* GetQuadTree() const { return m_quadTree.get(); }
  CPRenderBlock* GetStaticBlock() const { return m_staticBlock.Get(); }
  CPGameObject* GetTerrain() const { return m_terrain.Get(); }
  CPGameObject* GetRoadPhysics() const { return m_roadPhysics.Get(); }
  CPGameObject* GetLevelModel() const { return m_levelModel.Get(); }
  const std::list<CPSmartPtr<CPGameObject>>& GetActiveObjects() const { return m_activeObjects; }
  const std::list<CPSmartPtr<CPGameObject>>& GetPassiveObjects() const { return m_passiveObjects; }
  std::vector<CPSmartPtr<CPGameObject>>& GetExtraObjects() { return m_extraObjects; }
  const std::vector<CPSmartPtr<CPGameObject>>& GetExtraObjects() const { return m_extraObjects; }
  // Loads the model as one of the extra objects (drawn, hit by shots and
  // found by queries; the level owns it), stands it at the position and
  // activates it. Null when it cannot be loaded.
  CPGameObject* AddExtraModel(const std::string& model, const PVector3& position);
  const std::vector<CPSmartPtr<CPGameObject>>& GetBonuses() const { return m_bonuses; }
  const std::vector<float>& GetBonusTimers() const { return m_bonusTimers; }
  const std::vector<CPLevelCheckpoint>& GetCheckpoints() const { return m_checkpoints; }
  size_t GetCurrentCheckpoint() const { return m_currentCheckpoint; }
  CPGameObject* GetShownCheckpoint() const { return m_shownCheckpoint.Get(); }
  const std::unordered_map<std::string, PVector3>& GetNamedSources() const {
    return m_namedSources;
  }
  // Each zone: lowest and highest x.
  const std::vector<PVector2>& GetDustZones() const override { return m_dustZones; }
  std::array<PBodyHandle, 4> GetTunnelBodies() const override;
  CPGameObject* GetPlayerVehicle() const override { return m_player.Get(); }
  // The camera mode set again: the yaw follows the player's heading.
  void ResetChaseCamera() override { SetCameraMode(m_cameraMode); }
  float GetFinishLow() const { return m_finishLow; }
  float GetFinishHigh() const { return m_finishHigh; }
  const PVector3& GetStartLine() const { return m_startLine; }
  const PVector3& GetStartCentre() const { return m_startCentre; }
  const PVector3& GetPlayerStart() const { return m_playerStart; }
  const PQuaternion& GetPlayerStartRotation() const { return m_playerStartRotation; }
  const PLight& GetSunLight() const { return m_sunLight; }
  PLight& GetSunLight() override { return m_sunLight; }
  // Made at loading when the level has checkpoints; null otherwise.
  CPCheckpointPointer* GetCheckpointPointer() const { return m_checkpointPointer.get(); }
  float GetExtentX() const { return m_extentX; }
  float GetExtentY() const { return m_extentY; }

  // Camera settings from the car description, angles in radians.
  struct CameraSettings {
    float distance = 7;
    float height = 2;
    float angle = 0;
    float angleDivisor = 1;
    float distanceDivisor = 1;
    float blur = 0;
    float fov = 50;
  };
  const CameraSettings& GetCameraSettings(int index) const { return m_cameraSettings[index]; }
  // The camera settings of a car description (the root or its children
  // "camera", "camera2", "camera3"), indexed by kCameraSettings1..3; absent
  // or refused values keep what `settings` holds. `tilt` takes the last angle
  // read, in radians.
  static void ReadCameraSettings(const TiXmlElement* root, CameraSettings (&settings)[3],
                                 float& tilt);
  float GetCurrentDistance() const { return m_currentDistance; }
  float GetCurrentHeight() const { return m_currentHeight; }
  float GetCurrentAngle() const { return m_currentAngle; }

  // Test hook: every level started from now on traces its race into the
  // file (see PRaceTrace.h); empty for none.
  static void SetRaceTraceFile(const std::string& path) { s_raceTraceFile = path; }
  // The player's car, then the car list (without the player's car again).
  std::vector<CPGameObject*> GetRaceCars() const;

  // The obstacle streaming's pass counter and sign, shared by every level;
  // each load starts them again.
  static void ResetObstaclePasses() {
    s_obstaclePass = 0;
    s_obstacleSign = -1;
  }

 private:
  CPLevel();

  // RayTest without the end point, and with the player's car when asked
  // (RayTestAll).
  bool RayTestLevel(CPRay& ray, bool withPlayer);

  // Loading steps, in their order.
  // Reads and parses "Data\\Levels\\<name>.lvl"; false, with the game stopped
  // and the reason given, when it cannot be read or parsed.
  bool ReadLevelFile(const std::string& name, CPLevelFileData& file);
  // The camera, the sun, the render states and the services' pointers to
  // this level.
  void StartScene(CPRender* render);
  // The file's props and cables, the level's model, terrain and road.
  void BuildScenery(const std::string& name, const CPLevelFileData& file,
                    std::vector<CPSmartPtr<CPGameObject>>& scenery);
  void MakeStaticBlock(CPRender* render, const std::vector<CPSmartPtr<CPGameObject>>& scenery);
  void BuildTrees(const std::vector<CPSmartPtr<CPGameObject>>& scenery);
  // The first round of a new race, and the start line between its posts.
  void StartRace(CPRender* render);
  void PlaceObject(CPGameObject& object, const CPLevelRecord& record, bool scaled);
  CPGameObject* LoadModel(const std::string& model, int32_t layerBase);
  void LoadRecords(const CPLevelFileData& file,
                   std::unordered_map<std::string, CPGameObject*>& byName,
                   std::vector<CPSmartPtr<CPGameObject>>& scenery);
  void LoadProp(const CPLevelRecord& record, const std::string& shortName,
                std::unordered_map<std::string, CPGameObject*>& byName,
                std::vector<CPSmartPtr<CPGameObject>>& scenery);
  void BuildCables(const CPLevelFileData& file,
                   const std::unordered_map<std::string, CPGameObject*>& byName);
  void MakeTerrain(const std::string& name);
  void LoadRoadPhysics();
  void MakePlayer();
  // The computer cars of the file's opponent records, each bound to the
  // computer player of its place in the car list.
  void MakeOpponents();
  // Hides the children the car roster's row of `key` does not show (a
  // missing child is skipped).
  static void HideUnshownLights(CPGameObject& car, const std::string& key);
  void BindControllers();
  // A computer car with its trigger held aims its weapon at the player's car
  // and fires.
  void AimAtPlayer(CPGameObject& car);
  void AddPathPoint(int32_t index, const PVector3& point);
  // The player's node on path 0 follows the player's car.
  void TrackPlayerNode();
  // The game data's radar table: each computer car's x, y under its key.
  void WriteRadarPositions() const;
  void ReadCameraSettings();
  void MakeCheckpointPointer();
  float HeadingOf(const PQuaternion& orientation) const;
  // The level step's parts, in its order: the countdown and the clocks; the
  // player's car and the computer cars driven; the finish line; the camera
  // following the player's car (its turn by the camera mode and behaviour).
  void AdvanceClocks();
  void DriveCars(CPGameObject* player);
  void CheckPlayerFinish(const CPGameObject* player);
  void FollowPlayer(const CPGameObject& player);
  void TurnCamera(const CPGameObject& player, float heading, const PVector3& back,
                  const PVector3& up);
  void DrawFrame();
  // Step 8 of the level step: the sun's place on the screen to the flare.
  void UpdateLensFlare();
  // The flare goes at the end of the kernel pass (this frame's submissions
  // may still name it).
  void ReleaseLensFlare();

  static CPLevel* s_instance;
  static CPPlayerFactory* s_factory;
  static inline int s_obstaclePass = 0;
  static inline int s_obstacleSign = -1;
  static inline std::string s_raceTraceFile;

  bool m_loaded = false;
  float m_referenceAngle = 0;
  int32_t m_cameraMode = 0;
  float m_currentAngle = 0;
  float m_orbitSign = 1;
  bool m_rolling = false;
  std::string m_playerCarKey;
  uint32_t m_lastClock = 0;
  std::unordered_map<std::string, PVector3> m_namedSources;
  std::vector<CPLevelCheckpoint> m_checkpoints;
  size_t m_currentCheckpoint = 0;
  CPSmartPtr<CPGameObject> m_shownCheckpoint;
  std::unique_ptr<CPCheckpointPointer> m_checkpointPointer;
  std::unique_ptr<CPObjUpdater> m_updater;
  CPSmartPtr<CPGameObject> m_levelModel;
  CPSmartPtr<CPGameObject> m_roadPhysics;
  CPSmartPtr<CPGameObject> m_terrain;
  std::unique_ptr<CPLevelBranch> m_tree;
  std::unique_ptr<CPQuadTree> m_quadTree;
  // The renderer's static block, written once with the static scenery when
  // the setting "static" asks for it.
  CPSmartPtr<CPRenderBlock> m_staticBlock;
  std::list<CPSmartPtr<CPGameObject>> m_activeObjects;
  std::vector<CPSmartPtr<CPGameObject>> m_waitingExplosions;
  std::list<CPSmartPtr<CPGameObject>> m_passiveObjects;
  std::vector<CPSmartPtr<CPGameObject>> m_extraObjects;
  std::vector<CPSmartPtr<CPGameObject>> m_bonuses;
  std::vector<float> m_bonusTimers;
  std::unique_ptr<CPCamera> m_camera;
  PLight m_sunLight{};
  float m_extentX = 10;
  float m_extentY = 10;
  float m_countdown = 0;
  std::array<float, 3> m_medalTimes{};
  float m_playerSpeed = 0;
  float m_currentDistance = 7;
  float m_currentHeight = 2;
  float m_currentAngleDivisor = 1;
  float m_currentDistanceDivisor = 1;
  // camera2 (mode 1), camera (modes 0 and 2), camera3 (mode 2's fixed eye).
  CameraSettings m_cameraSettings[3];
  int32_t m_levelNumber = 0;
  std::vector<CPSmartPtr<CPGameObject>> m_cars;
  float m_heading = 0;
  float m_levelClock = 0;
  int32_t m_cameraBehaviour = 0;
  bool m_raceRunning = false;
  PVector3 m_startLine;
  PVector3 m_startCentre;
  bool m_finished = false;
  bool m_playerFired = false;
  std::vector<PVector2> m_dustZones;
  // No x lies in the band until the file gives one.
  float m_finishLow = 1e30f;
  float m_finishHigh = -1e30f;
  CPSmartPtr<CPGameObject> m_player;
  // Owned; deleted through the deferred deletion.
  CPLensFlare* m_lensFlare = nullptr;
  bool m_stopped = true;
  PVector3 m_playerStart{100, 100, 1};
  PQuaternion m_playerStartRotation{0, 0, 0, 1};
  // Dynamic props while the file is read; they become the passive objects.
  std::vector<CPSmartPtr<CPGameObject>> m_dynamicLoad;
  PVector3 m_leftPost;
  PVector3 m_rightPost;
  std::vector<CPOpponentEntry> m_opponentEntries;
  std::array<std::unique_ptr<CPPath>, 3> m_paths;
  CPPathNode* m_playerNode = nullptr;
  std::unique_ptr<CPRaceTrace> m_raceTrace;
  // Everything the level loaded, deleted with the level.
  std::vector<CPSmartPtr<CPGameObject>> m_owned;
};

// Camera settings indices.
constexpr int kCameraSettings2 = 0;
constexpr int kCameraSettings1 = 1;
constexpr int kCameraSettings3 = 2;

inline CPLevel* GetLevel() {
  return CPLevel::Instance();
}
