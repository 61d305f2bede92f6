#include "DynamicSky/VolumeCloud.h"

#include <algorithm>

VolumeCloud::VolumeCloud() {
  LoadTexture("data\\textures\\cloud.tga");
  LoadEffect("data\\effects\\volume_cloud.fx");
}

void VolumeCloud::AddQuad(float depth, const std::array<CPVertex, 4>& quad) {
  m_quads.push_back({depth, quad});
}

void VolumeCloud::Fill() {
  m_order.resize(m_quads.size());
  for (uint32_t i = 0; i < m_order.size(); ++i) {
    m_order[i] = i;
  }
  // Nearest first, and of equal depths the earlier first; drawn backwards.
  std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
    const float da = m_quads[a].depth;
    const float db = m_quads[b].depth;
    return da < db || (da == db && a < b);
  });
  const size_t count = std::min(m_order.size(), kMaxQuads);
  // Written straight into the drawn vertices: no copy between arrays before
  // the upload.
  m_drawn.resize(count * 4);
  for (size_t q = 0; q < count; ++q) {
    const Quad& quad = m_quads[m_order[count - 1 - q]];
    std::copy(quad.vertices.begin(), quad.vertices.end(), m_drawn.begin() + ptrdiff_t(q * 4));
  }
  // A quad's indices depend only on its place, so they change only with
  // the count.
  const size_t had = m_indices.size() / 6;
  m_indicesChanged = m_indicesChanged || had != count;
  m_indices.resize(count * 6);
  for (size_t q = had; q < count; ++q) {
    const uint16_t d = uint16_t(q * 4);
    const uint16_t indices[6] = {d, uint16_t(d + 2), uint16_t(d + 1),
                                 d, uint16_t(d + 3), uint16_t(d + 2)};
    std::copy(std::begin(indices), std::end(indices), m_indices.begin() + ptrdiff_t(q * 6));
  }
}

void VolumeCloud::Draw(float step) {
  Fill();
  // A failed upload is tried again with the next frame's.
  if (!GfxFailed(Upload(m_indicesChanged))) {
    m_indicesChanged = false;
  }
  VertexObject::Draw(step);
}
