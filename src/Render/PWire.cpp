/*
 * Builds a wire's vertex list from its key points, with each span from one key point to the next
 * appended by AddSpan.
 */
#include "Render/PWire.h"

namespace {

// Spans this long or longer sag; the sag scales with the length.
constexpr float kSegmentLength = 30.0f;
// Multiplies the sag; 1 makes the middle drop by one unit per segment length of span.
constexpr float kSagFactor = 1.0f;

// Only position and diffuse are set; every other field keeps CPVertex's zero default.
CPVertex WireVertex(const PVector3& position, uint32_t color) {
  CPVertex vertex;
  vertex.x = position.x;
  vertex.y = position.y;
  vertex.z = position.z;
  vertex.diffuse = color;
  return vertex;
}

}  // namespace

void CPWire::Build() {
  // Cleared first, so Build can be called again after the key points change.
  m_vertices.clear();
  if (m_keyPoints.size() < 2) {
    return;
  }
  // The first key point is added once here because AddSpan never appends its start point.
  m_vertices.push_back(WireVertex(m_keyPoints[0], m_color));
  for (size_t k = 0; k + 1 < m_keyPoints.size(); ++k) {
    AddSpan(m_keyPoints[k], m_keyPoints[k + 1], kSegmentLength, kSagFactor, m_vertices, m_color);
  }
}

void CPWire::AddSpan(const PVector3& a, const PVector3& b, float segment, float sag,
                     std::vector<CPVertex>& vertices, uint32_t color) {
  PVector3 direction = b - a;
  const float length = Vec3Length(direction);
  direction = Vec3Normalize(direction);
  // Shorter spans, including zero-length ones, add only their end point.
  if (length >= segment) {
    // Example: a 60-long span with segment 30 and sag 1 gives middle 2; points at 10, 20, 30, 40
    // and 50 along it are lowered in z by 1, 1.8, 2, 1.8 and 1.
    const float middle = length / segment * sag;
    const float drop[5] = {0.5f, 0.9f, 1.0f, 0.9f, 0.5f};
    for (int j = 1; j <= 5; ++j) {
      PVector3 point = a + direction * (length * float(j) / 6.0f);
      point.z -= drop[j - 1] * middle;
      vertices.push_back(WireVertex(point, color));
    }
  }
  vertices.push_back(WireVertex(b, color));
}
