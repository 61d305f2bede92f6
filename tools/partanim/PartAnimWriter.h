// Writes part-animation files: per node name a list of keys, each a duration
// in seconds and a placement matrix applied in the node's own space (only its
// first three columns are stored). Shared by the partanimgen program and the
// tests.
//
// Playing walks the keys 0 to n - 3 and blends each with the next; reaching
// key n - 2 ends a pass, so the last key is a blend target only. Poses
// (AddPoses) append that closing key for the writer of a description.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Math3D.h"

namespace partanim {

struct Key {
  float duration = 0;
  PMatrix matrix;
};

struct NodeKeys {
  std::string name;
  std::vector<Key> keys;
};

// The bytes of a file holding the nodes in order.
std::vector<uint8_t> WritePartAnimationFile(const std::vector<NodeKeys>& nodes);
// Appends one key record: the duration, then _11 _21 _31 _41 _12 ... _43.
void WriteKey(std::vector<uint8_t>& out, const Key& key);

// A turn of `degrees` about the axis ('x', 'y' or 'z') through `pivot`,
// followed by a move.
PMatrix TurnAbout(char axis, float degrees, const PVector3& pivot, const PVector3& move);

// Reads a description: one statement per line, "#" starts a comment.
//   file <file name>                    starts a file (more may follow)
//   node <name>... ... end              the keys of one node (or of several
//                                       nodes, each given the same keys)
//   pivot x y z                         the point later turns go about
//   key <seconds> [turn x|y|z <degrees>] [move x y z]
//                                       a pose held for its seconds, blended
//                                       into the next one
// The last key of a node is written twice: the copy closes the pass. False,
// with a message, on a bad line.
bool ParsePartAnimationDescription(
    const std::string& text, std::vector<std::pair<std::string, std::vector<NodeKeys>>>& files,
    std::string& error);

}  // namespace partanim
