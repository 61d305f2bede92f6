#include "levelgen/LevelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "bytewriter/ByteWriter.h"

namespace levelgen {
namespace {

using bytewriter::PutFloat;
using bytewriter::PutInt;
using bytewriter::PutString;

constexpr float kPi = 3.14159265f;

// Distance of a point from the ring's centre line, measured along the ray
// from the centre (exact enough for the flat band).
float RingDistance(float x, float y, const Ring& ring) {
  if (ring.radiusX <= 0 || ring.radiusY <= 0) {
    return 1e9f;
  }
  const float r = std::sqrt(x * x + y * y);
  if (r < 1e-4f) {
    return std::min(ring.radiusX, ring.radiusY);
  }
  const float angle = std::atan2(y / ring.radiusY, x / ring.radiusX);
  const float ex = ring.radiusX * std::cos(angle);
  const float ey = ring.radiusY * std::sin(angle);
  return std::fabs(r - std::sqrt(ex * ex + ey * ey));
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

float TerrainHeight(float x, float y, float hillHeight, const Ring& ring) {
  const float hills = 0.5f + 0.3f * std::sin(x * 0.07f) * std::cos(y * 0.06f) +
                      0.2f * std::sin((x - y) * 0.031f + 1.0f);
  const float d = RingDistance(x, y, ring);
  const float flat = ring.width * 1.5f;
  const float t = std::clamp((d - flat) / 40.0f, 0.0f, 1.0f);
  const float mask = t * t * (3 - 2 * t);
  return hillHeight * hills * mask;
}

meshgen::MeshFile MakeTerrainMesh(const std::string& node, float size, int cells, float hillHeight,
                                  const Ring& ring) {
  meshgen::Node root;
  root.name = node;
  const float cell = size / float(cells);
  const float x0 = -size / 2;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      CPVertex v{};
      v.x = x0 + float(i) * cell;
      v.y = x0 + float(j) * cell;
      v.z = TerrainHeight(v.x, v.y, hillHeight, ring);
      // The normal from the height differences of the neighbours.
      const float e = cell * 0.5f;
      const float dx = TerrainHeight(v.x + e, v.y, hillHeight, ring) -
                       TerrainHeight(v.x - e, v.y, hillHeight, ring);
      const float dy = TerrainHeight(v.x, v.y + e, hillHeight, ring) -
                       TerrainHeight(v.x, v.y - e, hillHeight, ring);
      float n[3] = {-dx, -dy, 2 * e};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      v.nx = n[0] / length;
      v.ny = n[1] / length;
      v.nz = n[2] / length;
      const float shade = 0.75f + 0.25f * v.nz;
      const uint8_t g = uint8_t(150 * shade);
      v.diffuse = 0xFF000000u | uint32_t(uint8_t(90 * shade)) << 16 | uint32_t(g) << 8 |
                  uint32_t(uint8_t(60 * shade));
      v.tu0 = float(i) * 0.25f;
      v.tv0 = float(j) * 0.25f;
      root.vertices.push_back(v);
    }
  }
  // Clockwise seen from above (front faces are clockwise).
  const auto at = [&](int i, int j) { return uint16_t(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      for (uint16_t index :
           {at(i, j), at(i + 1, j + 1), at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1)}) {
        root.indices.push_back(index);
      }
    }
  }
  meshgen::BoxRecord box;
  box.half[0] = box.half[1] = size / 2;
  box.centre[2] = hillHeight / 2;
  box.half[2] = hillHeight / 2 + 0.5f;
  root.boxes.push_back(box);
  meshgen::MeshFile file;
  file.p3d = false;
  file.roots.push_back(root);
  return file;
}

meshgen::MeshFile MakeRoadMesh(const std::string& node, const Ring& ring, int segments) {
  meshgen::Node root;
  root.name = node;
  for (int k = 0; k <= segments; ++k) {
    const float angle = 2 * kPi * float(k) / float(segments);
    const float c = std::cos(angle), s = std::sin(angle);
    // The outward normal of the ellipse at this point.
    float nx = c / ring.radiusX, ny = s / ring.radiusY;
    const float length = std::sqrt(nx * nx + ny * ny);
    nx /= length;
    ny /= length;
    for (int side = 0; side < 2; ++side) {
      const float offset = (side == 0 ? -0.5f : 0.5f) * ring.width;
      CPVertex v{};
      v.x = ring.radiusX * c + nx * offset;
      v.y = ring.radiusY * s + ny * offset;
      v.z = 0.03f;
      v.nz = 1;
      v.diffuse = 0xFF5A5652;
      v.tu0 = float(side);
      v.tv0 = float(k) * 0.5f;
      root.vertices.push_back(v);
    }
  }
  for (int k = 0; k < segments; ++k) {
    const uint16_t a = uint16_t(2 * k), b = uint16_t(2 * k + 1), c = uint16_t(2 * k + 2),
                   d = uint16_t(2 * k + 3);
    // Inner edge a, c and outer edge b, d run counter-clockwise; clockwise
    // from above is a, c, d then a, d, b.
    for (uint16_t index : {a, d, c, a, b, d}) {
      root.indices.push_back(index);
    }
  }
  meshgen::BoxRecord box;
  box.half[0] = ring.radiusX + ring.width;
  box.half[1] = ring.radiusY + ring.width;
  box.half[2] = 0.1f;
  root.boxes.push_back(box);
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

}  // namespace

bool ParseLevelDescription(const std::string& text, LevelDescription& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  std::vector<size_t> grounded;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) {
      line.resize(hash);
    }
    std::istringstream in(line);
    std::string statement;
    if (!(in >> statement)) {
      continue;
    }
    bool ok = true;
    if (statement == "level") {
      ok = bool(in >> out.name);
    } else if (statement == "lights") {
      ok = bool(in >> out.level.lightCount) && out.level.lightCount >= 0;
    } else if (statement == "object") {
      ObjectRecord object;
      bool onGround = false;
      ok = ParseObject(in, object, onGround);
      if (onGround) {
        grounded.push_back(out.level.objects.size());
      }
      out.level.objects.push_back(object);
    } else if (statement == "cables") {
      std::vector<std::string> group;
      std::string name;
      while (in >> name) {
        group.push_back(name);
      }
      ok = !group.empty();
      out.level.cableGroups.push_back(group);
    } else if (statement == "ring") {
      ok = bool(in >> out.ring.radiusX >> out.ring.radiusY >> out.ring.width);
    } else if (statement == "terrain") {
      ok = bool(in >> out.terrainFile >> out.terrainSize >> out.terrainCells >> out.hillHeight) &&
           out.terrainCells > 0 && (out.terrainCells + 1) * (out.terrainCells + 1) <= 65536;
    } else if (statement == "road") {
      ok = bool(in >> out.roadFile >> out.roadSegments) && out.roadSegments > 2 &&
           out.roadSegments < 30000;
    } else if (statement == "textures") {
      ok = bool(in >> out.textureSize) && out.textureSize >= 4 && out.textureSize <= 4096;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  if (out.name.empty()) {
    error = "the description names no level";
    return false;
  }
  for (size_t index : grounded) {
    float* p = out.level.objects[index].position;
    p[2] = TerrainHeight(p[0], p[1], out.hillHeight, out.ring);
  }
  return true;
}

}  // namespace levelgen
