// The physics kit over Bullet: the simulator's private face, shared by the
// simulator's source files only.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/physics/FanTriangles.h"
#include "platform/physics/PhysicsKit.h"

namespace physics_bullet {

struct Body;
class BulletSimulator;

// What a collision object's user pointer leads to: its simulator and its
// body (null for the terrain).
struct CollisionOwner {
  BulletSimulator* simulator = nullptr;
  Body* body = nullptr;
};

inline const CollisionOwner* OwnerOf(const btCollisionObject* object) {
  return static_cast<const CollisionOwner*>(object->getUserPointer());
}

inline btVector3 ToBt(const PVector3& v) {
  return {v.x, v.y, v.z};
}
inline PVector3 FromBt(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}

// The corners of one triangle of a terrain query's answer.
inline void TriangleCorners(const PTerrainAnswer& answer, int32_t triangle, btVector3* corners) {
  for (int c = 0; c < 3; ++c) {
    const PVector4& p = answer.vertices[answer.triangles[triangle].indices[c]];
    corners[c].setValue(p.x, p.y, p.z);
  }
}

struct Geometry {
  std::unique_ptr<btCollisionShape> shape;
  btTransform transform = btTransform::getIdentity();
  int32_t material = 0;
};

struct Controller {
  IPhysicsController* callback = nullptr;
  int32_t period = 0;
  int32_t counter = 0;
  btVector3 force{0, 0, 0};
  btVector3 torque{0, 0, 0};
};

struct Sensor {
  // What a step reads first, together: the line's end in body space (start
  // + line) and in world space at the last step.
  btVector3 localEnd{0, 0, 0};
  btVector3 end{0, 0, 0};
  // The line is long enough to be cast (not Bullet's fuzzy zero).
  bool casts = false;
  // Sensed at the last step against the terrain alone but not cast yet: the
  // result is made when first read, from what was sensed (its fan's
  // triangles and the line's end), which nothing changes until the next step.
  // Mutable with the result: reading a result (a const query) may make it.
  mutable bool pending = false;
  bool used = true;
  uint32_t fan = 0;
  // The line's length.
  btScalar length = 0;
  btVector3 start{0, 0, 0};
  mutable PSensorResult result;
};

// Terrain triangles kept for a box that moves little from one query to the
// next (a wheel's fan): the candidates the query answered, and those of them
// that meet a box grown around the box asked. While the query answers the
// same candidates and the box stays within the grown one, no other candidate
// can meet it, and the kept ones stand in the answer's order.
struct KeptTriangles {
  // The bounds' generation they were kept under; 0 when none are kept.
  uint32_t generation = 0;
  // When they were kept, among the simulator's keepings: of several, the
  // oldest gives way.
  uint64_t kept = 0;
  std::vector<int32_t> candidates;
  float min[3] = {};
  float max[3] = {};
  std::vector<int32_t> triangles;
};

struct Body {
  PBodyHandle handle = 0;
  EBodyType type = EBodyType::kRigid;
  bool particle = false;
  CollisionOwner owner;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<Geometry> geometries;
  std::unique_ptr<btRigidBody> rigid;
  float mass = 1;
  btVector3 inertia{1, 1, 1};
  float linearDamping = 0;
  float angularDamping = 0;
  btVector3 force{0, 0, 0};
  btVector3 forcePoint{0, 0, 0};
  btVector3 torque{0, 0, 0};
  uint64_t userData = 0;
  int32_t collisionId = 0;
  bool active = true;
  bool inWorld = false;
  // Taken out and put back at the next world update (pairs refreshed).
  bool readd = false;
  // Freed inside a step: its handle is already invalid, the Bullet body goes
  // when the step is over.
  bool doomed = false;
  // The step count when the body was made: until a step passes, moving an
  // animated body places it rather than pushing with it.
  uint64_t createdAtStep = 0;
  std::vector<Controller> controllers;
  std::vector<Sensor> sensors;
  // Where each run of sensors sharing a start ends; made again when a sensor
  // is added, removed or set.
  std::vector<size_t> sensorGroupEnds;
  // Each run's terrain triangles at the last step, and those kept near it.
  std::vector<FanTriangles> sensorFans;
  std::vector<KeptTriangles> sensorTerrain;
  // The terrain under the body's shapes, each asked for on its own; made
  // when a body with sensors (a car, which meets the terrain at every step)
  // first meets it. Other bodies mostly rest asleep, and keep none.
  std::vector<KeptTriangles> shapeTerrain;
  bool sensorGroupsStale = true;

  // Animated bodies and rigid bodies of mass 0.
  bool IsImmovable() const { return type == EBodyType::kAnimated || mass <= 0; }
  bool IsDynamic() const { return type == EBodyType::kRigid && mass > 0; }
  // An active body that has a shape, or moves under its own mass. A body with
  // neither can meet nothing and never moves by itself: kept out of Bullet's
  // world, so that many of them at one point cost the broadphase nothing.
  bool BelongsInWorld() const { return active && (!geometries.empty() || IsDynamic()); }
};

class BulletSimulator;

// Asks the game's terrain query for the triangles under a box and hands the
// candidates to Bullet's triangle callback.
class TerrainShape : public btConcaveShape {
 public:
  explicit TerrainShape(BulletSimulator* simulator);
  void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override;
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;
  void setLocalScaling(const btVector3& scaling) override { m_scaling = scaling; }
  const btVector3& getLocalScaling() const override { return m_scaling; }
  void calculateLocalInertia(btScalar mass, btVector3& inertia) const override {
    inertia.setZero();
  }
  const char* getName() const override { return "Terrain"; }

 private:
  BulletSimulator* m_simulator;
  btVector3 m_scaling{1, 1, 1};
};

// Bullet's world, whose passes of every step look at the bodies that can
// move (dynamic and animated ones) and never at static ones, which Bullet's
// own passes walk too: a step's cost follows the bodies that move.
// - The bounds pass updates the dynamic bodies that are awake, and counts
//   them. A static or animated body moves only when placed, and its bounds
//   are updated then.
// - The island pass (which bodies touch, which sleep) numbers the dynamic
//   bodies alone; a static body keeps the marks of one outside every island
//   from when it joins the world.
// - The animated bodies are animated from their making on, so the moving
//   bodies hold them all.
class KitWorld : public btDiscreteDynamicsWorld {
 public:
  KitWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
           btCollisionConfiguration* configuration);
  void updateAabbs() override;
  void saveKinematicState(btScalar timeStep) override;
  void addRigidBody(btRigidBody* body) override;
  size_t GetMovedLastStep() const { return m_moved; }
  // The dynamic and animated bodies in the world.
  const btAlignedObjectArray<btRigidBody*>& MovingBodies() const { return m_nonStaticRigidBodies; }

 private:
  size_t m_moved = 0;
};

class BulletSimulator final : public IPhysicsSimulator {
 public:
  BulletSimulator(const PPhysicsSizeInfo& sizes, const PVector3& gravity);
  ~BulletSimulator() override;

  void SetMaterial(int32_t index, float friction, float restitution) override;
  void SetCollisionResponse(int32_t idA, int32_t idB, int32_t response) override;
  int32_t GetCollisionResponse(int32_t idA, int32_t idB) const override;
  void SetCollisionCallback(PCollisionCallback callback) override;
  void SetCustomTerrainTriangleQuery(PTerrainQuery query) override;
  void Advance(float time, int32_t steps) override;
  bool IsInStep() const override { return m_inStep; }

  PBodyHandle CreateRigidBody() override;
  PBodyHandle CreateRigidParticle() override;
  PBodyHandle CreateAnimatedBody() override;
  void FreeRigidBody(PBodyHandle body) override;
  bool IsBody(PBodyHandle body) const override { return Find(body) != nullptr; }
  EBodyType GetBodyType(PBodyHandle body) const override;
  size_t GetBodyCount() const override { return m_bodies.size(); }
  size_t GetBodiesMovedLastStep() const override { return m_world->GetMovedLastStep(); }

  int32_t AddGeometry(PBodyHandle body) override;
  void SetBoxSize(PBodyHandle body, int32_t geometry, const PVector3& size) override;
  void SetCylinder(PBodyHandle body, int32_t geometry, float diameter, float height) override;
  void SetGeometryTransform(PBodyHandle body, int32_t geometry, const PQuaternion& rotation,
                            const PVector3& position) override;
  void SetMaterialIndex(PBodyHandle body, int32_t geometry, int32_t material) override;
  int32_t GetMaterialIndex(PBodyHandle body, int32_t geometry) const override;
  void UpdateBoundingInfo(PBodyHandle body) override;

  void SetInertiaTensor(PBodyHandle body, const PVector3& inertia) override;
  void SetMass(PBodyHandle body, float mass) override;
  float GetMass(PBodyHandle body) const override;
  void SetLinearDamping(PBodyHandle body, float damping) override;
  void SetAngularDamping(PBodyHandle body, float damping) override;

  void SetPos(PBodyHandle body, const PVector3& position) override;
  PVector3 GetPos(PBodyHandle body) const override;
  void SetRotation(PBodyHandle body, const PQuaternion& rotation) override;
  PQuaternion GetRotationQ(PBodyHandle body) const override;
  PBodyTransform GetTransform(PBodyHandle body) const override;
  void SetVelocity(PBodyHandle body, const PVector3& velocity) override;
  PVector3 GetVelocity(PBodyHandle body) const override;
  PVector3 GetAngularVelocity(PBodyHandle body) const override;
  void SetAngularMomentum(PBodyHandle body, const PVector3& momentum) override;
  PVector3 GetVelocityAtPoint(PBodyHandle body, const PVector3& offset) const override;
  void ApplyImpulse(PBodyHandle body, const PVector3& impulse, const PVector3& worldPoint) override;
  void SetForce(PBodyHandle body, const PVector3& force, const PVector3& worldPoint) override;
  void SetTorque(PBodyHandle body, const PVector3& torque) override;

  void SetUserData(PBodyHandle body, uint64_t data) override;
  uint64_t GetUserData(PBodyHandle body) const override;
  void SetCollisionID(PBodyHandle body, int32_t id) override;
  int32_t GetCollisionID(PBodyHandle body) const override;
  void Active(PBodyHandle body, bool active) override;
  bool IsActive(PBodyHandle body) const override;

  void AddController(PBodyHandle body, IPhysicsController* controller, int32_t period) override;
  void RemoveController(PBodyHandle body, IPhysicsController* controller) override;
  int32_t AddSensor(PBodyHandle body) override;
  void RemoveSensor(PBodyHandle body, int32_t sensor) override;
  void SetLineSensor(PBodyHandle body, int32_t sensor, const PVector3& start,
                     const PVector3& line) override;
  PSensorResult GetSensorResult(PBodyHandle body, int32_t sensor) const override;

  // ---- used by the Bullet callbacks ----
  bool ShouldMeet(const btCollisionObject* a, const btCollisionObject* b) const;
  int32_t ResponseBetween(const btCollisionObject* a, const btCollisionObject* b) const;
  void QueryTerrain(btTriangleCallback* callback, const btVector3& aabbMin,
                    const btVector3& aabbMax);
  void SetQueryBody(Body* body) { m_queryBody = body; }
  // The reports of one touching pair after its narrow phase; drops the
  // contacts of a pair that asks for no impulse.
  void CollectPairReports(btCollisionAlgorithm* algorithm, int32_t response);
  void CollectReports(btPersistentManifold* manifold, std::vector<PCollisionReport>* pairReports);
  int32_t MaterialOf(const btCollisionObject* object, int32_t index) const;
  void CombineMaterials(btManifoldPoint& point, const btCollisionObject* a, int32_t indexA,
                        const btCollisionObject* b, int32_t indexB) const;

 private:
  // A driver asks many things of one body in a row: the last body found is
  // kept (and forgotten when it is freed).
  Body* Find(PBodyHandle handle) const;
  Geometry* FindGeometry(PBodyHandle handle, int32_t geometry, Body** owner = nullptr);
  PBodyHandle CreateBody(EBodyType type, bool particle);
  void ApplyMass(Body& body);
  // Puts the body into the world or takes it out as its state asks; queued
  // while a step runs.
  void RequestWorldUpdate(Body& body);
  void UpdateWorldMembership(Body& body);
  void ApplyPendingChanges();
  void AddToWorld(Body& body);
  void RemoveFromWorld(Body& body);
  void StepOnce(float step);
  void RunControllers(float step);
  void ApplyDamping();
  // Sensors of a body that share a start point (a wheel's fan) are sensed
  // together: one terrain query for the box of their lines, one broadphase
  // query for the box of all the body's fans, then each line against what
  // those found.
  void RunSensors();
  static void GroupSensors(Body& body);
  // A fan's start and the box of its lines that cast.
  struct FanBox {
    btVector3 from;
    btVector3 min, max;
    bool casts = false;
  };
  // Places the fan's lines in the world.
  static FanBox PlaceFan(Body& body, const btTransform& transform, size_t first, size_t end);
  void SenseGroup(Body& body, size_t group, size_t first, size_t end);
  // Casts a sensed line against its fan's triangles and the bodies given,
  // making the sensor's result (FillResult fills it for a hit).
  void CastLine(const Body& body, const Sensor& sensor,
                std::span<const btCollisionObject* const> objects) const;
  static void FillResult(const Sensor& sensor, const btVector3& from, btScalar fraction,
                         const btVector3& hitNormal, const Body* hit);
  // The terrain query's answer for the box, and in `found` its triangles that
  // meet the box, each once, in the answer's order; the kept triangles given
  // are looked in first, and the oldest kept anew when none holds.
  PTerrainAnswer FindTerrainTriangles(const btVector3& aabbMin, const btVector3& aabbMax,
                                      std::vector<int32_t>* found,
                                      std::span<KeptTriangles> kept = {});
  void DispatchReports();
  void RefreshShape(Body& body, int32_t geometry);

  std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
  std::unique_ptr<btCollisionDispatcher> m_dispatcher;
  std::unique_ptr<btBroadphaseInterface> m_broadphase;
  std::unique_ptr<btOverlapFilterCallback> m_filter;
  std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
  std::unique_ptr<KitWorld> m_world;

  std::unordered_map<PBodyHandle, std::unique_ptr<Body>> m_bodies;
  mutable Body* m_lastFound = nullptr;
  // Creation order, for a deterministic walk.
  std::vector<Body*> m_order;
  // In creation order too: the bodies that ever had a controller, a force or
  // a torque, and those with sensors. A step walks these, not every body.
  std::vector<Body*> m_driven;
  std::vector<Body*> m_sensing;
  // The controllers' walk goes over a copy: a controller may drive others.
  std::vector<Body*> m_walk;
  static void List(std::vector<Body*>* list, Body* body);

  struct Material {
    float friction = 0.5f;
    float restitution = 0;
  };
  std::vector<Material> m_materials;
  // (id + 1) x (id + 1); index 0 is the terrain.
  int8_t m_table[kMaxCollisionId + 2][kMaxCollisionId + 2];

  PCollisionCallback m_collisionCallback;
  PTerrainQuery m_terrainQuery;
  std::unique_ptr<TerrainShape> m_terrainShape;
  std::unique_ptr<btCollisionObject> m_terrainObject;
  CollisionOwner m_terrainOwner;
  Body* m_queryBody = nullptr;
  const PTerrainTriangle* m_terrainTriangles = nullptr;
  int32_t m_terrainTriangleCount = 0;
  std::vector<uint32_t> m_triangleStamp;
  // Bounds of the terrain triangles, kept while the query answers the same
  // arrays: a level's road has tens of thousands, so plain floats. A triangle
  // with a bad vertex has x from +infinity to -infinity, which the corners of
  // no triangle give.
  struct TriangleBounds {
    float low[3];
    float high[3];
    bool Valid() const { return !(low[0] == INFINITY && high[0] == -INFINITY); }
    // Bullet's box test, the same comparisons, but leaving at the first axis
    // that parts them: y first, across the track, where a wheel's lines
    // hardly spread. The box's corners come as plain floats, which a caller
    // keeps in registers over a loop.
    bool Meets(const float (&min)[3], const float (&max)[3]) const {
      return !(low[1] > max[1] || high[1] < min[1] || low[0] > max[0] || high[0] < min[0] ||
               low[2] > max[2] || high[2] < min[2]);
    }
    btVector3 Min() const { return {low[0], low[1], low[2]}; }
    btVector3 Max() const { return {high[0], high[1], high[2]}; }
  };
  const std::vector<TriangleBounds>& BoundsOf(const PTerrainAnswer& answer);
  // The answer's triangles that meet the box, each once, in the answer's
  // order.
  void TrianglesMeeting(const PTerrainAnswer& answer, const float (&boxMin)[3],
                        const float (&boxMax)[3], std::vector<int32_t>* found);
  std::vector<TriangleBounds> m_triangleBounds;
  // Counts the times the bounds were made: kept triangles of another count
  // index other arrays.
  uint32_t m_boundsGeneration = 0;
  uint64_t m_keptCount = 0;
  const PTerrainTriangle* m_boundsTriangles = nullptr;
  const PVector4* m_boundsVertices = nullptr;
  int32_t m_boundsVertexCount = 0;
  uint32_t m_stamp = 0;
  std::vector<int32_t> m_collidedTriangles;

  // The boxes of a body's fans, and the bodies the box of them all meets.
  std::vector<FanBox> m_fanBoxes;
  std::vector<const btCollisionObject*> m_bodyNeighbours;
  // What a sensor group's box meets.
  std::vector<int32_t> m_sensedIndices;
  std::vector<const btCollisionObject*> m_sensedObjects;

  bool m_inStep = false;
  uint64_t m_stepCount = 0;
  std::vector<PBodyHandle> m_pending;
  std::vector<std::unique_ptr<Body>> m_doomed;
  std::vector<PCollisionReport> m_reports;
  // The reports being handed to the callback (which may step no further).
  std::vector<PCollisionReport> m_dispatching;
  btManifoldArray m_manifolds;
  std::vector<PCollisionReport> m_pairReports;
};

}  // namespace physics_bullet
