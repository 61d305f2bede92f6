// Writes the part-animation files of a text description (see
// PartAnimWriter.h).
//
//   partanimgen <description> <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "partanim/PartAnimWriter.h"

// Exits with 2 on a wrong argument count and 1 on an unreadable description, a parse error or a
// failed write; the first failed write stops the loop, so the files already written stay on disk.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: partanimgen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  // `in` keeps the failbit of a failed open, so this catches a missing file; an existing empty
  // file passes and parses to no files.
  if (!in) {
    std::fprintf(stderr, "partanimgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::pair<std::string, std::vector<partanim::NodeKeys>>> files;
  std::string error;
  if (!partanim::ParsePartAnimationDescription(text.str(), files, error)) {
    std::fprintf(stderr, "partanimgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // This overload of create_directories throws when the folder cannot be made, instead of
  // returning 1.
  std::filesystem::create_directories(argv[2]);
  for (const auto& [name, nodes] : files) {
    const std::vector<uint8_t> bytes = partanim::WritePartAnimationFile(nodes);
    // The file name from the description is joined to the folder as given, and an existing file is
    // overwritten.
    std::ofstream out(std::filesystem::path(argv[2]) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "partanimgen: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
