// Writes the game's binary level files (".lvl") and the level's generated
// assets: the hill terrain mesh, the road mesh and the terrain's colour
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

// The course: a straight road along +x (the car keeps to its track along
// +x) from `startX` to `endX`, `width` metres wide, centred on y = 0. Its
// height along x is the sum of its bumps.
struct Bump {
  float centreX = 0;
  float length = 0;  // the bump rises and falls over this many metres
  float height = 0;
};
// A wall across the whole terrain: the ground rises from its foot to its top
// along x in a smooth step of `height` and stays that high beyond the top.
struct Wall {
  float footX = 0;
  float topX = 0;
  float height = 0;
};
struct Course {
  float startX = 0;
  float endX = 0;
  float width = 10;
  std::vector<Bump> bumps;
  std::vector<Wall> walls;
};

// The road's height at x: each bump is a raised cosine, each wall a smooth
// step.
float RoadHeight(float x, const Course& course);
// The terrain's height at (x, y): the road's height on and near the course,
// hills rising away from it.
float TerrainHeight(float x, float y, float hillHeight, const Course& course);

// The terrain grid: `length` x `width` metres centred at the origin, in
// `cellsX` x `cellsY` quads.
struct TerrainGrid {
  float length = 0;
  float width = 0;
  int cellsX = 0;
  int cellsY = 0;
};
// The terrain mesh, heights from TerrainHeight; one root node named `node`.
meshgen::MeshFile MakeTerrainMesh(const std::string& node, const TerrainGrid& grid,
                                  float hillHeight, const Course& course);
// The road: a strip along the course, 5 cm above the terrain, with a point
// at each of the terrain grid's columns, and its edges as the child node
// "<node>_edges" (see MakeRoadEdges). Its boxes stand under the road and
// under the edges' wall tops.
meshgen::MeshFile MakeRoadMesh(const std::string& node, const Course& course,
                               const TerrainGrid& grid);
// The road's edges: along each side of the course a kerb rises from the
// road's edge, first gently, then steeply into a low wall, so that a car
// pushed against it is leaned back along the road rather than thrown over
// it; closed at both ends. Points at the road's points along x; texture u
// across (the kerb's face below kKerbFaceU), v along the road. No boxes
// (the road's parts hold the walls').
meshgen::Node MakeRoadEdges(const std::string& node, const Course& course, const TerrainGrid& grid);
// The ground the cars drive on (the level's physics road reads its root's
// triangles): the terrain whole, with the road's edges in its root.
meshgen::MeshFile MakeDrivingGround(const std::string& node, const TerrainGrid& grid,
                                    float hillHeight, const Course& course);

// Everything a description asks for.
struct LevelDescription {
  std::string name;
  LevelFile level;
  Course course;
  // "terrain": the mesh file, its grid and hill height.
  std::string terrainFile;
  TerrainGrid terrain;
  float hillHeight = 0;
  // "road": the mesh file.
  std::string roadFile;
  // "textures": edge length of the colour texture (0: none).
  int textureSize = 0;
  // "chunks": the terrain is also cut into chunksX x chunksY pieces, each an
  // object record of its own with its model (effect and texture) and mesh.
  int chunksX = 0;
  int chunksY = 0;
  std::string chunkEffect;
  std::string chunkTexture;
};

// The terrain's root node name: its mesh file's name without the extension.
std::string TerrainNodeName(const LevelDescription& description);
// One piece of the terrain: its record and model name, its centre in x and
// y (where its record stands) and its mesh, the vertices about that centre.
struct TerrainChunk {
  std::string name;
  float centre[2] = {0, 0};
  meshgen::MeshFile mesh;
};
// The chunks the description asks for, row by row from -y, each row from -x;
// none when it asks for none.
std::vector<TerrainChunk> MakeTerrainChunks(const std::string& node,
                                            const LevelDescription& description);
// "<node>_<letter across x><letter along y>", from "a".
std::string TerrainChunkName(const std::string& node, int across, int along);
// The text of a chunk's model description (".rdf"); shots pass through it.
std::string TerrainChunkModel(const std::string& name, const LevelDescription& description);

// Reads a description: one statement per line, "#" starts a comment.
//   level <name>                              the level's name (file <name>.lvl)
//   lights <count>                            light records in the header
//   object <name> <x> <y> <z> [yaw <deg>] [rotation qx qy qz qw] [scale sx sy sz]
//                                             (z "ground": the terrain's height there)
//   cables <name> <name> ...                  one cable group
//   course <start x> <end x> <width>          the road along +x
//   bump <centre x> <length> <height>         a rise of the road
//   wall <foot x> <top x> <height>            a wall across the terrain
//   terrain <mesh file> <length> <width> <cells x> <cells y> <hill height>
//   path <index 0-2> <y> <step>               after "course": a computer car's path
//                                             along the road at y, one point every
//                                             step metres ("path<index>_<n>")
//   road <mesh file>                          the road over the terrain's grid, with
//                                             its edges (also in the terrain's mesh)
//   textures <size>                           <name>\color.dds and <name>\detail1.dds
//                                             (and the grass, asphalt and kerb textures)
//   chunks <across x> <along y> <effect> <texture>
//                                             after "terrain": the terrain drawn as
//                                             that many objects (at most 26 x 26)
// False, with a message naming the line, on a bad statement.
bool ParseLevelDescription(const std::string& text, LevelDescription& out, std::string& error);

}  // namespace levelgen
