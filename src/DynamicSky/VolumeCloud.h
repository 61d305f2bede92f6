// All clouds of the sky as one vertex object: the cloud descriptions add this
// frame's shaded quads with their depth in the sky view, and Draw puts them in
// one vertex and index array, farthest first (of equal depths the one added
// last first), and draws them in one call with "data\textures\cloud.tga" and
// "data\effects\volume_cloud.fx". At most kMaxQuads quads are drawn, the
// nearest ones. The sky empties the quads at the start of its cloud step.
// Main thread only.
#pragma once

#include <array>
#include <vector>

#include "DynamicSky/VertexObject.h"

class VolumeCloud : public VertexObject {
 public:
  static constexpr size_t kMaxQuads = kVertexCapacity / 4;

  // Loads the cloud texture and effect (on g_Device).
  VolumeCloud();
  ~VolumeCloud() override = default;

  // A quad of this frame at its depth in the sky view.
  void AddQuad(float depth, const std::array<CPVertex, 4>& quad);
  void Clear() { m_quads.clear(); }
  size_t GetQuadCount() const { return m_quads.size(); }
  // Sorts this frame's quads far to near into the arrays and draws them.
  void Draw(float step);
  // Puts the quads, sorted, into the vertex and index arrays (Draw's first
  // half; the benchmark and the tests call it on its own).
  void Fill();
  const std::vector<CPVertex>& GetSortedVertices() const { return m_drawn; }

 private:
  struct Quad {
    float depth;
    std::array<CPVertex, 4> vertices;
  };
  std::vector<Quad> m_quads;
  std::vector<uint32_t> m_order;
  // Set by Fill when the count of quads changed; cleared by an upload.
  bool m_indicesChanged = true;
};
