/*
 * Keeps four vectors and converts between world and local coordinates: projecting onto the axes
 * takes a vector to local, and summing scaled axes takes it back. The two are inverses only while
 * the axes stay orthonormal. The rebuild methods derive side and up from a forward vector, and
 * GetFrame hands out one shared instance.
 */
#include "engine/PFrame.h"

CPFrame::CPFrame() {
  Reset();
}

const PVector3& CPFrame::GetSide() const {
  return m_side;
}

const PVector3& CPFrame::SetSide(float x, float y, float z) {
  return m_side = {x, y, z};
}

const PVector3& CPFrame::GetUp() const {
  return m_up;
}

const PVector3& CPFrame::SetUp(float x, float y, float z) {
  return m_up = {x, y, z};
}

const PVector3& CPFrame::GetForward() const {
  return m_forward;
}

const PVector3& CPFrame::SetForward(float x, float y, float z) {
  return m_forward = {x, y, z};
}

const PVector3& CPFrame::GetOrigin() const {
  return m_origin;
}

const PVector3& CPFrame::SetOrigin(float x, float y, float z) {
  return m_origin = {x, y, z};
}

bool CPFrame::IsRightHanded() const {
  return true;
}

void CPFrame::Reset() {
  m_forward = {0, 1, 0};
  m_up = {0, 0, 1};
  m_side = Perpendicular(m_forward);
  m_origin = {0, 0, 0};
}

PVector3 CPFrame::DirectionToLocal(const PVector3& v) const {
  return {Vec3Dot(m_side, v), Vec3Dot(m_forward, v), Vec3Dot(m_up, v)};
}

PVector3 CPFrame::PointToLocal(const PVector3& p) const {
  return DirectionToLocal(p - m_origin);
}

PVector3 CPFrame::PointToWorld(const PVector3& l) const {
  return DirectionToWorld(l) + m_origin;
}

PVector3 CPFrame::DirectionToWorld(const PVector3& l) const {
  return m_side * l.x + m_forward * l.y + m_up * l.z;
}

void CPFrame::RebuildSide() {
  m_side = Vec3Normalize(Vec3Cross(m_forward, m_up));
}

void CPFrame::SetForwardAndRebuild(const PVector3& f) {
  m_forward = f;
  RebuildSide();
  // Side is already unit and at right angles to forward, so this up is at right angles to both.
  // The old up only chose side's direction.
  m_up = Vec3Cross(m_side, m_forward);
}

void CPFrame::SetUpAndForward(const PVector3& f, const PVector3& u) {
  m_up = u;
  SetForwardNormalised(f);
}

void CPFrame::SetForwardNormalised(const PVector3& f) {
  SetForwardAndRebuild(Vec3Normalize(f));
}

PVector3 CPFrame::Perpendicular(const PVector3& v) const {
  // Only x and y are swapped and one is negated, while z is kept: (1, 2, 3) becomes (-2, 1, 3).
  return {-v.y, v.x, v.z};
}

PVector3 CPFrame::RotateQuarter(const PVector3& v) const {
  // The vector is taken to local, turned about local z (the up axis), then taken back to world.
  return DirectionToWorld(Perpendicular(DirectionToLocal(v)));
}

CPFrame& GetFrame() {
  static CPFrame frame;
  return frame;
}
