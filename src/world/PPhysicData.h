// The physical side of one game object: the collision shapes and mass read
// from its mesh description. The object loader fills the shapes (SetBox,
// AddBox, AddCylinder); the game object owns its physics data and deletes it.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/PObject.h"
#include "platform/Math3D.h"

class CPGameObject;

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

class CPPhysicData : public CPObject {
 public:
  // No shapes, mass 0. `owner` is not counted.
  explicit CPPhysicData(CPGameObject* owner);
  CPPhysicData(const CPPhysicData&) = delete;
  CPPhysicData& operator=(const CPPhysicData&) = delete;

  uint32_t GetSize() const override { return 4200; }
  const char* GetClassName() const override { return "CPPhysicData"; }

  // The inertia box (A, B, C) and the mass divided by the "weight_div"
  // setting (not divided while it is 0).
  void SetBox(float a, float b, float c, float mass);
  // Append a shape; the mass given here is not used for the body.
  void AddBox(const PVector3& position, const PQuaternion& rotation, float width, float height,
              float depth, float mass);
  void AddCylinder(const PVector3& position, const PQuaternion& rotation, float diameter,
                   float height, float mass);
  // The inertia box, mass and shapes of another description (no body).
  void CopyDescription(const CPPhysicData& source);

  CPGameObject* GetOwner() const { return m_owner; }
  std::vector<CPGeometryRecord>& GetGeometries() { return m_geometries; }
  const std::vector<CPGeometryRecord>& GetGeometries() const { return m_geometries; }
  PVector3 GetInertiaSizes() const { return m_inertiaSizes; }
  float GetMass() const { return m_mass; }

 private:
  CPGameObject* m_owner;
  std::vector<CPGeometryRecord> m_geometries;
  PVector3 m_inertiaSizes;
  float m_mass = 0;
};
