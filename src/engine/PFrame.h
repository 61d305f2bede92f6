// A movable orthogonal frame: origin plus side, up and forward axes. Local
// coordinates are x along side, y along forward, z along up. The computer-driven
// vehicles rebuild the frame from their heading and bring target points into it
// to read how far ahead and to which side (positive local x: to the right, seen
// from above with z up) they lie.
#pragma once

#include "platform/Math3D.h"

class CPFrame {
 public:
  CPFrame();
  virtual ~CPFrame() = default;

  virtual const PVector3& GetSide() const;
  virtual const PVector3& SetSide(float x, float y, float z);
  virtual const PVector3& GetUp() const;
  virtual const PVector3& SetUp(float x, float y, float z);
  virtual const PVector3& GetForward() const;
  virtual const PVector3& SetForward(float x, float y, float z);
  virtual const PVector3& GetOrigin() const;
  virtual const PVector3& SetOrigin(float x, float y, float z);
  virtual bool IsRightHanded() const;
  // Forward (0, 1, 0), up (0, 0, 1), side Perpendicular(forward) = (-1, 0, 0),
  // origin 0. That side is the reverse of what a rebuild gives (forward x up):
  // a reset frame reads a point to the right as negative x until it is rebuilt.
  virtual void Reset();

  virtual PVector3 DirectionToLocal(const PVector3& v) const;
  virtual PVector3 PointToLocal(const PVector3& p) const;
  virtual PVector3 PointToWorld(const PVector3& l) const;
  virtual PVector3 DirectionToWorld(const PVector3& l) const;

  // side = forward x up, normalised; a zero product stays zero.
  virtual void RebuildSide();
  // forward = f, side rebuilt, up = side x forward. Nothing else is normalised, so
  // a forward that is not of unit length gives an up that is not either.
  virtual void SetForwardAndRebuild(const PVector3& f);
  virtual void SetUpAndForward(const PVector3& f, const PVector3& u);
  virtual void SetForwardNormalised(const PVector3& f);

  // v turned a quarter turn (counter-clockwise seen from above) about the z axis.
  virtual PVector3 Perpendicular(const PVector3& v) const;
  // v turned a quarter turn about the frame's up axis.
  virtual PVector3 RotateQuarter(const PVector3& v) const;

 private:
  PVector3 m_side;
  PVector3 m_up;
  PVector3 m_forward;
  PVector3 m_origin;
};

// The process-wide frame, there from start-up: the computer-driven cars read
// their targets into it as they steer. Main thread only.
CPFrame& GetFrame();
