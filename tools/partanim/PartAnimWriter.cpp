/*
 * Turns a line-based description into part-animation file bytes. ParsePartAnimationDescription
 * reads statements through StatementReader, builds each key's matrix with TurnAbout from the open
 * node's pivot, and collects nodes per file. WritePartAnimationFile then serializes one file's
 * nodes, calling WriteKey for each key. The parser keeps an open-node pointer and a pivot that are
 * reset at every node line, so statements must come in file, node, pivot or key, end order.
 */
#include "partanim/PartAnimWriter.h"

#include <cmath>
#include <sstream>

#include "bytewriter/ByteWriter.h"
#include "statements/StatementReader.h"

namespace partanim {

namespace {

using bytewriter::PutFloat;
using bytewriter::PutInt;
using bytewriter::PutString;

}  // namespace

// Only the first three columns go out, column by column, so a key is 13 floats: the duration, then
// 12 matrix values.
void WriteKey(std::vector<uint8_t>& out, const Key& key) {
  PutFloat(out, key.duration);
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 4; ++row) {
      PutFloat(out, key.matrix.m[row][column]);
    }
  }
}

std::vector<uint8_t> WritePartAnimationFile(const std::vector<NodeKeys>& nodes) {
  std::vector<uint8_t> out;
  PutInt(out, int32_t(nodes.size()));
  for (const NodeKeys& node : nodes) {
    PutString(out, node.name);
    PutInt(out, int32_t(node.keys.size()));
    for (const Key& key : node.keys) {
      WriteKey(out, key);
    }
  }
  return out;
}

// Read left to right, the product moves the pivot to the origin, turns, then moves back by the
// pivot plus `move`; any axis other than 'x' or 'y' turns about z.
PMatrix TurnAbout(char axis, float degrees, const PVector3& pivot, const PVector3& move) {
  const float radians = degrees * 3.14159265f / 180.0f;
  const PMatrix turn = axis == 'x'   ? MatrixRotationX(radians)
                       : axis == 'y' ? MatrixRotationY(radians)
                                     : MatrixRotationZ(radians);
  return MatrixTranslation(-pivot.x, -pivot.y, -pivot.z) * turn *
         MatrixTranslation(pivot.x + move.x, pivot.y + move.y, pivot.z + move.z);
}

bool ParsePartAnimationDescription(
    const std::string& text, std::vector<std::pair<std::string, std::vector<NodeKeys>>>& files,
    std::string& error) {
  // Points into files.back().second; it stays valid while open because file and node lines are
  // refused until end.
  NodeKeys* node = nullptr;
  // Further names of the node line, given the same keys at its end.
  std::vector<std::string> sameKeys;
  // Each node line resets the pivot to the origin, so pivots never carry over between nodes.
  PVector3 pivot;
  StatementReader reader(text);
  auto fail = [&](const std::string& what) {
    error = reader.Where(what);
    return false;
  };
  std::istringstream in;
  std::string word;
  while (reader.Next(word, in)) {
    if (word == "file") {
      std::string name;
      if (!(in >> name) || node)
        return fail("bad file line");
      files.emplace_back(name, std::vector<NodeKeys>());
    } else if (word == "node") {
      std::string name;
      if (files.empty() || node || !(in >> name))
        return fail("bad node line");
      // A node line needs an earlier file line, and its first name takes the keys that follow.
      files.back().second.push_back(NodeKeys{name, {}});
      node = &files.back().second.back();
      pivot = PVector3();
      sameKeys.clear();
      while (in >> name) {
        sameKeys.push_back(name);
      }
    } else if (!node) {
      return fail("'" + word + "' outside a node");
    } else if (word == "end") {
      if (node->keys.empty())
        return fail("node without keys");
      // Adds the closing key: duration 0 with the last matrix, so keys A(1 s), B(2 s) become A, B,
      // B(0).
      node->keys.push_back(Key{0, node->keys.back().matrix});
      // Copied, and the pointer dropped, before the pushes below, which may reallocate the vector
      // the node lives in.
      const std::vector<Key> keys = node->keys;
      node = nullptr;
      for (const std::string& name : sameKeys) {
        files.back().second.push_back(NodeKeys{name, keys});
      }
    } else if (word == "pivot") {
      if (!(in >> pivot.x >> pivot.y >> pivot.z))
        return fail("bad pivot");
    } else if (word == "key") {
      Key key;
      char axis = 'z';
      float degrees = 0;
      PVector3 move;
      // Zero is a valid duration; negatives are refused.
      if (!(in >> key.duration) || key.duration < 0)
        return fail("bad key");
      std::string part;
      // Parts may repeat in any order; a later turn or move replaces an earlier one.
      while (in >> part) {
        if (part == "turn") {
          std::string axisName;
          if (!(in >> axisName >> degrees) || axisName.size() != 1 ||
              std::string("xyz").find(axisName[0]) == std::string::npos)
            return fail("bad turn");
          axis = axisName[0];
        } else if (part == "move") {
          if (!(in >> move.x >> move.y >> move.z))
            return fail("bad move");
        } else {
          return fail("unknown key part '" + part + "'");
        }
      }
      // A key without parts turns 0 degrees about the pivot, which gives the identity.
      key.matrix = TurnAbout(axis, degrees, pivot, move);
      node->keys.push_back(key);
    } else {
      return fail("unknown statement '" + word + "'");
    }
  }
  // A description that ends inside a node fails.
  if (node)
    return fail("node '" + node->name + "' not ended");
  return true;
}

}  // namespace partanim
