#include "engine/PolylineQueries.h"

#include <cmath>

namespace {

float DistanceSq2D(const PVector3& a, const PVector3& b) {
  float dx = a.x - b.x;
  float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// A walker's progress away from the start node: not yet near p, near p, left p
// behind. A walker that ran off the end of an open chain counts as gone.
enum class WalkState { Outside, Inside, Gone };

bool SegmentNear(const PVector3& p, float r, const CPPathNode& node) {
  return IsWithinSquare2D(p, r, node.start) || IsWithinSquare2D(p, r, node.end);
}

// One step of a walker at `node`: enters when the segment comes near p, and
// while inside offers the node as the nearest; leaves once the segment is far.
void StepWalker(const PVector3& p, float r, CPPathNode* node, WalkState& state, float& best,
                CPPathNode*& bestNode) {
  if (node == nullptr) {
    state = WalkState::Gone;
    return;
  }
  if (state == WalkState::Outside && SegmentNear(p, r, *node))
    state = WalkState::Inside;
  if (state != WalkState::Inside)
    return;
  if (!SegmentNear(p, r, *node)) {
    state = WalkState::Gone;
    return;
  }
  if (UpdateNearestDistance2D(p, node, best))
    bestNode = node;
}

}  // namespace

bool IsWithinSquare2D(const PVector3& p, float r, const PVector3& q) {
  return p.x - r <= q.x && q.x <= p.x + r && p.y - r <= q.y && q.y <= p.y + r;
}

bool UpdateNearestDistance2D(const PVector3& p, const CPPathNode* node, float& best) {
  float d = DistanceSq2D(p, node->centre);
  if (d < best) {
    best = d;
    return true;
  }
  return false;
}

CPPathNode* CPPath::AppendNode(const PVector3& start, const PVector3& end, float angle) {
  CPPathNode* last = m_nodes.empty() ? nullptr : &m_nodes.back();
  CPPathNode& node = m_nodes.emplace_back();
  node.start = start;
  node.end = end;
  node.centre = (start + end) * 0.5f;
  node.angle = angle;
  node.previous = last;
  if (last != nullptr)
    last->next = &node;
  return &node;
}

void CPPath::AppendPoint(const PVector3& point) {
  if (m_lastPoint) {
    const PVector3 d = point - *m_lastPoint;
    AppendNode(*m_lastPoint, point, std::atan2(d.y, d.x));
  }
  m_lastPoint = point;
}

void CPPath::Close() {
  if (m_nodes.empty())
    return;
  m_nodes.back().next = &m_nodes.front();
  m_nodes.front().previous = &m_nodes.back();
}

std::optional<float> CPPath::FindNearestLineNode(const PVector3& p, float& radius,
                                                 std::int32_t advanceCount, CPPathNode** node) {
  if (node == nullptr || *node == nullptr)
    return std::nullopt;
  CPPathNode* start = *node;
  m_currentNode = start;
  const float r = radius;
  // Squared distances are held against radius x 100, not radius squared.
  float best = r * 100.0f;
  CPPathNode* bestNode = start;

  WalkState forward = IsWithinSquare2D(p, r, start->start) ? WalkState::Inside : WalkState::Outside;
  WalkState backward = IsWithinSquare2D(p, r, start->end) ? WalkState::Inside : WalkState::Outside;
  if (forward == WalkState::Inside || backward == WalkState::Inside) {
    float d = DistanceSq2D(p, start->centre);
    if (d < best)
      best = d;
  }

  CPPathNode* f = start->next;
  CPPathNode* b = start->previous;
  while (!(forward == WalkState::Gone && backward == WalkState::Gone) && f != b) {
    StepWalker(p, r, f, forward, best, bestNode);
    StepWalker(p, r, b, backward, best, bestNode);
    if (f != nullptr)
      f = f->next;
    if (b != nullptr)
      b = b->previous;
  }

  // The nearest node itself is remembered, not the one the advance reaches.
  m_currentNode = bestNode;
  *node = bestNode;

  const CPPathNode* result = bestNode;
  for (std::int32_t i = 0; i < advanceCount; ++i) {
    result = result->next;
    if (result == nullptr)
      return std::nullopt;
  }

  const PVector3& a = result->start;
  const PVector3& e = result->end;
  const float length = std::sqrt((e.x - a.x) * (e.x - a.x) + (e.y - a.y) * (e.y - a.y));
  // A segment of no length has no side: the distance to its point, unsigned.
  radius = length > 0.0f
               ? ((e.y - a.y) * p.x + (a.x - e.x) * p.y - (e.y * a.x - e.x * a.y)) / length
               : std::sqrt(DistanceSq2D(p, a));
  return result->angle;
}
