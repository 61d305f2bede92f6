/*
 * Builds mesh nodes from solid primitives, turns mesh files into bytes, and reads the text
 * description that drives both. Every primitive ends in Node::AddQuad, which appends four vertices
 * and picks the winding of its two triangles from the normal it is given, so callers may list a
 * face's corners in either direction. WriteMeshFile writes one of two forms. A static file's nodes
 * carry box records or, in the p3d form, a placement and physics shapes. An animated file has one
 * root, and MakeFrames derives its frames from the root's wave, pulse and turn unless the node
 * brings its own. ParseMeshDescription keeps a stack of open nodes: "mesh" or "animmesh" starts a
 * file, "node" … "end" pairs nest, "attach" reopens a node of an earlier file, and every other
 * statement adds to the innermost open node.
 */
#include "meshgen/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "bytewriter/ByteWriter.h"
#include "statements/StatementReader.h"

namespace meshgen {

namespace {

using bytewriter::PutBytes;
using bytewriter::PutFloat;
using bytewriter::PutInt;
using bytewriter::PutString;

// The field order here is the record layout of a physics shape; p3d nodes in WriteNode and all
// nodes in WriteAnimatedNode write their shapes through this, so both forms share one layout.
void PutShape(std::vector<uint8_t>& out, const Shape& shape) {
  PutInt(out, shape.kind);
  PutFloat(out, shape.a);
  PutFloat(out, shape.b);
  PutFloat(out, shape.c);
  for (float f : shape.position)
    PutFloat(out, f);
  for (float f : shape.rotation)
    PutFloat(out, f);
  PutFloat(out, shape.diameter);
  PutFloat(out, shape.mass);
}

// Both texture coordinate sets get the same (u, v), so a second texture layer lines up with the
// first.
CPVertex Vertex(const float p[3], const float n[3], uint32_t color, float u, float v) {
  CPVertex vertex;
  vertex.x = p[0];
  vertex.y = p[1];
  vertex.z = p[2];
  vertex.nx = n[0];
  vertex.ny = n[1];
  vertex.nz = n[2];
  vertex.diffuse = color;
  vertex.tu0 = vertex.tu1 = u;
  vertex.tv0 = vertex.tv1 = v;
  return vertex;
}

}  // namespace

void Node::AddQuad(const float corners[4][3], const float normal[3], uint32_t color) {
  // Indices are 16-bit and offset from the node's current vertex count, so a node must stay within
  // 65536 vertices for them to reach their corners.
  const uint16_t base = uint16_t(vertices.size());
  // Each quad maps the whole texture: corner 0 at (0, 1), corner 1 at (0, 0), corner 2 at (1, 0)
  // and corner 3 at (1, 1).
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    vertices.push_back(Vertex(corners[i], normal, color, uv[i][0], uv[i][1]));
  }
  // The game's front faces turn clockwise on the screen; in its left-handed
  // world that is a triangle (a, b, c) whose (b - a) x (c - a) points to the
  // viewer. The diagonals' cross product gives the quad's turn, also for a
  // quad with two corners together (a triangle).
  float d1[3], d2[3];
  for (int k = 0; k < 3; ++k) {
    d1[k] = corners[2][k] - corners[0][k];
    d2[k] = corners[3][k] - corners[1][k];
  }
  // Take a box's top face with hx = hy = 1 and normal (0, 0, 1): d1 = (2, 2, 0) and d2 = (2, -2,
  // 0), so turn = 2 * -2 - 2 * 2 = -8. The reversed order (0, 2, 1), (0, 3, 2) is then used, and
  // its first triangle gives (2, 2) x (0, 2) = +4 along z, towards the viewer.
  const float turn = (d1[1] * d2[2] - d1[2] * d2[1]) * normal[0] +
                     (d1[2] * d2[0] - d1[0] * d2[2]) * normal[1] +
                     (d1[0] * d2[1] - d1[1] * d2[0]) * normal[2];
  static constexpr uint16_t kAsGiven[6] = {0, 1, 2, 0, 2, 3};
  static constexpr uint16_t kReversed[6] = {0, 2, 1, 0, 3, 2};
  // A turn of zero, from corners in a line or a normal lying in the quad's plane, keeps the order
  // as given.
  const uint16_t* order = turn >= 0 ? kAsGiven : kReversed;
  for (int i = 0; i < 6; ++i) {
    indices.push_back(uint16_t(base + order[i]));
  }
}

// Centred at (x, y, z) with full edge lengths sx, sy and sz. Each of the six faces has its outward
// axis normal, for 24 vertices and 36 indices. The corner tables only need to go round each face,
// because AddQuad sets the winding.
void Node::AddBox(float x, float y, float z, float sx, float sy, float sz, uint32_t color) {
  const float hx = sx / 2, hy = sy / 2, hz = sz / 2;
  const float faces[6][4][3] = {
      {{x - hx, y - hy, z + hz},
       {x - hx, y + hy, z + hz},
       {x + hx, y + hy, z + hz},
       {x + hx, y - hy, z + hz}},
      {{x - hx, y + hy, z - hz},
       {x - hx, y - hy, z - hz},
       {x + hx, y - hy, z - hz},
       {x + hx, y + hy, z - hz}},
      {{x + hx, y - hy, z - hz},
       {x + hx, y - hy, z + hz},
       {x + hx, y + hy, z + hz},
       {x + hx, y + hy, z - hz}},
      {{x - hx, y + hy, z - hz},
       {x - hx, y + hy, z + hz},
       {x - hx, y - hy, z + hz},
       {x - hx, y - hy, z - hz}},
      {{x + hx, y + hy, z - hz},
       {x + hx, y + hy, z + hz},
       {x - hx, y + hy, z + hz},
       {x - hx, y + hy, z - hz}},
      {{x - hx, y - hy, z - hz},
       {x - hx, y - hy, z + hz},
       {x + hx, y - hy, z + hz},
       {x + hx, y - hy, z - hz}},
  };
  const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    AddQuad(faces[f], normals[f], color);
  }
}

void Node::AddWedge(float x, float y, float z, float sx, float sy, float sz, uint32_t color) {
  const float hx = sx / 2, hy = sy / 2, hz = sz / 2;
  // The top slopes from z + hz at -x down to z - hz at +x. Its normal (sz, 0, sx) / slope is
  // square to the slope's direction (sx, 0, -sz); for example sx = 4 and sz = 3 give slope 5 and
  // normal (0.6, 0, 0.8).
  const float slope = std::sqrt(sx * sx + sz * sz);
  const float up[3] = {sz / slope, 0, sx / slope};
  const float top[4][3] = {{x - hx, y - hy, z + hz},
                           {x - hx, y + hy, z + hz},
                           {x + hx, y + hy, z - hz},
                           {x + hx, y - hy, z - hz}};
  AddQuad(top, up, color);
  const float bottom[4][3] = {{x - hx, y + hy, z - hz},
                              {x - hx, y - hy, z - hz},
                              {x + hx, y - hy, z - hz},
                              {x + hx, y + hy, z - hz}};
  const float down[3] = {0, 0, -1};
  AddQuad(bottom, down, color);
  // Only the -x end has a full-height face, since at +x the top meets the bottom edge.
  const float back[4][3] = {{x - hx, y + hy, z - hz},
                            {x - hx, y + hy, z + hz},
                            {x - hx, y - hy, z + hz},
                            {x - hx, y - hy, z - hz}};
  const float left[3] = {-1, 0, 0};
  AddQuad(back, left, color);
  // The two triangular sides, as quads with two corners together.
  const float side1[4][3] = {{x - hx, y - hy, z - hz},
                             {x - hx, y - hy, z + hz},
                             {x + hx, y - hy, z - hz},
                             {x + hx, y - hy, z - hz}};
  const float side2[4][3] = {{x + hx, y + hy, z - hz},
                             {x - hx, y + hy, z + hz},
                             {x - hx, y + hy, z - hz},
                             {x - hx, y + hy, z - hz}};
  const float minusY[3] = {0, -1, 0}, plusY[3] = {0, 1, 0};
  AddQuad(side1, minusY, color);
  AddQuad(side2, plusY, color);
}

void Node::AddCylinder(float x, float y, float z, float diameter, float length, int axis,
                       int segments, uint32_t color) {
  const float r = diameter / 2, h = length / 2;
  const float pi = 3.14159265f;
  // The axis w and the two directions u, v across it.
  const int w = std::clamp(axis, 0, 2), u = (w + 1) % 3, v = (w + 2) % 3;
  const float centre[3] = {x, y, z};
  // Writes the point at an angle round the axis, a distance along it and a radius from it, all
  // relative to the centre.
  const auto at = [&](float angle, float along, float radius, float* p) {
    for (int k = 0; k < 3; ++k) {
      p[k] = centre[k];
    }
    p[u] += radius * std::cos(angle);
    p[v] += radius * std::sin(angle);
    p[w] += along;
  };
  // Each segment adds a flat side quad with the normal of its middle angle and two end-cap
  // triangles, 12 vertices in all. A segment count of zero or less adds nothing.
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * pi * float(i) / float(segments);
    const float a1 = 2 * pi * float(i + 1) / float(segments);
    float side[4][3];
    at(a0, -h, r, side[0]);
    at(a0, h, r, side[1]);
    at(a1, h, r, side[2]);
    at(a1, -h, r, side[3]);
    float n[3] = {0, 0, 0};
    n[u] = std::cos((a0 + a1) / 2);
    n[v] = std::sin((a0 + a1) / 2);
    AddQuad(side, n, color);
    for (float end : {-h, h}) {
      float cap[4][3];
      // With corners 0 and 1 both on the axis, each cap piece is a triangle from the axis to the
      // rim between a1 and a0.
      at(0, end, 0, cap[0]);
      at(0, end, 0, cap[1]);
      at(a1, end, r, cap[2]);
      at(a0, end, r, cap[3]);
      float outward[3] = {0, 0, 0};
      outward[w] = end > 0 ? 1.0f : -1.0f;
      AddQuad(cap, outward, color);
    }
  }
}

void Node::AddArch(float x, float y, float z, float inner, float outer, float length, int segments,
                   uint32_t color) {
  const float pi = 3.14159265f;
  // The arch is a half ring in the y-z plane over angles 0 to pi: it runs from y + r at angle 0,
  // over the top at z + r, to y - r. It is extruded along x over `length`, centred on x.
  const float x0 = x - length / 2, x1 = x + length / 2;
  const float minusX[3] = {-1, 0, 0}, plusX[3] = {1, 0, 0}, down[3] = {0, 0, -1};
  for (int i = 0; i < segments; ++i) {
    const float a0 = pi * float(i) / float(segments);
    const float a1 = pi * float(i + 1) / float(segments);
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const float am = (a0 + a1) / 2;
    // Outer faces take the radial direction at the segment's middle angle, and inner faces take
    // the opposite one, facing into the opening.
    const float out[3] = {0, std::cos(am), std::sin(am)};
    const float outerFace[4][3] = {{x0, y + outer * c0, z + outer * s0},
                                   {x1, y + outer * c0, z + outer * s0},
                                   {x1, y + outer * c1, z + outer * s1},
                                   {x0, y + outer * c1, z + outer * s1}};
    AddQuad(outerFace, out, color);
    // With inner = 0 the inner face is skipped and the end faces close down to triangles at the
    // centre, which makes a half cylinder.
    if (inner > 0) {
      const float in[3] = {0, -out[1], -out[2]};
      const float innerFace[4][3] = {{x0, y + inner * c0, z + inner * s0},
                                     {x1, y + inner * c0, z + inner * s0},
                                     {x1, y + inner * c1, z + inner * s1},
                                     {x0, y + inner * c1, z + inner * s1}};
      AddQuad(innerFace, in, color);
    }
    // Each end face is the ring piece between the inner and outer radius, at x0 or at x1.
    for (float side : {x0, x1}) {
      const float face[4][3] = {{side, y + inner * c0, z + inner * s0},
                                {side, y + outer * c0, z + outer * s0},
                                {side, y + outer * c1, z + outer * s1},
                                {side, y + inner * c1, z + inner * s1}};
      AddQuad(face, side == x0 ? minusX : plusX, color);
    }
  }
  // The two feet, flat underneath.
  for (float end : {1.0f, -1.0f}) {
    // end = 1 is the foot at angle 0 on the +y side and -1 is the one at angle pi on the -y side.
    // Each spans the inner to the outer radius at height z.
    const float foot[4][3] = {{x0, y + end * inner, z},
                              {x1, y + end * inner, z},
                              {x1, y + end * outer, z},
                              {x0, y + end * outer, z}};
    AddQuad(foot, down, color);
  }
}

// Extrudes a four-corner cross-section, given as (y, z) pairs, from x0 to x1, with one side quad
// per edge and an end cap at each end.
void Node::AddPrism(float x0, float x1, const float corners[4][2], uint32_t color) {
  // The cross-section's turn in the y-z plane decides which side of each
  // edge is outside.
  float area = 0;
  // This shoelace sum is positive when the corners go counter-clockwise in (y, z); for example (0,
  // 0), (1, 0), (1, 1), (0, 1) sums to 2, twice the area. Only its sign is used, and zero counts
  // as positive.
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 4];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const float sign = area >= 0 ? 1.0f : -1.0f;
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 4];
    const float dy = b[0] - a[0], dz = b[1] - a[1];
    const float length = std::sqrt(dy * dy + dz * dz);
    // A repeated corner gives a zero-length edge, which is skipped, so a triangular section can be
    // given by repeating one corner.
    if (length <= 0) {
      continue;
    }
    // For counter-clockwise corners (dz, -dy) points out of the edge; in the square above, the
    // edge (0, 0) to (1, 0) gets (0, 0, -1), facing down. sign flips this for clockwise corners.
    const float n[3] = {0, sign * dz / length, -sign * dy / length};
    const float face[4][3] = {
        {x0, a[0], a[1]}, {x1, a[0], a[1]}, {x1, b[0], b[1]}, {x0, b[0], b[1]}};
    AddQuad(face, n, color);
  }
  const float minusX[3] = {-1, 0, 0}, plusX[3] = {1, 0, 0};
  for (float side : {x0, x1}) {
    float face[4][3];
    for (int i = 0; i < 4; ++i) {
      face[i][0] = side;
      face[i][1] = corners[i][0];
      face[i][2] = corners[i][1];
    }
    AddQuad(face, side == x0 ? minusX : plusX, color);
  }
}

// An n x n sheet standing in the x-z plane at y, reaching from (x, z) to (x + width, z + height);
// it starts at that corner rather than being centred.
void Node::AddCloth(float x, float y, float z, float width, float height, int n, uint32_t color) {
  const float front[3] = {0, -1, 0};
  const float back[3] = {0, 1, 0};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float x0 = x + width * i / n, x1 = x + width * (i + 1) / n;
      const float z0 = z + height * j / n, z1 = z + height * (j + 1) / n;
      const float seenFromFront[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
      const float seenFromBack[4][3] = {{x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {x0, y, z0}};
      // Each cell is written twice, once facing -y and once facing +y with its corners mirrored,
      // so the sheet shows from both sides: 2 n² quads in all.
      AddQuad(seenFromFront, front, color);
      AddQuad(seenFromBack, back, color);
    }
  }
}

// A one-sided, upward-facing n x n grid of sx by sy, centred on (x, y) at height z: n² quads.
void Node::AddGrid(float x, float y, float z, float sx, float sy, int n, uint32_t color) {
  const float up[3] = {0, 0, 1};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float x0 = x - sx / 2 + sx * i / n, x1 = x - sx / 2 + sx * (i + 1) / n;
      const float y0 = y - sy / 2 + sy * j / n, y1 = y - sy / 2 + sy * (j + 1) / n;
      const float quad[4][3] = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
      AddQuad(quad, up, color);
    }
  }
}

// Writes a node and then its children depth first. With p3d it adds a placement, a physics shape
// and a shape list; without it, box records instead.
void WriteNode(std::vector<uint8_t>& out, const Node& node, bool p3d) {
  // Each node record here opens with an int 0; the records of WriteAnimatedNode have none.
  PutInt(out, 0);
  // The name is a fixed 260-byte field, zero-padded, and longer names are cut to fit.
  char name[260] = {};
  // A name of 260 characters fills the field without a terminator.
  std::memcpy(name, node.name.data(), std::min(node.name.size(), sizeof(name)));
  PutBytes(out, name, sizeof(name));
  if (p3d) {
    for (float f : node.position)
      PutFloat(out, f);
    for (float f : node.rotation)
      PutFloat(out, f);
    PutShape(out, node.physics);
  }
  PutInt(out, int32_t(node.vertices.size()));
  // Vertices and indices go out as their raw memory bytes, so the file carries CPVertex's layout
  // and the host's byte order.
  PutBytes(out, node.vertices.data(), node.vertices.size() * sizeof(CPVertex));
  PutInt(out, int32_t(node.indices.size()));
  PutBytes(out, node.indices.data(), node.indices.size() * sizeof(uint16_t));
  if (p3d) {
    PutInt(out, int32_t(node.shapes.size()));
    for (const Shape& shape : node.shapes)
      PutShape(out, shape);
  } else {
    PutInt(out, int32_t(node.boxes.size()));
    for (const BoxRecord& box : node.boxes) {
      // Each box record is 24 floats (96 bytes): the centre in floats 0-2, the half extents in
      // floats 4-6, and zeros in the rest.
      float record[24] = {};
      std::memcpy(&record[0], box.centre, 12);
      std::memcpy(&record[4], box.half, 12);
      PutBytes(out, record, sizeof(record));
    }
  }
  PutInt(out, int32_t(node.children.size()));
  for (const Node& child : node.children) {
    WriteNode(out, child, p3d);
  }
}

// Writes the frame count and frame time, then for each frame its own counted vertex and index
// arrays, so every frame carries a full copy of the mesh.
void WriteAnimationBlock(std::vector<uint8_t>& out, const std::vector<Frame>& frames,
                         float frameTime) {
  PutInt(out, int32_t(frames.size()));
  PutFloat(out, frameTime);
  for (const Frame& frame : frames) {
    PutInt(out, int32_t(frame.vertices.size()));
    PutBytes(out, frame.vertices.data(), frame.vertices.size() * sizeof(CPVertex));
    PutInt(out, int32_t(frame.indices.size()));
    PutBytes(out, frame.indices.data(), frame.indices.size() * sizeof(uint16_t));
  }
}

namespace {

// Rodrigues' turn of (x, y, z) about the axis (not yet normalised).
void TurnAbout(const float axis[3], float angle, float& x, float& y, float& z) {
  // The axis is made unit length first. A zero axis would divide by zero, which is why the lunge
  // and fall statements in ParseMeshDescription refuse one.
  const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const float k[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
  const float c = std::cos(angle), s = std::sin(angle);
  const float dot = k[0] * x + k[1] * y + k[2] * z;
  const float cross[3] = {k[1] * z - k[2] * y, k[2] * x - k[0] * z, k[0] * y - k[1] * x};
  const float p[3] = {x, y, z};
  float out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] = p[i] * c + cross[i] * s + k[i] * dot * (1 - c);
  }
  x = out[0];
  y = out[1];
  z = out[2];
}

}  // namespace

// Each frame starts as a copy of the node's mesh. Each vertex is first displaced by the wave, then
// scaled about the node's origin by the pulse, then turned about turnAxis through the origin along
// with its normal.
std::vector<Frame> MakeFrames(const Node& node, int32_t frameCount) {
  float minX = 0, maxX = 0;
  if (!node.vertices.empty()) {
    const auto [lo, hi] =
        std::minmax_element(node.vertices.begin(), node.vertices.end(),
                            [](const CPVertex& a, const CPVertex& b) { return a.x < b.x; });
    minX = lo->x;
    maxX = hi->x;
  }
  // reach runs from 0 at the lowest x to 1 at the highest, so the wave's swing grows along +x. A
  // node with no x extent uses a span of 1.
  const float span = maxX > minX ? maxX - minX : 1;
  constexpr float kTurn = 6.2831853f;
  // A frame count of zero or less yields no frames.
  std::vector<Frame> frames(size_t(std::max(frameCount, 0)));
  for (int32_t f = 0; f < frameCount; ++f) {
    const float phase = float(f) / float(frameCount);
    Frame& frame = frames[size_t(f)];
    frame.indices = node.indices;
    frame.vertices = node.vertices;
    // The pulse scale is 1 + pulse * sin(2 pi phase): it grows, returns to 1 at mid-cycle, shrinks
    // and returns again over the frames.
    const float scale = 1 + node.pulse * std::sin(kTurn * phase);
    // fall (turnHolds) ramps the angle linearly to full at frame frameCount - 2 and then holds it:
    // 10 frames reach it at frame 8 and keep it at 9. With 1 or 2 frames the divisor is 1, so
    // frame 1 is already full. lunge follows sin(pi phase): 0 at frame 0, full at mid-cycle, then
    // falling back towards 0.
    const float turn =
        node.turnHolds
            ? node.turnAngle * std::min(1.0f, float(f) / float(std::max(frameCount - 2, 1)))
            : node.turnAngle * std::sin(kTurn * 0.5f * phase);
    for (CPVertex& v : frame.vertices) {
      const float reach = (v.x - minX) / span;
      // A travelling wave in y, one wavelength per waveLength metres of x, which moves one
      // wavelength over the cycle.
      v.y += node.waveAmplitude * reach * std::sin(kTurn * (v.x / node.waveLength - phase));
      v.x *= scale;
      v.y *= scale;
      v.z *= scale;
      if (turn != 0) {
        TurnAbout(node.turnAxis, turn, v.x, v.y, v.z);
        TurnAbout(node.turnAxis, turn, v.nx, v.ny, v.nz);
      }
    }
  }
  return frames;
}

// Animated node records have no leading int and carry two shapes, physics then boxShape, before
// the animation block.
void WriteAnimatedNode(std::vector<uint8_t>& out, const Node& node, int32_t frameCount,
                       float frameTime) {
  char name[260] = {};
  std::memcpy(name, node.name.data(), std::min(node.name.size(), sizeof(name)));
  PutBytes(out, name, sizeof(name));
  // The placement is read and not applied.
  for (float f : node.position)
    PutFloat(out, f);
  for (float f : node.rotation)
    PutFloat(out, f);
  PutShape(out, node.physics);
  PutShape(out, node.boxShape);
  // Frames already in the node are written as they are; otherwise MakeFrames derives them from
  // frameCount.
  WriteAnimationBlock(out, node.frames.empty() ? MakeFrames(node, frameCount) : node.frames,
                      frameTime);
  PutInt(out, int32_t(node.shapes.size()));
  for (const Shape& shape : node.shapes)
    PutShape(out, shape);
  PutInt(out, int32_t(node.children.size()));
  for (const Node& child : node.children) {
    // Children use the file's frame count and time, and each writes its own animation block.
    WriteAnimatedNode(out, child, frameCount, frameTime);
  }
}

std::vector<uint8_t> WriteMeshFile(const MeshFile& file) {
  std::vector<uint8_t> out;
  PutInt(out, 0);
  // After the 1, an animated file writes only its first root, since ParseMeshDescription allows
  // just one; with no root the file ends after these eight bytes.
  if (file.animated) {
    PutInt(out, 1);
    if (!file.roots.empty()) {
      WriteAnimatedNode(out, file.roots.front(), file.frameCount, file.frameTime);
    }
    return out;
  }
  PutInt(out, int32_t(file.roots.size()));
  for (const Node& node : file.roots) {
    WriteNode(out, node, file.p3d);
  }
  // When there are no matrices the table is left out entirely, count included.
  if (!file.matrices.empty()) {
    PutInt(out, int32_t(file.matrices.size()));
    for (const MatrixEntry& entry : file.matrices) {
      // Each entry is its name as PutString writes it, followed by its elements.
      PutString(out, entry.name);
      for (float f : entry.elements)
        PutFloat(out, f);
    }
  }
  return out;
}

// Sides of a round shape.
constexpr int kSegments = 16;

namespace {

// Searches depth first, parents before children, and the first match wins. The pointer stays valid
// only while the vector holding the node doesn't grow.
Node* FindNode(std::vector<Node>& nodes, const std::string& name) {
  for (Node& node : nodes) {
    if (node.name == name)
      return &node;
    if (Node* found = FindNode(node.children, name))
      return found;
  }
  return nullptr;
}

// The first node of the name (depth first) in the last described file of the
// name.
Node* FindDescribedNode(std::vector<std::pair<std::string, MeshFile>>& files,
                        const std::string& fileName, const std::string& nodeName) {
  // Searching from the back makes a repeated file name refer to its latest description.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->first == fileName)
      return FindNode(it->second.roots, nodeName);
  }
  return nullptr;
}

}  // namespace

bool ParseMeshDescription(const std::string& text,
                          std::vector<std::pair<std::string, MeshFile>>& files,
                          std::string& error) {
  // The innermost open node is last. These pointers stay valid because a node's siblings are only
  // added after it is ended, and files are only added while nothing is open.
  std::vector<Node*> open;
  StatementReader reader(text);
  // Records the message with the reader's location and returns false; files keeps whatever was
  // read before the failure.
  auto fail = [&](const std::string& what) {
    error = reader.Where(what);
    return false;
  };
  std::istringstream in;
  std::string word;
  while (reader.Next(word, in)) {
    if (word == "mesh") {
      std::string name, kind;
      // Any kind but "p3d" gives a plain static file. A new file may not start while a node is
      // open.
      if (!(in >> name >> kind) || !open.empty())
        return fail("bad mesh line");
      MeshFile file;
      file.p3d = kind == "p3d";
      files.emplace_back(name, file);
      continue;
    }
    if (word == "animmesh") {
      MeshFile file;
      std::string name;
      // Frame counts outside 1-1000 are refused.
      if (!(in >> name >> file.frameCount >> file.frameTime) || !open.empty() ||
          file.frameCount <= 0 || file.frameCount > 1000)
        return fail("bad animmesh line");
      file.animated = true;
      files.emplace_back(name, file);
      continue;
    }
    if (word == "attach") {
      std::string fileName, nodeName;
      if (!(in >> fileName >> nodeName) || !open.empty())
        return fail("bad attach line");
      // Following statements add to the attached node until its "end". With no earlier file of
      // that name, the lookup finds nothing and the statement fails.
      Node* target = FindDescribedNode(files, fileName, nodeName);
      if (!target)
        return fail("attach: no node '" + nodeName + "' in a mesh " + fileName +
                    " described before");
      open.push_back(target);
      continue;
    }
    // Every statement below works on the most recently started file.
    if (files.empty())
      return fail("statement before the first mesh");
    MeshFile& file = files.back().second;
    if (word == "node") {
      std::string name;
      if (!(in >> name))
        return fail("node without a name");
      // A node nests in the innermost open node, or becomes a root when none is open, and stays
      // open until "end".
      std::vector<Node>& list = open.empty() ? file.roots : open.back()->children;
      // An animated file accepts only one root.
      if (file.animated && open.empty() && !file.roots.empty())
        return fail("an animated mesh has one root");
      list.push_back(Node{});
      list.back().name = name;
      open.push_back(&list.back());
      continue;
    }
    if (word == "matrix") {
      // Only the name is read here, and the elements keep their defaults. This statement is
      // accepted inside or outside a node.
      MatrixEntry entry;
      if (!(in >> entry.name))
        return fail("matrix without a name");
      file.matrices.push_back(entry);
      continue;
    }
    if (open.empty())
      return fail("'" + word + "' outside a node");
    Node& node = *open.back();
    // An optional trailing hex word sets the colour, which is 0xFFFFFFFF when the word is absent.
    // std::stoul throws on a word with no hex digits.
    auto colour = [&]() {
      std::string hex;
      return in >> hex ? uint32_t(std::stoul(hex, nullptr, 16)) : 0xFFFFFFFFu;
    };
    float v[7] = {};
    if (word == "end") {
      open.pop_back();
    } else if (word == "position") {
      if (!(in >> v[0] >> v[1] >> v[2]))
        return fail("bad position");
      std::memcpy(node.position, v, 12);
    } else if (word == "rotation") {
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3]))
        return fail("bad rotation");
      std::memcpy(node.rotation, v, 16);
    } else if (word == "physics") {
      // Only the physics shape's a, b, c and mass are read.
      if (!(in >> node.physics.a >> node.physics.b >> node.physics.c >> node.physics.mass))
        return fail("bad physics");
    } else if (word == "box" || word == "wedge") {
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]))
        return fail("bad " + word);
      const uint32_t c = colour();
      if (word == "box")
        node.AddBox(v[0], v[1], v[2], v[3], v[4], v[5], c);
      else
        node.AddWedge(v[0], v[1], v[2], v[3], v[4], v[5], c);
    } else if (word == "cylinder" || word == "xcylinder") {
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4]))
        return fail("bad " + word);
      // cylinder runs along z and xcylinder along x, each with 16 segments. arch below uses 8 over
      // its half turn, so both step by pi/8.
      node.AddCylinder(v[0], v[1], v[2], v[3], v[4], word == "cylinder" ? 2 : 0, kSegments,
                       colour());
    } else if (word == "arch") {
      // The inner radius must be at least 0 and below the outer one.
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]) || v[3] < 0 || v[4] <= v[3])
        return fail("bad arch");
      node.AddArch(v[0], v[1], v[2], v[3], v[4], v[5], kSegments / 2, colour());
    } else if (word == "prism") {
      float corners[4][2];
      if (!(in >> v[0] >> v[1]))
        return fail("bad prism");
      for (auto& corner : corners) {
        if (!(in >> corner[0] >> corner[1]))
          return fail("bad prism");
      }
      node.AddPrism(v[0], v[1], corners, colour());
    } else if (word == "grid") {
      int n = 0;
      // Grid divisions, like cloth ones, are limited to 1-100 per side.
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> n) || n <= 0 || n > 100)
        return fail("bad grid");
      node.AddGrid(v[0], v[1], v[2], v[3], v[4], n, colour());
    } else if (word == "shapebox" || word == "shapecylinder") {
      Shape shape;
      // shapebox reads three sizes into a, b and c. shapecylinder reads a diameter and a second
      // value into b. Both then read a position and a mass.
      shape.kind = word == "shapebox" ? 0 : 1;
      float first, second, third = 0;
      if (shape.kind == 0) {
        if (!(in >> first >> second >> third))
          return fail("bad shape");
        shape.a = first, shape.b = second, shape.c = third;
      } else {
        if (!(in >> first >> second))
          return fail("bad shape");
        shape.diameter = first, shape.b = second;
      }
      if (!(in >> shape.position[0] >> shape.position[1] >> shape.position[2] >> shape.mass))
        return fail("bad shape");
      node.shapes.push_back(shape);
    } else if (word == "cloth") {
      int n = 0;
      if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> n) || n <= 0 || n > 100)
        return fail("bad cloth");
      node.AddCloth(v[0], v[1], v[2], v[3], v[4], n, colour());
    } else if (word == "wave") {
      // A zero wavelength is refused because MakeFrames divides x by it.
      if (!(in >> node.waveAmplitude >> node.waveLength) || node.waveLength == 0)
        return fail("bad wave");
    } else if (word == "pulse") {
      if (!(in >> node.pulse))
        return fail("bad pulse");
    } else if (word == "lunge" || word == "fall") {
      float* axis = node.turnAxis;
      float degrees = 0;
      if (!(in >> axis[0] >> axis[1] >> axis[2] >> degrees) ||
          axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] == 0)
        return fail("bad " + word);
      // Degrees become radians here; "fall" holds the final angle, while "lunge" swings out and
      // back.
      node.turnAngle = degrees * 3.14159265f / 180;
      node.turnHolds = word == "fall";
    } else if (word == "boxshape") {
      // boxShape is written only by WriteAnimatedNode, and the box records below only by static
      // nodes without p3d.
      Shape& shape = node.boxShape;
      if (!(in >> shape.a >> shape.b >> shape.c >> shape.position[0] >> shape.position[1] >>
            shape.position[2] >> shape.mass))
        return fail("bad boxshape");
    } else if (word == "boxrecord") {
      BoxRecord box;
      if (!(in >> box.centre[0] >> box.centre[1] >> box.centre[2] >> box.half[0] >> box.half[1] >>
            box.half[2]))
        return fail("bad boxrecord");
      node.boxes.push_back(box);
    } else {
      return fail("unknown statement '" + word + "'");
    }
  }
  // Every node, including an attached one, must be closed with "end".
  if (!open.empty())
    return fail("node '" + open.back()->name + "' not ended");
  return true;
}

}  // namespace meshgen
