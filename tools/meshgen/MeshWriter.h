// Writes the mesh files of the game: p3d files (nodes with placement and
// physics shapes) and plain mesh files (nodes with boxes), each followed by an
// optional matrix list, from node trees built in code or read from a small
// text description (see ParseMeshDescription). Shared by the meshgen program
// and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Render/PVertex.h"

namespace meshgen {

// A 52-byte shape record: kind 0 box, 1 cylinder.
struct Shape {
  int32_t kind = 0;
  float a = 0, b = 0, c = 0;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float diameter = 0;
  float mass = 0;
};

// A plain mesh node's box: centre and half extents.
struct BoxRecord {
  float centre[3] = {0, 0, 0};
  float half[3] = {0, 0, 0};
};

struct Node {
  std::string name;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  Shape physics;
  std::vector<CPVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<Shape> shapes;
  std::vector<BoxRecord> boxes;
  std::vector<Node> children;

  // Geometry appended to the node, centred at (x, y, z) in its space, with
  // the diffuse colour (ARGB) and texture coordinates from 0 to 1 per face.
  // An axis-aligned box of full sizes sx, sy, sz.
  void AddBox(float x, float y, float z, float sx, float sy, float sz, uint32_t color);
  // An upright cylinder (axis along z) of the diameter and height.
  void AddCylinder(float x, float y, float z, float diameter, float height, int segments,
                   uint32_t color);
  // A wedge: a box whose top slopes from full height at -x to 0 at +x.
  void AddWedge(float x, float y, float z, float sx, float sy, float sz, uint32_t color);
  // A flat grid of n x n quads in the z = 0 plane facing up.
  void AddGrid(float x, float y, float z, float sx, float sy, int n, uint32_t color);
  // A quad from four corners in clockwise order seen from the front.
  void AddQuad(const float corners[4][3], const float normal[3], uint32_t color);
};

struct MatrixEntry {
  std::string name;
  float elements[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct MeshFile {
  bool p3d = true;
  std::vector<Node> roots;
  std::vector<MatrixEntry> matrices;
};

// The bytes of the file.
std::vector<uint8_t> WriteMeshFile(const MeshFile& file);
// Appends one node (and its children) in the p3d or plain layout.
void WriteNode(std::vector<uint8_t>& out, const Node& node, bool p3d);

// Reads a description: one statement per line, "#" starts a comment.
//   mesh <file name> p3d|plain     starts a file (more may follow)
//   node <name> ... end            a node; nodes nest
//   position x y z | rotation x y z w | physics a b c mass
//   box x y z sx sy sz [colour]   | cylinder x y z diameter height [colour]
//   wedge x y z sx sy sz [colour] | grid x y z sx sy n [colour]
//   shapebox a b c x y z mass     | shapecylinder diameter height x y z mass
//   boxrecord cx cy cz hx hy hz
//   matrix <name>                  an identity matrix list entry
// Colours are hexadecimal ARGB. False, with a message, on a bad line.
bool ParseMeshDescription(const std::string& text,
                          std::vector<std::pair<std::string, MeshFile>>& files, std::string& error);

}  // namespace meshgen
