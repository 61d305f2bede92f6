// Writes the game's binary level files (".lvl") and the level's generated
// assets: the hill terrain mesh, the road ring mesh and the terrain's colour
// and detail textures. The level itself comes from a small text description
// (see ParseLevelDescription). Shared by the levelgen program and the tests,
// which build their level fixtures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshgen/MeshWriter.h"

namespace levelgen {

// One object record: its full name, position, orientation quaternion
// (x, y, z, w) and scale.
struct ObjectRecord {
  std::string name;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
};

struct LevelFile {
  // The header's four floats (unused by the game).
  float header[4] = {0, 0, 0, 0};
  // Number of light records: the first takes 52 bytes, every further one 28.
  int32_t lightCount = 0;
  std::vector<ObjectRecord> objects;
  // The int32 after the objects (unused by the game).
  int32_t reserved = 0;
  // Each group lists full object names; cable i runs through key point i of
  // each object in order.
  std::vector<std::vector<std::string>> cableGroups;
};

// The bytes of the level file.
std::vector<uint8_t> WriteLevelFile(const LevelFile& level);

// The road ring: an ellipse centred at the origin, and the band around it
// that the hills leave flat.
struct Ring {
  float radiusX = 0;
  float radiusY = 0;
  float width = 10;
};

// The hills: height at (x, y) of a terrain of the given hill height; 0 on
// and near the ring, so the road and what stands beside it lie at z = 0.
float TerrainHeight(float x, float y, float hillHeight, const Ring& ring);
// A square grid mesh of `size` metres and `cells` x `cells` quads centred at
// the origin, heights from TerrainHeight; one root node named `node`.
meshgen::MeshFile MakeTerrainMesh(const std::string& node, float size, int cells, float hillHeight,
                                  const Ring& ring);
// The road: a flat strip of `segments` quads along the ring, 3 cm above z = 0.
meshgen::MeshFile MakeRoadMesh(const std::string& node, const Ring& ring, int segments);

// Everything a description asks for.
struct LevelDescription {
  std::string name;
  LevelFile level;
  Ring ring;
  // "terrain": the mesh file, its size, cells and hill height.
  std::string terrainFile;
  float terrainSize = 0;
  int terrainCells = 0;
  float hillHeight = 0;
  // "road": the mesh file and its segments.
  std::string roadFile;
  int roadSegments = 0;
  // "textures": edge length of the colour texture (0: none).
  int textureSize = 0;
};

// Reads a description: one statement per line, "#" starts a comment.
//   level <name>                              the level's name (file <name>.lvl)
//   lights <count>                            light records in the header
//   object <name> <x> <y> <z> [yaw <deg>] [rotation qx qy qz qw] [scale sx sy sz]
//                                             (z "ground": the terrain's height there)
//   cables <name> <name> ...                  one cable group
//   ring <radius x> <radius y> <width>        the road ring
//   terrain <mesh file> <size> <cells> <hill height>
//   road <mesh file> <segments>
//   textures <size>                           <name>\color.dds and <name>\detail1.dds
// False, with a message naming the line, on a bad statement.
bool ParseLevelDescription(const std::string& text, LevelDescription& out, std::string& error);

}  // namespace levelgen
