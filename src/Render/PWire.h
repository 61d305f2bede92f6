// A cable hanging between poles: a polyline through key points whose long
// spans sag under their own weight. The level loader fills the key points and
// the colour, builds the wire and hands it by value to the renderer's wire
// list.
#pragma once

#include <cstdint>
#include <vector>

#include "Render/PVertex.h"
#include "platform/Math3D.h"

class CPWire {
 public:
  CPWire() = default;
  virtual ~CPWire() = default;
  CPWire(const CPWire&) = default;
  CPWire& operator=(const CPWire&) = default;

  // Rebuilds the vertices from the key points: the first key point, then every
  // span's own points. Fewer than two key points give no vertices.
  void Build();
  // Appends the points of the span from a to b (a itself is not appended): five
  // points sagging along z when the span is at least `segment` long, so the
  // middle hangs (length / segment) * sag lower; then b. Every point becomes a
  // vertex with the colour as diffuse.
  static void AddSpan(const PVector3& a, const PVector3& b, float segment, float sag,
                      std::vector<CPVertex>& vertices, uint32_t color);

  std::vector<PVector3>& GetKeyPoints() { return m_keyPoints; }
  const std::vector<PVector3>& GetKeyPoints() const { return m_keyPoints; }
  const std::vector<CPVertex>& GetVertices() const { return m_vertices; }
  uint32_t GetColor() const { return m_color; }
  void SetColor(uint32_t color) { m_color = color; }

 private:
  std::vector<PVector3> m_keyPoints;
  std::vector<CPVertex> m_vertices;
  // Opaque dark grey.
  uint32_t m_color = 0xFF4E4E4E;
};
