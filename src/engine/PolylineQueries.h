// Nearest-segment and signed-distance queries along a level path: a chain of
// straight segments, read in the ground plane (x and y only).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/Math3D.h"

// One segment of a path. The path owns its nodes; next and previous are null at
// the ends of an open chain and wrap round on a closed one.
struct CPPathNode {
  PVector3 start;
  PVector3 end;
  PVector3 centre;
  float angle = 0;  // heading of the segment, radians
  CPPathNode* next = nullptr;
  CPPathNode* previous = nullptr;
};

// A path object: its chain and the node the last query found.
class CPPath {
 public:
  CPPath() = default;
  CPPath(const CPPath&) = delete;
  CPPath& operator=(const CPPath&) = delete;

  // Adds a segment after the last one (centre halfway); the chain stays open
  // until Close links the last node back to the first.
  CPPathNode* AppendNode(const PVector3& start, const PVector3& end, float angle);
  // Joins a path given point by point (a level's path records): from the
  // second point on, a segment from the point before, heading along it.
  void AppendPoint(const PVector3& point);
  void Close();
  bool IsEmpty() const { return m_nodes.empty(); }
  CPPathNode* GetFirstNode() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }

  // Finds, walking out from *node in both directions for as long as the segments
  // stay within `radius` of p (a square test), the node whose centre is nearest to
  // p; only centres whose squared distance is below radius x 100 count. The node
  // found goes into *node and the current node. The answer is the heading of the
  // node `advanceCount` links past it, and `radius` receives p's signed distance
  // from that node's line, positive to the right of start -> end (z up); for
  // a segment of no length, the plain distance to its point.
  // No answer, and radius untouched, when there is no start node or the advance
  // runs past the end of an open chain.
  std::optional<float> FindNearestLineNode(const PVector3& p, float& radius,
                                           std::int32_t advanceCount, CPPathNode** node);

  CPPathNode* GetCurrentNode() const { return m_currentNode; }
  void SetCurrentNode(CPPathNode* node) { m_currentNode = node; }

 private:
  std::deque<CPPathNode> m_nodes;  // a deque keeps the links valid as nodes are added
  CPPathNode* m_currentNode = nullptr;
  // The point AppendPoint was given last.
  std::optional<PVector3> m_lastPoint;
};

// True when q lies in the square of half-size r around p (bounds included).
bool IsWithinSquare2D(const PVector3& p, float r, const PVector3& q);
// When node's centre is nearer to p than `best` (squared), stores that and answers true.
bool UpdateNearestDistance2D(const PVector3& p, const CPPathNode* node, float& best);
