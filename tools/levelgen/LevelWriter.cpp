#include "levelgen/LevelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "bytewriter/ByteWriter.h"
#include "levelgen/DdsWriter.h"
#include "statements/StatementReader.h"

namespace levelgen {
namespace {

using bytewriter::PutFloat;
using bytewriter::PutInt;
using bytewriter::PutString;

constexpr float kPi = 3.14159265f;
// How far the drawn road lies over the terrain, so that neither flickers
// through the other.
constexpr float kRoadLift = 0.05f;

// Distance of a point from the course's centre line (beyond its ends, from
// the nearer end).
float CourseDistance(float x, float y, const Course& course) {
  const float dx = x < course.startX ? course.startX - x : (x > course.endX ? x - course.endX : 0);
  return std::sqrt(dx * dx + y * y);
}

}  // namespace

std::vector<uint8_t> WriteLevelFile(const LevelFile& level) {
  std::vector<uint8_t> out;
  for (float value : level.header) {
    PutFloat(out, value);
  }
  PutInt(out, level.lightCount);
  if (level.lightCount >= 1) {
    // Four bytes, then a 4 x 3 matrix column after column: identity.
    PutInt(out, 0);
    const float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (float value : matrix) {
      PutFloat(out, value);
    }
    for (int32_t i = 1; i < level.lightCount; ++i) {
      out.insert(out.end(), 28, 0);
    }
  }
  PutInt(out, int32_t(level.objects.size()));
  for (const ObjectRecord& object : level.objects) {
    PutString(out, object.name);
    for (float value : object.position) {
      PutFloat(out, value);
    }
    for (float value : object.rotation) {
      PutFloat(out, value);
    }
    for (float value : object.scale) {
      PutFloat(out, value);
    }
  }
  PutInt(out, level.reserved);
  PutInt(out, int32_t(level.cableGroups.size()));
  for (const auto& group : level.cableGroups) {
    PutInt(out, int32_t(group.size()));
    for (const std::string& name : group) {
      PutString(out, name);
    }
  }
  return out;
}

float RoadHeight(float x, const Course& course) {
  float height = 0;
  for (const Bump& bump : course.bumps) {
    const float half = bump.length / 2;
    const float d = std::fabs(x - bump.centreX);
    if (half > 0 && d < half) {
      height += bump.height * 0.5f * (1 + std::cos(kPi * d / half));
    }
  }
  for (const Wall& wall : course.walls) {
    const float run = wall.topX - wall.footX;
    const float t = run != 0 ? std::clamp((x - wall.footX) / run, 0.0f, 1.0f) : 0.0f;
    height += wall.height * t * t * (3 - 2 * t);
  }
  return height;
}

float TerrainHeight(float x, float y, float hillHeight, const Course& course) {
  const float hills = 0.5f + 0.3f * std::sin(x * 0.07f) * std::cos(y * 0.06f) +
                      0.2f * std::sin((x - y) * 0.031f + 1.0f);
  const float d = CourseDistance(x, y, course);
  const float flat = course.width * 1.5f;
  const float t = std::clamp((d - flat) / 40.0f, 0.0f, 1.0f);
  const float mask = t * t * (3 - 2 * t);
  return RoadHeight(x, course) + hillHeight * hills * mask;
}

namespace {

// How far under the surface a collision box's top may lie where runs of
// cells share one box.
constexpr float kColumnTolerance = 0.3f;
// How far the boxes reach under the lowest ground they stand under.
constexpr float kColumnDepth = 1.0f;
// The road's boxes are kept in parts of about this length along x.
constexpr float kRoadPartLength = 50.0f;

// Collision boxes that stand under a surface, for one strip across y from
// `y0` to `y1`: cell k runs along x from xs[k] to xs[k + 1] and its surface
// lies between lows[k] and highs[k]. Runs of cells whose surface stays
// within the tolerance share a box from `bottom` up to the lowest of it (a
// cell that alone climbs more has a box of its own). No point over the
// surface lies inside a box, so a shot that starts above the ground never
// strikes at distance 0. Boxes are less `origin`.
void AppendColumns(const std::vector<float>& xs, const std::vector<float>& lows,
                   const std::vector<float>& highs, float y0, float y1, float bottom,
                   const float origin[2], std::vector<meshgen::BoxRecord>& boxes) {
  size_t start = 0;
  while (start < lows.size()) {
    float top = lows[start];
    float high = highs[start];
    size_t end = start + 1;
    while (end < lows.size() &&
           std::max(high, highs[end]) - std::min(top, lows[end]) <= kColumnTolerance) {
      top = std::min(top, lows[end]);
      high = std::max(high, highs[end]);
      ++end;
    }
    meshgen::BoxRecord box;
    box.centre[0] = (xs[start] + xs[end]) / 2 - origin[0];
    box.centre[1] = (y0 + y1) / 2 - origin[1];
    box.half[0] = (xs[end] - xs[start]) / 2;
    box.half[1] = (y1 - y0) / 2;
    box.centre[2] = (top + bottom) / 2;
    box.half[2] = std::max((top - bottom) / 2, 0.0f);
    boxes.push_back(box);
    start = end;
  }
}

// A node of boxes alone: one part of a ground's boxes, so that a ray tests
// only the parts whose box it passes.
meshgen::Node BoxPart(const std::string& name, std::vector<meshgen::BoxRecord> boxes) {
  meshgen::Node part;
  part.name = name;
  part.boxes = std::move(boxes);
  return part;
}

// The terrain's cells [i0, i1) x [j0, j1) as one node, its vertices less
// `origin` in x and y (texture coordinates from the level's x and y).
meshgen::Node MakeTerrainNode(const std::string& node, const TerrainGrid& grid, float hillHeight,
                              const Course& course, int i0, int i1, int j0, int j1,
                              const float origin[2]) {
  meshgen::Node root;
  root.name = node;
  const float cellX = grid.length / float(grid.cellsX);
  const float cellY = grid.width / float(grid.cellsY);
  const float x0 = -grid.length / 2, y0 = -grid.width / 2;
  float top = 0;
  for (int j = j0; j <= j1; ++j) {
    for (int i = i0; i <= i1; ++i) {
      CPVertex v{};
      v.x = x0 + float(i) * cellX;
      v.y = y0 + float(j) * cellY;
      v.z = TerrainHeight(v.x, v.y, hillHeight, course);
      top = std::max(top, v.z);
      // The normal from the height differences of the neighbours.
      const float ex = cellX * 0.5f, ey = cellY * 0.5f;
      const float dx = TerrainHeight(v.x + ex, v.y, hillHeight, course) -
                       TerrainHeight(v.x - ex, v.y, hillHeight, course);
      const float dy = TerrainHeight(v.x, v.y + ey, hillHeight, course) -
                       TerrainHeight(v.x, v.y - ey, hillHeight, course);
      float n[3] = {-dx / (2 * ex), -dy / (2 * ey), 1};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      v.nx = n[0] / length;
      v.ny = n[1] / length;
      v.nz = n[2] / length;
      const float shade = 0.75f + 0.25f * v.nz;
      const uint8_t g = uint8_t(150 * shade);
      v.diffuse = 0xFF000000u | uint32_t(uint8_t(90 * shade)) << 16 | uint32_t(g) << 8 |
                  uint32_t(uint8_t(60 * shade));
      v.tu0 = v.x * 0.25f / cellX;
      v.tv0 = v.y * 0.25f / cellY;
      v.x -= origin[0];
      v.y -= origin[1];
      root.vertices.push_back(v);
    }
  }
  // Clockwise seen from above (front faces are clockwise).
  const int columns = i1 - i0 + 1;
  const auto at = [&](int i, int j) { return uint16_t((j - j0) * columns + (i - i0)); };
  for (int j = j0; j < j1; ++j) {
    for (int i = i0; i < i1; ++i) {
      for (uint16_t index :
           {at(i, j), at(i + 1, j + 1), at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1)}) {
        root.indices.push_back(index);
      }
    }
  }
  // Columns under each row of cells; a cell's surface is nowhere lower than
  // its lowest corner.
  const auto height = [&](int i, int j) {
    return root.vertices[size_t((j - j0) * columns + (i - i0))].z;
  };
  float bottom = top;
  for (const CPVertex& v : root.vertices) {
    bottom = std::min(bottom, v.z);
  }
  bottom -= kColumnDepth;
  std::vector<float> xs;
  for (int i = i0; i <= i1; ++i) {
    xs.push_back(x0 + float(i) * cellX);
  }
  // One part per row of cells.
  for (int j = j0; j < j1; ++j) {
    std::vector<float> lows, highs;
    for (int i = i0; i < i1; ++i) {
      const auto corners = {height(i, j), height(i + 1, j), height(i, j + 1), height(i + 1, j + 1)};
      lows.push_back(std::min(corners));
      highs.push_back(std::max(corners));
    }
    std::vector<meshgen::BoxRecord> boxes;
    AppendColumns(xs, lows, highs, y0 + float(j) * cellY, y0 + float(j + 1) * cellY, bottom, origin,
                  boxes);
    root.children.push_back(BoxPart(node + "_row" + std::to_string(j - j0), std::move(boxes)));
  }
  return root;
}

}  // namespace

meshgen::MeshFile MakeTerrainMesh(const std::string& node, const TerrainGrid& grid,
                                  float hillHeight, const Course& course) {
  const float origin[2] = {0, 0};
  meshgen::MeshFile file;
  file.p3d = false;
  file.roots.push_back(
      MakeTerrainNode(node, grid, hillHeight, course, 0, grid.cellsX, 0, grid.cellsY, origin));
  return file;
}

std::vector<TerrainChunk> MakeTerrainChunks(const std::string& node,
                                            const LevelDescription& description) {
  const TerrainGrid& grid = description.terrain;
  const int across = description.chunksX, along = description.chunksY;
  std::vector<TerrainChunk> chunks;
  if (across <= 0 || along <= 0 || grid.cellsX % across != 0 || grid.cellsY % along != 0) {
    return chunks;
  }
  const int cellsX = grid.cellsX / across, cellsY = grid.cellsY / along;
  for (int b = 0; b < along; ++b) {
    for (int a = 0; a < across; ++a) {
      TerrainChunk chunk;
      chunk.name = TerrainChunkName(node, a, b);
      const int i0 = a * cellsX, j0 = b * cellsY;
      chunk.centre[0] =
          -grid.length / 2 + float(2 * i0 + cellsX) * grid.length / float(grid.cellsX) / 2;
      chunk.centre[1] =
          -grid.width / 2 + float(2 * j0 + cellsY) * grid.width / float(grid.cellsY) / 2;
      chunk.mesh.p3d = false;
      chunk.mesh.roots.push_back(MakeTerrainNode(chunk.name, grid, description.hillHeight,
                                                 description.course, i0, i0 + cellsX, j0,
                                                 j0 + cellsY, chunk.centre));
      chunks.push_back(std::move(chunk));
    }
  }
  return chunks;
}

std::string TerrainNodeName(const LevelDescription& description) {
  return std::filesystem::path(description.terrainFile).stem().string();
}

std::string TerrainChunkName(const std::string& node, int across, int along) {
  return node + "_" + char('a' + across) + char('a' + along);
}

std::string TerrainChunkModel(const std::string& name, const LevelDescription& description) {
  // Its boxes stand under its ground: shots strike the hills.
  return "// A piece of the terrain " + description.terrainFile + ", written by levelgen.\n" +
         "mesh = " + name + ".msh\n\n[" + name + "]\neffectfile = " + description.chunkEffect +
         "\ntexturefile1 = " + description.chunkTexture + "\n";
}

namespace {

// The road's points along x: its two ends and every terrain column between
// them. On the course the terrain is flat across, so each terrain triangle
// is straight between two columns, and so is each road quad: the road lies
// at the same offset over the terrain everywhere, not only at its points.
std::vector<float> RoadPoints(const Course& course, const TerrainGrid& grid) {
  std::vector<float> xs = {course.startX};
  if (grid.cellsX > 0 && grid.length > 0) {
    const float cell = grid.length / float(grid.cellsX);
    const float x0 = -grid.length / 2;
    for (int i = 0; i <= grid.cellsX; ++i) {
      const float x = x0 + float(i) * cell;
      if (x > course.startX + 1e-3f && x < course.endX - 1e-3f) {
        xs.push_back(x);
      }
    }
  }
  xs.push_back(course.endX);
  return xs;
}

// The cross-section of a road edge, outward from the road's edge: how far
// out, how high over the road, and the texture's u there. It starts under
// the asphalt's edge and climbs ever more steeply: a car's wheel rolls up
// the gentle part and its body meets the steep one, which leans it back
// towards the road; then the flat top, and the back face into the ground.
struct EdgePoint {
  float out;
  float up;
  float u;
};
constexpr EdgePoint kEdgeProfile[] = {
    {-0.1f, -0.05f, 0.0f},     {0.2f, 0.03f, 0.1f},  {0.4f, 0.1f, 0.2f},
    {0.6f, 0.25f, 0.3f},       {0.72f, 0.45f, 0.4f}, {0.8f, 0.7f, 0.5f},
    {0.82f, 1.0f, kKerbFaceU}, {1.1f, 1.0f, 0.8f},   {1.1f, -0.3f, 1.0f},
};
constexpr size_t kEdgePoints = std::size(kEdgeProfile);
// The wall's flat top, between these two points of the profile.
constexpr size_t kWallTopInner = 6;
constexpr size_t kWallTopOuter = 7;
static_assert(kEdgeProfile[kWallTopInner].up == kEdgeProfile[kWallTopOuter].up);
// One red and one white band of the kerb per this many metres along x.
constexpr float kKerbBandsLength = 4.0f;

// Appends the triangle (a, b, c) turned so that its front faces `normal`:
// the game's front faces turn clockwise on the screen, which in its
// left-handed world is a triangle whose (b - a) x (c - a) points to the
// viewer.
void AddFacing(meshgen::Node& node, uint16_t a, uint16_t b, uint16_t c, const float normal[3]) {
  const CPVertex &p = node.vertices[a], &q = node.vertices[b], &r = node.vertices[c];
  const float u[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
  const float v[3] = {r.x - p.x, r.y - p.y, r.z - p.z};
  const float turn = (u[1] * v[2] - u[2] * v[1]) * normal[0] +
                     (u[2] * v[0] - u[0] * v[2]) * normal[1] +
                     (u[0] * v[1] - u[1] * v[0]) * normal[2];
  node.indices.push_back(a);
  node.indices.push_back(turn >= 0 ? b : c);
  node.indices.push_back(turn >= 0 ? c : b);
}

CPVertex EdgeVertex(float x, float y, float z, const float normal[3], float u, float v) {
  CPVertex vertex{};
  vertex.x = x;
  vertex.y = y;
  vertex.z = z;
  vertex.nx = normal[0];
  vertex.ny = normal[1];
  vertex.nz = normal[2];
  // Faces turned from the sky are a little darker.
  const uint8_t shade = uint8_t(255 * (0.8f + 0.2f * normal[2]));
  vertex.diffuse = 0xFF000000u | uint32_t(shade) << 16 | uint32_t(shade) << 8 | shade;
  vertex.tu0 = u;
  vertex.tv0 = v;
  return vertex;
}

}  // namespace

meshgen::Node MakeRoadEdges(const std::string& node, const Course& course,
                            const TerrainGrid& grid) {
  meshgen::Node edges;
  edges.name = node;
  const std::vector<float> xs = RoadPoints(course, grid);
  const float half = 0.5f * course.width;
  for (const float side : {-1.0f, 1.0f}) {
    // Each step of the profile is a strip of quads along x with a normal of
    // its own, so the wall's edges stay sharp.
    for (size_t i = 0; i + 1 < kEdgePoints; ++i) {
      const EdgePoint &from = kEdgeProfile[i], &to = kEdgeProfile[i + 1];
      const float across = to.out - from.out, rise = to.up - from.up;
      const float length = std::sqrt(across * across + rise * rise);
      // Turned a quarter from the step: up and towards the road on the
      // kerb's face, up on the top, outward on the back.
      const float normal[3] = {0, side * -rise / length, across / length};
      const uint16_t first = uint16_t(edges.vertices.size());
      for (const float x : xs) {
        const float road = RoadHeight(x, course);
        const float v = (x - course.startX) / kKerbBandsLength;
        for (const EdgePoint* point : {&from, &to}) {
          edges.vertices.push_back(
              EdgeVertex(x, side * (half + point->out), road + point->up, normal, point->u, v));
        }
      }
      for (size_t k = 0; k + 1 < xs.size(); ++k) {
        const uint16_t a = uint16_t(first + 2 * k), b = uint16_t(a + 1), c = uint16_t(a + 2),
                       d = uint16_t(a + 3);
        AddFacing(edges, a, c, d, normal);
        AddFacing(edges, a, d, b, normal);
      }
    }
    // The ends: the cross-section, a fan from the foot of the back face
    // (every point of the profile is seen from there).
    for (const float x : {xs.front(), xs.back()}) {
      const float normal[3] = {x == xs.front() ? -1.0f : 1.0f, 0, 0};
      const float road = RoadHeight(x, course);
      const float v = (x - course.startX) / kKerbBandsLength;
      const uint16_t first = uint16_t(edges.vertices.size());
      for (const EdgePoint& point : kEdgeProfile) {
        edges.vertices.push_back(
            EdgeVertex(x, side * (half + point.out), road + point.up, normal, point.u, v));
      }
      const uint16_t foot = uint16_t(first + kEdgePoints - 1);
      for (size_t i = 0; i + 2 < kEdgePoints; ++i) {
        AddFacing(edges, foot, uint16_t(first + i), uint16_t(first + i + 1), normal);
      }
    }
  }
  return edges;
}

meshgen::MeshFile MakeDrivingGround(const std::string& node, const TerrainGrid& grid,
                                    float hillHeight, const Course& course) {
  meshgen::MeshFile file = MakeTerrainMesh(node, grid, hillHeight, course);
  meshgen::Node& root = file.roots[0];
  const meshgen::Node edges = MakeRoadEdges(node + "_edges", course, grid);
  const uint16_t base = uint16_t(root.vertices.size());
  root.vertices.insert(root.vertices.end(), edges.vertices.begin(), edges.vertices.end());
  for (const uint16_t index : edges.indices) {
    root.indices.push_back(uint16_t(base + index));
  }
  return file;
}

meshgen::MeshFile MakeRoadMesh(const std::string& node, const Course& course,
                               const TerrainGrid& grid) {
  meshgen::Node root;
  root.name = node;
  const std::vector<float> xs = RoadPoints(course, grid);
  float top = 0;
  for (size_t k = 0; k < xs.size(); ++k) {
    const float x = xs[k];
    const float z = RoadHeight(x, course);
    top = std::max(top, z);
    // The normal leans with the road's slope along x.
    const float slope = (RoadHeight(x + 0.5f, course) - RoadHeight(x - 0.5f, course));
    const float length = std::sqrt(slope * slope + 1);
    for (int side = 0; side < 2; ++side) {
      CPVertex v{};
      v.x = x;
      v.y = (side == 0 ? -0.5f : 0.5f) * course.width;
      v.z = z + kRoadLift;
      v.nx = -slope / length;
      v.nz = 1 / length;
      v.diffuse = 0xFF5A5652;
      v.tu0 = float(side);
      v.tv0 = (x - course.startX) / course.width;
      root.vertices.push_back(v);
    }
  }
  const int segments = int(xs.size()) - 1;
  for (int k = 0; k < segments; ++k) {
    const uint16_t a = uint16_t(2 * k), b = uint16_t(2 * k + 1), c = uint16_t(2 * k + 2),
                   d = uint16_t(2 * k + 3);
    // a, c run along the -y edge and b, d along the +y edge; the triangles
    // turn the same way as the terrain's.
    for (uint16_t index : {a, c, d, a, d, b}) {
      root.indices.push_back(index);
    }
  }
  // Columns under the road. Each quad is straight between its points; one
  // that climbs more than the tolerance is cut into pieces that do not, so
  // the road's boxes fit it on its slopes too.
  std::vector<float> cuts, lows, highs;
  float bottom = top;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const float za = RoadHeight(xs[k], course), zb = RoadHeight(xs[k + 1], course);
    const int pieces = std::max(1, int(std::ceil(std::fabs(zb - za) / kColumnTolerance)));
    for (int p = 0; p < pieces; ++p) {
      cuts.push_back(xs[k] + (xs[k + 1] - xs[k]) * float(p) / float(pieces));
      const float from = za + (zb - za) * float(p) / float(pieces);
      const float to = za + (zb - za) * float(p + 1) / float(pieces);
      lows.push_back(std::min(from, to) + kRoadLift);
      highs.push_back(std::max(from, to) + kRoadLift);
      bottom = std::min(bottom, lows.back());
    }
  }
  cuts.push_back(xs.back());
  const float origin[2] = {0, 0};
  std::vector<meshgen::BoxRecord> boxes;
  AppendColumns(cuts, lows, highs, -0.5f * course.width, 0.5f * course.width, bottom - kColumnDepth,
                origin, boxes);
  // The walls of the edges stand on columns under their tops, so that shots
  // strike them where they are drawn (the kerbs' faces before them have
  // none).
  const float wallUp = kEdgeProfile[kWallTopInner].up - kRoadLift;
  std::vector<float> wallLows, wallHighs;
  for (size_t k = 0; k < lows.size(); ++k) {
    wallLows.push_back(lows[k] + wallUp);
    wallHighs.push_back(highs[k] + wallUp);
  }
  const float half = 0.5f * course.width;
  const float wallIn = half + kEdgeProfile[kWallTopInner].out;
  const float wallOut = half + kEdgeProfile[kWallTopOuter].out;
  AppendColumns(cuts, wallLows, wallHighs, -wallOut, -wallIn, bottom - kColumnDepth, origin, boxes);
  AppendColumns(cuts, wallLows, wallHighs, wallIn, wallOut, bottom - kColumnDepth, origin, boxes);
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const meshgen::BoxRecord& a, const meshgen::BoxRecord& b) {
                     return a.centre[0] < b.centre[0];
                   });
  // Parts of about kRoadPartLength along x.
  std::vector<meshgen::BoxRecord> part;
  float partStart = course.startX;
  for (const meshgen::BoxRecord& box : boxes) {
    if (!part.empty() && box.centre[0] + box.half[0] > partStart + kRoadPartLength) {
      root.children.push_back(
          BoxPart(node + "_part" + std::to_string(root.children.size()), std::move(part)));
      part.clear();
      partStart = box.centre[0] - box.half[0];
    }
    part.push_back(box);
  }
  if (!part.empty()) {
    root.children.push_back(
        BoxPart(node + "_part" + std::to_string(root.children.size()), std::move(part)));
  }
  root.children.push_back(MakeRoadEdges(node + "_edges", course, grid));
  meshgen::MeshFile file;
  file.p3d = false;
  file.roots.push_back(root);
  return file;
}

namespace {

bool ReadFloats(std::istringstream& in, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!(in >> values[i])) {
      return false;
    }
  }
  return true;
}

// A z of "ground" sets `onGround`: the height is the terrain's there.
bool ParseObject(std::istringstream& in, ObjectRecord& object, bool& onGround) {
  std::string z;
  if (!(in >> object.name) || !ReadFloats(in, object.position, 2) || !(in >> z)) {
    return false;
  }
  onGround = z == "ground";
  if (!onGround) {
    char* end = nullptr;
    object.position[2] = std::strtof(z.c_str(), &end);
    if (*end != '\0') {
      return false;
    }
  }
  std::string word;
  while (in >> word) {
    if (word == "yaw") {
      float degrees;
      if (!(in >> degrees)) {
        return false;
      }
      const float half = degrees * kPi / 360.0f;
      object.rotation[0] = object.rotation[1] = 0;
      object.rotation[2] = std::sin(half);
      object.rotation[3] = std::cos(half);
    } else if (word == "rotation") {
      if (!ReadFloats(in, object.rotation, 4)) {
        return false;
      }
    } else if (word == "scale") {
      if (!ReadFloats(in, object.scale, 3)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// "course", "bump" and "wall": the course and its shapes.
bool ParseCourseStatement(const std::string& statement, std::istringstream& in, Course& course) {
  if (statement == "course") {
    return bool(in >> course.startX >> course.endX >> course.width) &&
           course.endX > course.startX && course.width > 0;
  }
  if (statement == "bump") {
    Bump bump;
    const bool ok = bool(in >> bump.centreX >> bump.length >> bump.height) && bump.length > 0;
    course.bumps.push_back(bump);
    return ok;
  }
  Wall wall;
  const bool ok = bool(in >> wall.footX >> wall.topX >> wall.height) && wall.topX != wall.footX;
  course.walls.push_back(wall);
  return ok;
}

// "terrain" and "chunks": the terrain's grid and its cutting into chunks.
bool ParseTerrainStatement(const std::string& statement, std::istringstream& in,
                           LevelDescription& out) {
  if (statement == "terrain") {
    TerrainGrid& grid = out.terrain;
    return bool(in >> out.terrainFile >> grid.length >> grid.width >> grid.cellsX >> grid.cellsY >>
                out.hillHeight) &&
           grid.length > 0 && grid.width > 0 && grid.cellsX > 0 && grid.cellsY > 0 &&
           (grid.cellsX + 1) * (grid.cellsY + 1) <= 65536;
  }
  // After "terrain", and cutting its cells evenly.
  return bool(in >> out.chunksX >> out.chunksY >> out.chunkEffect >> out.chunkTexture) &&
         out.chunksX > 0 && out.chunksY > 0 && out.chunksX <= 26 && out.chunksY <= 26 &&
         !out.terrainFile.empty() && out.terrain.cellsX % out.chunksX == 0 &&
         out.terrain.cellsY % out.chunksY == 0;
}

// "path": points along the course, every `step`, on the ground; their
// indices join `grounded`.
bool ParsePath(std::istringstream& in, LevelDescription& out, std::vector<size_t>& grounded) {
  int index = 0;
  float y = 0, step = 0;
  const Course& course = out.course;
  const bool ok = bool(in >> index >> y >> step) && index >= 0 && index <= 2 && step > 0 &&
                  course.endX > course.startX && (course.endX - course.startX) / step <= 1000;
  int n = 0;
  for (float x = course.startX; ok && x <= course.endX + step * 0.5f; x += step) {
    ObjectRecord point;
    point.name = "path" + std::to_string(index) + "_" + std::to_string(++n);
    point.position[0] = std::min(x, course.endX);
    point.position[1] = y;
    grounded.push_back(out.level.objects.size());
    out.level.objects.push_back(point);
  }
  return ok;
}

// One statement; false when it cannot be read. The objects standing on the
// ground join `grounded`.
bool ParseStatement(const std::string& statement, std::istringstream& in, LevelDescription& out,
                    std::vector<size_t>& grounded) {
  if (statement == "level") {
    return bool(in >> out.name);
  }
  if (statement == "lights") {
    return bool(in >> out.level.lightCount) && out.level.lightCount >= 0;
  }
  if (statement == "object") {
    ObjectRecord object;
    bool onGround = false;
    const bool ok = ParseObject(in, object, onGround);
    if (onGround) {
      grounded.push_back(out.level.objects.size());
    }
    out.level.objects.push_back(object);
    return ok;
  }
  if (statement == "cables") {
    std::vector<std::string> group;
    std::string name;
    while (in >> name) {
      group.push_back(name);
    }
    out.level.cableGroups.push_back(group);
    return !group.empty();
  }
  if (statement == "course" || statement == "bump" || statement == "wall") {
    return ParseCourseStatement(statement, in, out.course);
  }
  if (statement == "terrain" || statement == "chunks") {
    return ParseTerrainStatement(statement, in, out);
  }
  if (statement == "path") {
    return ParsePath(in, out, grounded);
  }
  if (statement == "road") {
    return bool(in >> out.roadFile);
  }
  if (statement == "textures") {
    return bool(in >> out.textureSize) && out.textureSize >= 4 && out.textureSize <= 4096;
  }
  return false;
}

// What the statements allow one by one but not together; empty when none.
std::string DescriptionFault(const LevelDescription& out) {
  if (out.name.empty()) {
    return "the description names no level";
  }
  // The terrain's mesh holds the road's edges too, within 16-bit indices.
  if (!out.roadFile.empty() && !out.terrainFile.empty() &&
      size_t(out.terrain.cellsX + 1) * size_t(out.terrain.cellsY + 1) +
              MakeRoadEdges("edges", out.course, out.terrain).vertices.size() >
          65536) {
    return "the terrain and the road's edges need more vertices than 16-bit indices reach";
  }
  return {};
}

}  // namespace

bool ParseLevelDescription(const std::string& text, LevelDescription& out, std::string& error) {
  StatementReader reader(text);
  std::vector<size_t> grounded;
  std::istringstream in;
  std::string statement;
  while (reader.Next(statement, in)) {
    if (!ParseStatement(statement, in, out, grounded)) {
      error = reader.Where("cannot read \"" + reader.Line() + "\"");
      return false;
    }
  }
  if (std::string fault = DescriptionFault(out); !fault.empty()) {
    error = std::move(fault);
    return false;
  }
  for (size_t index : grounded) {
    float* p = out.level.objects[index].position;
    p[2] = TerrainHeight(p[0], p[1], out.hillHeight, out.course);
  }
  // Each chunk is an object of its own, at its centre, so that the level
  // culls it by itself.
  for (const TerrainChunk& chunk : MakeTerrainChunks(TerrainNodeName(out), out)) {
    ObjectRecord object;
    object.name = chunk.name;
    object.position[0] = chunk.centre[0];
    object.position[1] = chunk.centre[1];
    out.level.objects.push_back(object);
  }
  return true;
}

}  // namespace levelgen
