// Shared by the model fuzz targets: the files go to "data/meshes" under the
// current directory (build-fuzz/ when run by scripts/fuzz; libFuzzer reads
// its corpus by relative paths, so the directory is not changed), loaded by a
// loader without materials (the node sections then set flags only).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzQuietLog.h"
#include "world/PObjectLoader.h"

inline void WriteFuzzFile(const std::string& relative, const uint8_t* data, size_t size) {
  std::ofstream out(relative, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline void WriteFuzzFile(const std::string& relative, const std::string& text) {
  WriteFuzzFile(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Makes the folder and the loader; no "wrong.rdf" is written, so the
// fallback ends at once.
inline CPObjectLoader& FuzzLoader() {
  static CPObjectLoader* loader = [] {
    QuietFuzzLog();
    std::filesystem::create_directories("data/meshes");
    std::filesystem::remove("data/meshes/wrong.rdf");
    return new CPObjectLoader();
  }();
  return *loader;
}

// Loads a model and deletes what came back.
inline void LoadAndDrop(const std::string& name) {
  CPGameObject* root = FuzzLoader().Load(name, 20).Get();
  if (root) {
    root->UpdateTransform();
    delete root;
  }
}
