// What a render block batches: anything that can say how many vertices and
// indices it writes this frame, write them into the frame's buffers and name
// the material to batch under. Render objects, sprites, animated objects and
// the particle types implement it.
#pragma once

#include <cstdint>

#include "Render/PVertex.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"

class CPMaterial;

class CPRenderable : public CPObject {
 public:
  CPRenderable* AsRenderable() override { return this; }
  // True when the object is drawn from a shared static mesh instead of being
  // copied into the frame's buffers.
  virtual bool IsStatic() const = 0;
  virtual void SetStatic(bool isStatic) = 0;
  // How many vertices and 16-bit indices Fill writes this frame.
  virtual int GetVertexCount() = 0;
  virtual int GetIndexCount() = 0;
  // Writes exactly GetVertexCount vertices and GetIndexCount indices, each
  // index plus base. `once` is set only for a one-time write of static
  // geometry.
  virtual void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) = 0;
  // Copies the raw index list and reports its first and last index.
  virtual void FillIndices(uint16_t* indices, int ignored, uint16_t* first, uint16_t* last) = 0;
  // The material to batch under; may be empty for an object not yet given one.
  virtual const CPSmartPtr<CPMaterial>& GetMaterial() const = 0;
};
