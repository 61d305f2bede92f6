// Writes the mesh files of a text description (see MeshWriter.h).
//
//   meshgen <description> <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "meshgen/MeshWriter.h"

// Reads the whole description named by the first argument, parses it into named mesh files,
// creates the output folder with any missing parents and writes each file's bytes there under its
// name, replacing any file of that name. Returns 2 on a wrong argument count, 1 when the
// description can't be read or parsed or a file can't be written (files written before it stay),
// and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: meshgen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "meshgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::pair<std::string, meshgen::MeshFile>> files;
  std::string error;
  if (!meshgen::ParseMeshDescription(text.str(), files, error)) {
    std::fprintf(stderr, "meshgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::filesystem::create_directories(argv[2]);
  for (const auto& [name, file] : files) {
    const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
    std::ofstream out(std::filesystem::path(argv[2]) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "meshgen: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
