// The physics world: the kernel task that owns the level's physics simulator.
// It creates the simulator with its materials and collision responses, turns
// the level's road mesh into a grid of terrain triangles the simulator asks
// for, builds and removes the bodies of game objects, steps the simulation in
// fixed steps of 1/150 s fed with twice the frame time, copies body poses back
// to their objects and answers collisions.
//
// One instance, made at program start and added to the kernel (priority 400)
// when a level starts; the level loader calls BuildTerrainGrid, then Init,
// then attaches bodies. Killing the task shuts the simulator down. While a
// simulator runs it is the world that game objects' physics data reach.
// Main thread only; the callbacks run inside the simulator's steps.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "Render/PTerrainQuery.h"
#include "engine/PTask.h"
#include "platform/physics/PhysicsKit.h"
#include "world/PPhysicsWorldLink.h"

class CPCar;
class CPGameObject;
class CPPhysicData;
class IPCarLevel;
struct CPCarSounds;

// The fixed step, seconds.
constexpr float kPhysicsStep = 0.006666667f;
// Grid cells are squares of this side.
constexpr float kTerrainCellSize = 7.0f;
// A cell lists at most this many triangles.
constexpr int32_t kMaxCellTriangles = 1000;
// A longer frame is fed to the steps as this long.
constexpr float kMaxPhysicsFrame = 0.1f;
// Material indices.
constexpr int32_t kMaterialTerrain = 0;
constexpr int32_t kMaterialCar = 1;
constexpr int32_t kMaterialExplosive = 2;
constexpr int32_t kMaterialAnimated = 3;
// Collision id of animated bodies.
constexpr int32_t kCollisionIdAnimated = 2;

// A body waiting to be freed.
struct CPFreeRecord {
  PBodyHandle rigidBody = 0;
  PBodyHandle animatedBody = 0;
  int32_t countdown = 2;
};

class CPPhysics : public CPTask, public CPPhysicsWorldLink, public CPTerrainQuery {
 public:
  using SimulatorFactory = std::function<std::unique_ptr<IPhysicsSimulator>()>;
  // Who reacts to the collisions the world answers: a car that touched the
  // terrain, and an explosive obstacle (material 2) that a car (material 1)
  // hit or that took damage. Empty handlers are skipped; by default a car
  // that touched the terrain is no longer airborne.
  struct CollisionHandlers {
    std::function<void(CPGameObject* car)> carTouchedTerrain;
    std::function<void(CPGameObject* obstacle)> explosiveHit;
  };

  // Stores the instance; no simulator yet.
  CPPhysics();
  // Shuts the simulator down and clears the instance.
  ~CPPhysics() override;
  CPPhysics(const CPPhysics&) = delete;
  CPPhysics& operator=(const CPPhysics&) = delete;

  static CPPhysics* Instance() { return s_instance; }

  uint32_t GetSize() const override { return 116; }
  const char* GetClassName() const override { return "CPPhysics"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  // The fixed-step loop: steps for twice the frame time (a frame counted at
  // most kMaxPhysicsFrame) plus what was left over, then the free list
  // countdown and the pose copy. Nothing happens while the fed time is 0.
  void Update() override;
  // Shuts down, then marks the task killed. The kernel's own Stop of the
  // killed task leaves alone the world a new level built meanwhile.
  void Stop() override;

  // Creates the level's simulator (shutting down an earlier one): gravity
  // -9.8 along z, the six materials, the collision responses, the collision
  // callback and the terrain query.
  void Init();
  // Replaces the simulator maker (tests record the calls).
  void SetSimulatorFactory(SimulatorFactory factory) { m_factory = std::move(factory); }
  // Destroys the simulator: every body reference held by physics data is
  // cleared, the registered set and the free list are emptied.
  void Shutdown();
  bool IsRunning() const { return m_simulator != nullptr; }

  // Builds the terrain arrays and grid from the triangles of the road
  // object's mesh (its render object), in world space. The grid spans the
  // mesh's own bounds. A mesh without triangles, or one too large for the
  // grid, is a failed load: reported, and the terrain is left empty.
  bool BuildTerrainGrid(CPGameObject* roadMesh);

  // CPPhysicsWorldLink.
  // When the object has physics data: builds its body at the object's pose
  // and makes the object the body's user data.
  void AttachObject(CPGameObject* object, bool active, int32_t material) override;
  // Parks the data's body at the graveyard height, deactivates it and frees
  // it on the third update from now; clears the data's references.
  void DetachObject(CPPhysicData* data) override;
  void ForgetPhysicData(CPPhysicData* data) override;
  IPhysicsSimulator* GetSimulator() const override { return m_simulator.get(); }
  // A rigid body of the explosive material that took damage goes to the
  // explosive-obstacle handler, as when a car hits it.
  void OnObjectDamaged(CPGameObject* object, float amount) override;

  // Builds the kit body from the data's geometry records: a mass below 0 an
  // animated body (material 3, collision id 2), else a rigid particle or a
  // rigid body with the given material.
  void CreateBody(CPPhysicData* data, const PVector3& position, const PQuaternion& orientation,
                  bool active, int32_t material);
  // Pose copying for objects with physics data.
  void RegisterObject(CPGameObject* object) override;
  void UnregisterObject(CPGameObject* object) override;
  bool IsRegistered(CPGameObject* object) const { return m_registered.count(object) != 0; }
  // Places each registered car's wheel models as its last step left them,
  // and copies each registered object's rigid-body pose to the object.
  void SyncObjects();

  // Makes the object a car: a new driving model (replacing the object's
  // earlier one) set up on the object's body, which must be attached, and
  // its sounds. Null without a simulator or a rigid body.
  CPCar* CreateCar(CPGameObject* object, bool player);
  // Hands the throttle and steering to the object's car, when it has one.
  void DriveCar(CPGameObject* object, float throttle, float steering);
  // The level the cars made from now on drive in (not owned; may be null).
  void SetCarLevel(IPCarLevel* level) { m_carLevel = level; }

  // Loads the car's engine and effect sounds: the player's car (player set)
  // 2-D ones, a computer car its own 3-D ones heard up to 200 units away.
  void LoadCarSounds(CPCarSounds* sounds, const std::string& prefix, bool player);

  // Kit callbacks.
  void OnCollision(const PCollisionReport& report);
  void OnTerrainQuery(const PVector3& boxMin, const PVector3& boxMax, PTerrainAnswer* answer,
                      PBodyHandle body);
  void SetCollisionHandlers(CollisionHandlers handlers) { m_handlers = std::move(handlers); }
  // Replaces the explosive-obstacle handler alone (empty: none).
  void SetExplosiveHitHandler(std::function<void(CPGameObject*)> handler) {
    m_handlers.explosiveHit = std::move(handler);
  }

  // The object whose terrain queries give the ground height (the player's
  // car), and that height: the z of the first vertex of the first valid
  // candidate of its last query.
  void SetPlayerCar(CPGameObject* car) { m_playerCar = car; }
  CPGameObject* GetPlayerCar() const { return m_playerCar; }
  float GetGroundHeight() const { return m_groundHeight; }
  // The terrain's height straight under (x, y): the highest of the grid's
  // triangles there. False where no triangle lies under the point (off the
  // terrain, or no terrain).
  bool FindTerrainHeight(float x, float y, float* height) const;

  // The grid: (column, row) of a point, clamped to the grid; the triangle list
  // of a cell, in triangle order (empty outside the grid); whether a cell
  // lists a triangle.
  PVector2 GetCellIndex(const PVector3& point) const;
  std::span<const int32_t> GetCell(int32_t column, int32_t row) const;
  static bool CellHasTriangle(int32_t triangle, std::span<const int32_t> cell);
  int32_t GetGridColumns() const { return m_nx; }
  int32_t GetGridRows() const { return m_ny; }
  const PVector3& GetGridOrigin() const { return m_gridOrigin; }
  const std::vector<PVector4>& GetTerrainVertices() const { return m_vertices; }
  const std::vector<PTerrainTriangle>& GetTerrainTriangles() const { return m_triangles; }

  float GetGraveyardHeight() const { return m_graveyardHeight; }
  const std::vector<CPFreeRecord>& GetFreeList() const { return m_freeList; }
  float GetStepAccumulator() const { return m_accumulator; }
  // Called after every fixed step (a race's trace reads the cars there);
  // empty for none.
  void SetStepHook(std::function<void()> hook) { m_stepHook = std::move(hook); }

  // CPTerrainQuery.
  size_t GetTerrainVertexCount() const override { return m_vertices.size(); }
  PVector3 GetTerrainVertex(size_t index) const override;
  size_t GetTerrainTriangleCount() const override { return m_triangles.size(); }
  std::array<int32_t, 3> GetTerrainTriangle(size_t index) const override;
  std::span<const int32_t> GetTrianglesUnder(const CPObject* physicData) const override;

 private:
  void ClearTerrain();
  // Hands the terrain query to the simulator, which then forgets what it
  // derived from the earlier terrain.
  void InstallTerrainQuery();
  // Calls visit(cell index) for every cell the triangle overlaps, in a fixed
  // order.
  template <typename Visit>
  void ForEachCellOf(int32_t triangle, Visit visit) const;
  // Fills the cells' lists, each cut at kMaxCellTriangles; answers how many
  // entries the cut left out.
  int32_t FillGrid();
  CPGameObject* ObjectOf(PBodyHandle body) const;

  static CPPhysics* s_instance;

  // Cell c (column-major: column * ny + row) lists m_cellTriangles from
  // m_cellStarts[c] to m_cellStarts[c + 1]: one block for the whole grid, as
  // a level's road fills tens of thousands of cells.
  std::vector<uint32_t> m_cellStarts;
  std::vector<int32_t> m_cellTriangles;
  PVector3 m_gridOrigin;
  int32_t m_nx = 0;
  int32_t m_ny = 0;
  float m_graveyardHeight = -1000.0f;
  std::vector<CPFreeRecord> m_freeList;
  std::unordered_set<CPGameObject*> m_registered;
  // Physics data whose body lives in the simulator.
  std::unordered_set<CPPhysicData*> m_attached;
  std::unique_ptr<IPhysicsSimulator> m_simulator;
  float m_accumulator = 0;
  std::function<void()> m_stepHook;
  std::vector<PVector4> m_vertices;
  std::vector<PTerrainTriangle> m_triangles;

  SimulatorFactory m_factory;
  CollisionHandlers m_handlers;
  CPGameObject* m_playerCar = nullptr;
  IPCarLevel* m_carLevel = nullptr;
  float m_groundHeight = 0;
  // The candidates of queries that come with no body (line sensors).
  std::vector<int32_t> m_sensorCandidates;
};

inline CPPhysics* GetPhysics() {
  return CPPhysics::Instance();
}
