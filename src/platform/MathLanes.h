// Four floats in one SSE register, for the hot loops that work on a point's
// x, y and z at once (boxes, ray slabs, particle vertices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/Math3D.h"

using PLanes = float __attribute__((vector_size(16)));
// What comparing lanes gives: all bits set where true, none where false.
using PLaneMask = int32_t __attribute__((vector_size(16)));

// Whether every lane of a comparison is true.
inline bool AllLanes(const PLaneMask& mask) {
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof(halves));
  return (halves[0] & halves[1]) == ~uint64_t(0);
}

// Whether no lane of a comparison is true.
inline bool NoLanes(const PLaneMask& mask) {
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof(halves));
  return (halves[0] | halves[1]) == 0;
}

// std::min(a, b) and std::max(a, b) in every lane, so that NaNs and signed
// zeros keep what std::min and std::max keep. Each is the one instruction
// minps or maxps (the first operand where the comparison holds, else the
// second).
inline PLanes LaneMin(const PLanes& a, const PLanes& b) {
  return b < a ? b : a;
}
inline PLanes LaneMax(const PLanes& a, const PLanes& b) {
  return a < b ? b : a;
}

// Grows the box (low, high) over the point p, lane by lane.
[[gnu::always_inline]] inline void GrowLanes(PLanes& low, PLanes& high, const PLanes& p) {
  low = LaneMin(low, p);
  high = LaneMax(high, p);
}

// a's lane where `take` is set, else b's.
inline PLanes SelectLanes(const PLaneMask& take, const PLanes& a, const PLanes& b) {
  return reinterpret_cast<PLanes>((take & reinterpret_cast<PLaneMask>(a)) |
                                  (~take & reinterpret_cast<PLaneMask>(b)));
}

// x, y and z with a zero fourth lane.
inline PLanes LanesOf(const PVector3& v) {
  return PLanes{v.x, v.y, v.z, 0};
}

inline PVector3 PointOf(const PLanes& lanes) {
  return {lanes[0], lanes[1], lanes[2]};
}

// A transformed point's lanes divided by its w, as a projective transform
// ends: x / w, y / w, z / w (and w / w in the fourth lane).
inline PLanes DividedByW(const PLanes& p) {
  return p / __builtin_shufflevector(p, p, 3, 3, 3, 3);
}

// A matrix row's four floats.
inline PLanes RowOf(const PMatrix& matrix, int row) {
  PLanes lanes;
  std::memcpy(&lanes, matrix.m[row], sizeof(lanes));
  return lanes;
}

// The four floats `kOffset` bytes into `object`, in one load: a row of three
// and the float after it, which the caller leaves unread. The object holds
// all sixteen bytes, so the load never reaches past it.
template <size_t kOffset, typename T>
inline PLanes LanesAt(const T& object) {
  static_assert(std::is_trivially_copyable_v<T> && kOffset + sizeof(PLanes) <= sizeof(T));
  PLanes lanes;
  std::memcpy(&lanes, reinterpret_cast<const char*>(&object) + kOffset, sizeof(lanes));
  return lanes;
}

// The first kBytes of the lanes stored `kOffset` bytes into `object`: a row
// of three (12), or all four (16) where the caller writes the float after the
// row again afterwards. The object holds every byte written.
template <size_t kOffset, size_t kBytes, typename T>
inline void StoreLanesAt(T& object, const PLanes& lanes) {
  static_assert(std::is_trivially_copyable_v<T> && kBytes <= sizeof(PLanes) &&
                kOffset + kBytes <= sizeof(T));
  std::memcpy(reinterpret_cast<char*>(&object) + kOffset, &lanes, kBytes);
}

// Whether every element equals the identity's, as PMatrix's == has it (a
// negative zero equals zero, a NaN nothing): a row of four at a time.
inline bool IsIdentity(const PMatrix& matrix) {
  return AllLanes(
      (RowOf(matrix, 0) == PLanes{1, 0, 0, 0}) & (RowOf(matrix, 1) == PLanes{0, 1, 0, 0}) &
      (RowOf(matrix, 2) == PLanes{0, 0, 1, 0}) & (RowOf(matrix, 3) == PLanes{0, 0, 0, 1}));
}

// a * b written into `out` (which may be a or b): each row of the product is
// a's row weighting b's rows, every element summing its four products in the
// written order. Inline for the transform update, which makes one a node.
inline void MultiplyInto(PMatrix& out, const PMatrix& a, const PMatrix& b) {
  const PLanes b0 = RowOf(b, 0), b1 = RowOf(b, 1), b2 = RowOf(b, 2), b3 = RowOf(b, 3);
  for (int i = 0; i < 4; ++i) {
    const PLanes row = a.m[i][0] * b0 + a.m[i][1] * b1 + a.m[i][2] * b2 + a.m[i][3] * b3;
    std::memcpy(out.m[i], &row, sizeof(row));
  }
}
