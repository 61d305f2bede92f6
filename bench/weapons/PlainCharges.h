// The fair reference of plasma charges gathering on a car: a charge casts no
// ray, so bare ray casts measure work it does not do. Each frame a charge
// places itself on the car (its offset through the car's matrix), moves each
// piece towards its centre, sets each piece's atlas frame and colour, places
// each piece (its offset through the charge's matrix) with its point box's
// eight corners and bounds, and bounds itself and its pieces, as the game's
// charge does. Here on plain arrays, without the game's classes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Random.h"

class PlainCharges {
 public:
  // A row-vector matrix, as the game's: rows x, y, z, then the translation.
  using Matrix = std::array<float, 16>;

  // `count` charges of `pieces` pieces on a sphere of `radius`.
  PlainCharges(int count, int pieces, float radius) : m_radius(radius) {
    for (int i = 0; i < count; ++i) {
      Charge charge;
      charge.offset = {Random01() - 0.5f, -2, 1};
      charge.pieces.resize(size_t(pieces));
      for (Piece& piece : charge.pieces) {
        const float a = 6.2831853f * Random01(), z = 2 * Random01() - 1;
        const float r = std::sqrt(1 - z * z);
        piece.position = {r * std::cos(a) * radius, r * std::sin(a) * radius, z * radius};
      }
      m_charges.push_back(charge);
    }
  }

  // One frame of every charge on the car's matrix, `k` of the way from the
  // centre (1 at launch), showing the atlas frame; answers a bound to keep.
  float Frame(const Matrix& car, float k, const std::array<float, 4>& frame) {
    const uint32_t alpha = 255 - uint32_t(std::clamp(k, 0.0f, 1.0f) * 255);
    float extent = 0;
    for (Charge& charge : m_charges) {
      const Matrix world = Place(charge.offset, car);
      Bound(world, charge.corners, charge.min, charge.max);
      for (Piece& piece : charge.pieces) {
        auto& p = piece.position;
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float scale = length > 0 ? k * m_radius / length : 0;
        p = {p[0] * scale, p[1] * scale, p[2] * scale};
        piece.frame = frame;
        piece.colour = alpha << 24 | 0x00FFFFFF;
        piece.world = Place(p, world);
        Bound(piece.world, piece.corners, piece.min, piece.max);
        for (int a = 0; a < 3; ++a) {
          charge.min[a] = std::min(charge.min[a], piece.min[a]);
          charge.max[a] = std::max(charge.max[a], piece.max[a]);
        }
      }
      extent += charge.max[0] - charge.min[0];
    }
    return extent;
  }

 private:
  struct Piece {
    std::array<float, 3> position{};
    std::array<float, 4> frame{};
    uint32_t colour = 0;
    Matrix world{};
    float corners[8][3] = {};
    float min[3] = {}, max[3] = {};
  };
  struct Charge {
    std::array<float, 3> offset{};
    std::vector<Piece> pieces;
    float corners[8][3] = {};
    float min[3] = {}, max[3] = {};
  };

  static float Random01() { return float(Rand()) / float(kRandMax); }

  // The translation by `offset` followed by `parent`.
  static Matrix Place(const std::array<float, 3>& offset, const Matrix& parent) {
    Matrix m = parent;
    for (int c = 0; c < 3; ++c) {
      m[size_t(12 + c)] = offset[0] * parent[size_t(c)] + offset[1] * parent[size_t(4 + c)] +
                          offset[2] * parent[size_t(8 + c)] + parent[size_t(12 + c)];
    }
    return m;
  }

  // The corners of a point box (half extent 0.001) at the origin through
  // `world`, and their bounds.
  static void Bound(const Matrix& world, float (&corners)[8][3], float (&min)[3], float (&max)[3]) {
    constexpr float kHalf = 0.001f;
    for (int i = 0; i < 8; ++i) {
      const float x = i & 1 ? kHalf : -kHalf, y = i & 2 ? kHalf : -kHalf,
                  z = i & 4 ? kHalf : -kHalf;
      for (int c = 0; c < 3; ++c) {
        corners[i][c] = x * world[size_t(c)] + y * world[size_t(4 + c)] + z * world[size_t(8 + c)] +
                        world[size_t(12 + c)];
      }
    }
    for (int c = 0; c < 3; ++c) {
      min[c] = max[c] = corners[0][c];
      for (int i = 1; i < 8; ++i) {
        min[c] = std::min(min[c], corners[i][c]);
        max[c] = std::max(max[c], corners[i][c]);
      }
    }
  }

  float m_radius;
  std::vector<Charge> m_charges;
};
