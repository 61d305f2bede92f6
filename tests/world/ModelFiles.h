// Fixture files for the object loader tests: model descriptions and mesh
// files written into the current (temporary) directory's "data/meshes".
#pragma once

#include <string>
#include <vector>

#include "meshgen/MeshWriter.h"
#include "support/TempDir.h"

inline void WriteModel(const std::string& name, const std::string& text) {
  TempDir::WriteFile("data/meshes/" + name, text);
}

inline void WriteMesh(const std::string& name, const meshgen::MeshFile& file) {
  TempDir::WriteFile("data/meshes/" + name, meshgen::WriteMeshFile(file));
}

inline void WriteMeshBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  TempDir::WriteFile("data/meshes/" + name, bytes);
}

// A node with one box of the size at the origin.
inline meshgen::Node BoxNode(const std::string& name, float size = 1) {
  meshgen::Node node;
  node.name = name;
  node.AddBox(0, 0, 0, size, size, size, 0xFF112233);
  return node;
}

inline meshgen::MeshFile OneRoot(const meshgen::Node& node, bool p3d = true) {
  meshgen::MeshFile file;
  file.p3d = p3d;
  file.roots.push_back(node);
  return file;
}
