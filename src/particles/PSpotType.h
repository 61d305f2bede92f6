// A spot type: one line of the spot table. Spots are flat quads that lie
// where they were put (scorch marks, splashes on the ground): each quad is
// built once in world space when the spot is added, from its position, three
// rotation angles and its size, and is only recoloured and re-mapped each
// frame. A spot fades at the end of its life and is removed when the main
// camera's target moves more than 30 units away from it in x or y.
// Main thread only.
#pragma once

#include <array>
#include <deque>

#include "particles/PParticleType.h"

class CPSpotType : public CPParticleType {
 public:
  static constexpr float kKeepDistance = 30.0f;

  uint32_t GetSize() const override { return sizeof(*this); }

  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool once) override;
  // Removes spots that are too far from the camera's target or past their
  // lifetime, ages the others.
  void Update() override;
  void Clear() override;

  const std::deque<std::array<CPVertex, 4>>& GetQuads() const { return m_quads; }

 private:
  // Builds the spot's quad; the particle's velocity holds the rotation
  // angles (radians).
  void Stored(CPParticle& particle) override;

  // One quad per spot, in the order of the particle list.
  std::deque<std::array<CPVertex, 4>> m_quads;
};
