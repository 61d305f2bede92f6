// The rigid-body physics kit: one simulator per level, holding rigid bodies,
// rigid particles and animated (kinematic) bodies made of box and cylinder
// geometries, stepped in fixed steps with z up. The game's rules, where they
// differ from the usual engine defaults:
// - Bodies are named by handles (0 is none). A freed body's handle, and every
//   handle of a destroyed simulator, stays invalid for ever: calls through it
//   do nothing and queries answer "none" (IsBody is false).
// - Box sizes are full sizes along local x, y, z; a cylinder (diameter,
//   height) stands along local y and has rounded ends (a capsule whose
//   straight part is `height` long).
// - Materials give friction and restitution; a contact uses the product of
//   its two geometries' values.
// - The collision table answers per pair of collision ids (0..63, -1 the
//   terrain): 0 ignore, bit 1 impulse, bit 2 report to the collision callback.
//   Every pair starts at impulse. Rigid particles never meet each other;
//   animated bodies, static bodies (mass 0) and the terrain never meet each
//   other.
// - Damping is per step: each step multiplies the velocity by (1 - linear)
//   and the angular velocity by (1 - angular).
// - Angular momentum, not angular velocity, is what SetAngularMomentum takes.
// - Forces set with SetForce and SetTorque, and each controller's last force
//   and torque, act on every step until set again.
// - Inactive bodies neither move, collide nor are sensed.
// - Static bodies (mass 0) stay asleep wherever they are put, and a body at
//   rest falls asleep: a step's cost follows the bodies that move.
// - Line sensors live in body space and report after each step.
// - The terrain is the game's: the simulator asks the terrain query for the
//   candidate triangles under a box and collides with those.
// - Changes to the world made inside Advance (by controllers or the collision
//   callback: bodies created, freed, activated) are queued and applied when the
//   step is over, never while the engine iterates.
// Main thread only; callbacks run synchronously inside Advance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math3D.h"

// A body: 0 is none. Never reused in the process.
using PBodyHandle = uint64_t;

enum class EBodyType : int32_t { kTerrain = 0, kRigid = 1, kAnimated = 2 };

// Response bits of the collision table.
constexpr int32_t kResponseIgnore = 0;
constexpr int32_t kResponseImpulse = 1;
constexpr int32_t kResponseCallback = 2;
constexpr int32_t kTerrainCollisionId = -1;
constexpr int32_t kMaxCollisionId = 63;
constexpr int32_t kMaxMaterials = 256;

// Contacts (and the pair tests that make them) a simulator keeps in pools of
// its own whatever the size info says; more come from the heap. Pools sized
// for thousands held 4.4 MB in a world that uses a few hundred.
constexpr int32_t kPooledContacts = 256;

// Sizes of the world; the simulator treats them as expected sizes, not limits.
struct PPhysicsSizeInfo {
  int32_t rigidBodies = 500;
  int32_t animatedBodies = 1000;
  int32_t rigidParticles = 1000;
  int32_t controllers = 500;
  int32_t overlappedPairs = 2000;
  int32_t geometries = 2000;
  int32_t sensors = 100;
};

// A body's pose: the columns of its rotation are its x, y and z axes in
// world space.
struct PBodyTransform {
  PVector3 axisX{1, 0, 0};
  PVector3 axisY{0, 1, 0};
  PVector3 axisZ{0, 0, 1};
  PVector3 position;
};

// One contact the collision callback hears of, once per pair of geometries
// per step. The terrain has no body (handle 0) and user data 0.
struct PCollisionReport {
  PBodyHandle bodyA = 0, bodyB = 0;
  EBodyType typeA = EBodyType::kTerrain, typeB = EBodyType::kTerrain;
  uint64_t userDataA = 0, userDataB = 0;
  int32_t materialA = 0, materialB = 0;
  PVector3 contactPoint;
  // From B towards A.
  PVector3 normal;
};

// A terrain triangle: three vertex indices into the terrain vertices.
struct PTerrainTriangle {
  int32_t indices[3] = {-1, -1, -1};
  int32_t materialIndex = 0;
  int32_t flag = 0;
};

// What the terrain query answers: candidate triangle indices (duplicates
// allowed, indices outside the triangle array skipped) and the arrays they
// index. The arrays must stay valid until the next query; the simulator keeps
// what it derives from them while their addresses and sizes stay the same:
// after changing them in place, set the query again.
struct PTerrainAnswer {
  const int32_t* candidates = nullptr;
  int32_t candidateCount = 0;
  const PTerrainTriangle* triangles = nullptr;
  int32_t triangleCount = 0;
  // x, y, z (w unused).
  const PVector4* vertices = nullptr;
  int32_t vertexCount = 0;
};

// Asked inside a step for the terrain under a world box; `body` is the body
// being collided, or 0 when a line sensor asks.
using PTerrainQuery = std::function<void(const PVector3& boxMin, const PVector3& boxMax,
                                         PBodyHandle body, PTerrainAnswer* answer)>;
using PCollisionCallback = std::function<void(const PCollisionReport& report)>;

// What a line sensor found in the last step. depth = line length x (1 - the
// hit's fraction along the line); 0 when nothing was hit.
struct PSensorResult {
  float depth = 0;
  // Facing the sensor's start.
  PVector3 normal;
  PVector3 contactPoint;
  // The rigid body hit (0 for the terrain or an animated body), the animated
  // body hit (0 otherwise).
  PBodyHandle rigidBody = 0;
  PBodyHandle animatedBody = 0;
  // The sensor's start in world space at the last step.
  PVector3 linePos;
};

// Handed to a controller: set the force and torque that act (through the
// centre of mass) on every step until set again.
class IPhysicsControllerContext {
 public:
  virtual PBodyHandle GetBody() const = 0;
  virtual void SetControllerForce(const PVector3& force) = 0;
  virtual void SetControllerTorque(const PVector3& torque) = 0;

 protected:
  ~IPhysicsControllerContext() = default;
};

// A body controller: called inside steps with the step time. The caller owns
// it and keeps it alive while the body lives.
class IPhysicsController {
 public:
  virtual void OnControl(IPhysicsControllerContext& context, float step) = 0;

 protected:
  ~IPhysicsController() = default;
};

class IPhysicsSimulator {
 public:
  virtual ~IPhysicsSimulator() = default;

  // ---- world ----
  virtual void SetMaterial(int32_t index, float friction, float restitution) = 0;
  // Ids 0..63 or -1; out-of-range ids are ignored. Symmetric.
  virtual void SetCollisionResponse(int32_t idA, int32_t idB, int32_t response) = 0;
  virtual int32_t GetCollisionResponse(int32_t idA, int32_t idB) const = 0;
  virtual void SetCollisionCallback(PCollisionCallback callback) = 0;
  // Without a query there is no terrain.
  virtual void SetCustomTerrainTriangleQuery(PTerrainQuery query) = 0;
  // Runs `steps` steps of `time` seconds each: sensors, controllers and
  // forces, the engine's step, damping, then the collision reports; queued
  // world changes are applied at the end.
  virtual void Advance(float time, int32_t steps = 1) = 0;
  virtual bool IsInStep() const = 0;

  // ---- bodies ----
  virtual PBodyHandle CreateRigidBody() = 0;
  // A rigid body that never collides with another rigid particle.
  virtual PBodyHandle CreateRigidParticle() = 0;
  // Moved only by SetPos and SetRotation; pushes rigid bodies out of its way.
  virtual PBodyHandle CreateAnimatedBody() = 0;
  // Rigid, particle or animated; the handle is invalid from now on.
  virtual void FreeRigidBody(PBodyHandle body) = 0;
  virtual bool IsBody(PBodyHandle body) const = 0;
  virtual EBodyType GetBodyType(PBodyHandle body) const = 0;
  virtual size_t GetBodyCount() const = 0;
  // Bodies whose bounds the last step moved: only awake bodies that move by
  // themselves; a static, animated or sleeping body costs a step nothing.
  virtual size_t GetBodiesMovedLastStep() const = 0;

  // ---- geometry: index in the body's list, -1 for an invalid body ----
  // A new geometry is a unit box at the body's origin with material 0.
  virtual int32_t AddGeometry(PBodyHandle body) = 0;
  virtual void SetBoxSize(PBodyHandle body, int32_t geometry, const PVector3& size) = 0;
  virtual void SetCylinder(PBodyHandle body, int32_t geometry, float diameter, float height) = 0;
  // The geometry's pose in body space.
  virtual void SetGeometryTransform(PBodyHandle body, int32_t geometry, const PQuaternion& rotation,
                                    const PVector3& position) = 0;
  virtual void SetMaterialIndex(PBodyHandle body, int32_t geometry, int32_t material) = 0;
  virtual int32_t GetMaterialIndex(PBodyHandle body, int32_t geometry) const = 0;
  // Recomputes the body's bounds after geometry changes.
  virtual void UpdateBoundingInfo(PBodyHandle body) = 0;

  // ---- mass: a rigid body starts with mass 1 and a unit inertia ----
  // Diagonal of the body-space inertia tensor.
  virtual void SetInertiaTensor(PBodyHandle body, const PVector3& inertia) = 0;
  // 0 makes the body immovable (infinite mass); below 0 is taken as 0.
  virtual void SetMass(PBodyHandle body, float mass) = 0;
  virtual float GetMass(PBodyHandle body) const = 0;
  // Per step, 0..1.
  virtual void SetLinearDamping(PBodyHandle body, float damping) = 0;
  virtual void SetAngularDamping(PBodyHandle body, float damping) = 0;

  // ---- pose and motion (rigid and animated bodies alike) ----
  virtual void SetPos(PBodyHandle body, const PVector3& position) = 0;
  virtual PVector3 GetPos(PBodyHandle body) const = 0;
  // Normalised on the way in.
  virtual void SetRotation(PBodyHandle body, const PQuaternion& rotation) = 0;
  virtual PQuaternion GetRotationQ(PBodyHandle body) const = 0;
  virtual PBodyTransform GetTransform(PBodyHandle body) const = 0;
  virtual void SetVelocity(PBodyHandle body, const PVector3& velocity) = 0;
  virtual PVector3 GetVelocity(PBodyHandle body) const = 0;
  virtual PVector3 GetAngularVelocity(PBodyHandle body) const = 0;
  virtual void SetAngularMomentum(PBodyHandle body, const PVector3& momentum) = 0;
  // Velocity of the body's point at `offset` from its centre (world axes).
  virtual PVector3 GetVelocityAtPoint(PBodyHandle body, const PVector3& offset) const = 0;
  // At once, at a world point. Nothing for immovable or animated bodies.
  virtual void ApplyImpulse(PBodyHandle body, const PVector3& impulse,
                            const PVector3& worldPoint) = 0;
  virtual void SetForce(PBodyHandle body, const PVector3& force, const PVector3& worldPoint) = 0;
  virtual void SetTorque(PBodyHandle body, const PVector3& torque) = 0;

  // ---- identity and activity ----
  virtual void SetUserData(PBodyHandle body, uint64_t data) = 0;
  virtual uint64_t GetUserData(PBodyHandle body) const = 0;
  virtual void SetCollisionID(PBodyHandle body, int32_t id) = 0;
  virtual int32_t GetCollisionID(PBodyHandle body) const = 0;
  virtual void Active(PBodyHandle body, bool active) = 0;
  virtual bool IsActive(PBodyHandle body) const = 0;

  // ---- controllers and sensors ----
  // Called on the first step after it was added, then after every `period`
  // skipped steps (0: every step). Not owned.
  virtual void AddController(PBodyHandle body, IPhysicsController* controller, int32_t period) = 0;
  // Takes the controller off the body, with its force and torque (an owner
  // about to delete it calls this). Not from inside the controller's call.
  virtual void RemoveController(PBodyHandle body, IPhysicsController* controller) = 0;
  // Index in the body's sensor list, -1 for an invalid body. A slot freed by
  // RemoveSensor is used again.
  virtual int32_t AddSensor(PBodyHandle body) = 0;
  // Frees the sensor's slot: it no longer senses, and the indices of the
  // body's other sensors stay as they were.
  virtual void RemoveSensor(PBodyHandle body, int32_t sensor) = 0;
  // Body space: the segment from `start` to `start + line`.
  virtual void SetLineSensor(PBodyHandle body, int32_t sensor, const PVector3& start,
                             const PVector3& line) = 0;
  virtual PSensorResult GetSensorResult(PBodyHandle body, int32_t sensor) const = 0;
};

// Diagonal inertia of a solid box of full sizes x, y, z.
PVector3 BoxInertiaTensor(const PVector3& size, float mass);
// Diagonal inertia of a solid cylinder standing along y.
PVector3 CylinderInertiaTensor(float diameter, float height, float mass);

// The Bullet simulator; gravity in world units per second squared.
std::unique_ptr<IPhysicsSimulator> CreatePhysicsSimulator(const PPhysicsSizeInfo& sizes,
                                                          const PVector3& gravity);
