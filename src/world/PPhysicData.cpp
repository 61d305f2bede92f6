#include "world/PPhysicData.h"

#include "engine/PConfig.h"

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_owner(owner) {}

void CPPhysicData::SetBox(float a, float b, float c, float mass) {
  m_inertiaSizes = {a, b, c};
  // A divisor of 0 (the setting's value until "config.cfg" sets it) leaves
  // the mass as it is rather than making it infinite.
  const int32_t divisor = g_Settings.weight_div;
  m_mass = divisor != 0 ? mass / float(divisor) : mass;
}

void CPPhysicData::AddBox(const PVector3& position, const PQuaternion& rotation, float width,
                          float height, float depth, float) {
  CPGeometryRecord record;
  record.kind = GEOMETRY_BOX;
  record.position = position;
  record.rotation = rotation;
  record.boxSize = {width, height, depth};
  m_geometries.push_back(record);
}

void CPPhysicData::AddCylinder(const PVector3& position, const PQuaternion& rotation,
                               float diameter, float height, float) {
  CPGeometryRecord record;
  record.kind = GEOMETRY_CYLINDER;
  record.position = position;
  record.rotation = rotation;
  record.cylinderDiameter = diameter;
  record.cylinderHeight = height;
  m_geometries.push_back(record);
}

void CPPhysicData::CopyDescription(const CPPhysicData& source) {
  m_inertiaSizes = source.m_inertiaSizes;
  m_mass = source.m_mass;
  m_geometries = source.m_geometries;
  for (CPGeometryRecord& record : m_geometries) {
    record.geometry = -1;
  }
}
