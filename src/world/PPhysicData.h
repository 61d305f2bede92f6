// The physical side of one game object: the collision shapes and mass read
// from its mesh description, and the one body that stands for the object in
// the physics kit while it is attached to the physics world.
//
// The object loader fills the shapes (SetBox, AddBox, AddCylinder); the level,
// shots and vehicles attach and detach it. The game object owns its physics
// data and deletes it; deleting it takes its body out of the world. The body
// references are cleared by the world when it frees the body or shuts down,
// so they never name a body that is gone. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/PObject.h"
#include "platform/Math3D.h"
#include "platform/physics/PhysicsKit.h"

class CPGameObject;

// Where an object's body stands in the world: for an object placed under a
// parent (a node of a model), the place and turn its world transform gives
// it, not those relative to the parent; otherwise its own position and
// orientation. Callers normalise the orientation.
void BodyPose(const CPGameObject& object, PVector3* position, PQuaternion* orientation);

enum CPGeometryKind : int32_t {
  GEOMETRY_BOX = 0,
  GEOMETRY_CYLINDER = 1,
};

// One collision shape, in the owner's space.
struct CPGeometryRecord {
  CPGeometryKind kind = GEOMETRY_BOX;
  // The kit's geometry once the body is built; -1 before.
  int32_t geometry = -1;
  PVector3 position;
  PQuaternion rotation;
  // Box: width, height, depth.
  PVector3 boxSize;
  // Cylinder.
  float cylinderHeight = 0;
  float cylinderDiameter = 0;
};

// Room for the terrain query's triangle list; at most kMaxTerrainCandidates - 1
// are used.
constexpr int32_t kMaxTerrainCandidates = 1000;

class CPPhysicData : public CPObject, public IPhysicsController {
 public:
  // No shapes, no body, flags false, mass 0. `owner` is not counted.
  explicit CPPhysicData(CPGameObject* owner);
  // Detaches first when a body exists.
  ~CPPhysicData() override;
  CPPhysicData(const CPPhysicData&) = delete;
  CPPhysicData& operator=(const CPPhysicData&) = delete;

  uint32_t GetSize() const override { return 4200; }
  const char* GetClassName() const override { return "CPPhysicData"; }

  // The inertia box (A, B, C) and the mass divided by the "weight_div"
  // setting (not divided while it is 0). A mass below 0 makes an animated
  // body.
  void SetBox(float a, float b, float c, float mass);
  // Append a shape; the mass given here is not used for the body.
  void AddBox(const PVector3& position, const PQuaternion& rotation, float width, float height,
              float depth, float mass);
  void AddCylinder(const PVector3& position, const PQuaternion& rotation, float diameter,
                   float height, float mass);
  // The inertia box, mass and shapes of another description (no body; the
  // copies' kit geometries are not built yet).
  void CopyDescription(const CPPhysicData& source);

  // When no body exists and the physics world runs: builds the body (active,
  // with the material) and gives it its mass. Nothing otherwise.
  void Attach(int32_t material);
  // When a body exists the world parks it and frees it later; returns 0.
  int32_t Detach();
  // Mass set-up of the rigid body: damping, inertia (for a mass above 0),
  // mass, the owner's pose, bounds. Nothing without a rigid body.
  void CreateBody();
  // To the animated body, else to the rigid body, else nothing.
  void SetPosition(const PVector3& position);
  void SetRotation(const PQuaternion& rotation);
  // On the rigid body only, at a world point.
  void ApplyImpulse(const PVector3& point, const PVector3& impulse);

  // The pose drive: while set (and the body was built with it), the body's
  // velocity and angular momentum are set to these at every step.
  void SetPoseDrive(const PVector3& velocity, const PVector3& angularMomentum);
  void ClearPoseDrive() { m_poseDrive = false; }
  bool HasPoseDrive() const { return m_poseDrive; }
  void OnControl(IPhysicsControllerContext& context, float step) override;

  CPGameObject* GetOwner() const { return m_owner; }
  std::vector<CPGeometryRecord>& GetGeometries() { return m_geometries; }
  const std::vector<CPGeometryRecord>& GetGeometries() const { return m_geometries; }
  // Registered for pose copying.
  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  PBodyHandle GetRigidBody() const { return m_rigidBody; }
  PBodyHandle GetAnimatedBody() const { return m_animatedBody; }
  void SetRigidBody(PBodyHandle body) { m_rigidBody = body; }
  void SetAnimatedBody(PBodyHandle body) { m_animatedBody = body; }
  bool HasBody() const { return m_rigidBody || m_animatedBody; }
  // The world freed the body or shut down.
  void ForgetBodies() { m_rigidBody = m_animatedBody = 0; }
  PVector3 GetInertiaSizes() const { return m_inertiaSizes; }
  float GetMass() const { return m_mass; }
  bool IsParticle() const { return m_particle; }
  void SetParticle(bool particle) { m_particle = particle; }

  // The terrain triangles found under the body by the last terrain query.
  std::array<int32_t, kMaxTerrainCandidates>& GetTerrainCandidates() { return m_candidates; }
  const std::array<int32_t, kMaxTerrainCandidates>& GetTerrainCandidates() const {
    return m_candidates;
  }
  int32_t GetTerrainCandidateCount() const { return m_candidateCount; }
  void SetTerrainCandidateCount(int32_t count) { m_candidateCount = count; }

 private:
  IPhysicsSimulator* Simulator() const;

  CPGameObject* m_owner;
  std::vector<CPGeometryRecord> m_geometries;
  bool m_active = false;
  PBodyHandle m_animatedBody = 0;
  std::array<int32_t, kMaxTerrainCandidates> m_candidates{};
  int32_t m_candidateCount = 0;
  PBodyHandle m_rigidBody = 0;
  PVector3 m_inertiaSizes;
  float m_mass = 0;
  bool m_particle = false;
  bool m_poseDrive = false;
  PVector3 m_driveVelocity;
  PVector3 m_driveMomentum;
};
