// Writes the mesh files of the game: p3d files (nodes with placement and
// physics shapes) and plain mesh files (nodes with boxes), each followed by an
// optional matrix list, and animated mesh files (one per vertex animation of
// a model, each the same node tree with that animation's frames), from node trees built in code or
// read from a small text description (see ParseMeshDescription). Shared by the meshgen program and
// the tests.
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

// One vertex frame of an animated node.
struct Frame {
  std::vector<CPVertex> vertices;
  std::vector<uint16_t> indices;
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
  // Animated nodes: the box shape (mass 0: none), and either explicit frames
  // or frames made from the geometry above: a wave along y (amplitude,
  // wavelength in x; growing from the node's smallest x, so that edge stays)
  // and a pulse (positions scaled by 1 + pulse x sine), one full cycle over
  // the animation so that it loops without a jump.
  Shape boxShape;
  std::vector<Frame> frames;
  float waveAmplitude = 0, waveLength = 1;
  float pulse = 0;
  // A turn of the whole node about an axis through its origin (radians):
  // out and back within the animation ("lunge"), or growing to the full
  // angle by the second-to-last frame, where a play that stops rests
  // ("fall").
  float turnAxis[3] = {1, 0, 0};
  float turnAngle = 0;
  bool turnHolds = false;

  // Geometry appended to the node, centred at (x, y, z) in its space, with
  // the diffuse colour (ARGB) and texture coordinates from 0 to 1 per face.
  // Every face's front (the side drawn when back faces are culled) is its
  // outside.
  // An axis-aligned box of full sizes sx, sy, sz.
  void AddBox(float x, float y, float z, float sx, float sy, float sz, uint32_t color);
  // A cylinder of the diameter and length, closed at both ends, its axis
  // along x (axis 0), y (1) or z (2).
  void AddCylinder(float x, float y, float z, float diameter, float length, int axis, int segments,
                   uint32_t color);
  // The upper half of a ring lying along x (a wheel arch): radii inner and
  // outer about the centre, `length` long along x; an inner radius of 0 makes
  // a half disc.
  void AddArch(float x, float y, float z, float inner, float outer, float length, int segments,
               uint32_t color);
  // A prism along x from x0 to x1 whose cross-section is the quadrilateral of
  // the four (y, z) corners, taken in turn around its edge.
  void AddPrism(float x0, float x1, const float corners[4][2], uint32_t color);
  // A wedge: a box whose top slopes from full height at -x to 0 at +x.
  void AddWedge(float x, float y, float z, float sx, float sy, float sz, uint32_t color);
  // A flat grid of n x n quads in the z = 0 plane facing up.
  void AddGrid(float x, float y, float z, float sx, float sy, int n, uint32_t color);
  // A vertical sheet in the x-z plane (width along x, height along z) of
  // n x n quads, seen from both sides.
  void AddCloth(float x, float y, float z, float width, float height, int n, uint32_t color);
  // A quad from four corners taken in turn around its edge; its front is the
  // side the normal points to, whichever way the corners turn.
  void AddQuad(const float corners[4][3], const float normal[3], uint32_t color);
};

struct MatrixEntry {
  std::string name;
  float elements[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct MeshFile {
  bool p3d = true;
  // An animated mesh file: one root, `frameCount` frames of `frameTime`
  // (1/2400 s units) for nodes without explicit frames.
  bool animated = false;
  int32_t frameCount = 1;
  float frameTime = 240;
  std::vector<Node> roots;
  std::vector<MatrixEntry> matrices;
};

// The bytes of the file.
std::vector<uint8_t> WriteMeshFile(const MeshFile& file);
// Appends one node (and its children) in the p3d or plain layout.
void WriteNode(std::vector<uint8_t>& out, const Node& node, bool p3d);
// Appends an animated node (and its children): name, placement, physics and
// box shapes, the animation block, the collision shapes and the children.
void WriteAnimatedNode(std::vector<uint8_t>& out, const Node& node, int32_t frameCount,
                       float frameTime);
// The animation block of explicit frames.
void WriteAnimationBlock(std::vector<uint8_t>& out, const std::vector<Frame>& frames,
                         float frameTime);
// The frames made from a node's geometry and its wave and pulse.
std::vector<Frame> MakeFrames(const Node& node, int32_t frameCount);

// Reads a description: one statement per line, "#" starts a comment.
//   mesh <file name> p3d|plain     starts a file (more may follow)
//   animmesh <file name> <frames> <frame time>   an animated mesh file
//   cloth x y z width height n [colour]          a two-sided vertical sheet
//   wave amplitude wavelength | pulse amount     the frames of an animated node
//   lunge ax ay az angle | fall ax ay az angle   its turn about an axis (degrees)
//   boxshape a b c x y z mass                    an animated node's box shape
//   node <name> ... end            a node; nodes nest
//   position x y z | rotation x y z w | physics a b c mass
//   box x y z sx sy sz [colour]   | cylinder x y z diameter height [colour]
//   xcylinder x y z diameter length [colour]     a cylinder lying along x (a wheel)
//   arch x y z inner outer length [colour]       the upper half of a ring along x
//   prism x0 x1 y1 z1 y2 z2 y3 z3 y4 z4 [colour] a prism along x, the (y, z)
//                                                corners of its cross-section in turn
//   wedge x y z sx sy sz [colour] | grid x y z sx sy n [colour]
//   shapebox a b c x y z mass     | shapecylinder diameter height x y z mass
//   boxrecord cx cy cz hx hy hz
//   matrix <name>                  an identity matrix list entry
//   attach <file> <node> ... end   more nodes and geometry for a node of a
//                                  file described before (first of the name)
// Colours are hexadecimal ARGB. False, with a message, on a bad line.
bool ParseMeshDescription(const std::string& text,
                          std::vector<std::pair<std::string, MeshFile>>& files, std::string& error);

}  // namespace meshgen
