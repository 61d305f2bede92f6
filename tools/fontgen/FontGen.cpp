// Writes the demo's bitmap fonts from TrueType fonts:
//
//   fontgen <TrueType folder> <description> <fonts folder> <textures folder>
//
// The description holds one statement per font:
//   font <name> <TrueType file> <pixel height> <cell width> <cell height>
//        <extra width> <order> <spacing>
// Each font becomes <name>.fnt and a line of "fonts.dat" in the fonts folder
// ("fonts.dat" lists them all in the description's order), and its glyph
// texture <name>.tga in the textures folder, where the game's texture
// manager finds every texture.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fontgen/FontWriter.h"
#include "statements/StatementReader.h"
#include "texgen/TgaFile.h"

namespace {

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bool(in) || in.eof();
}

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: fontgen <TrueType folder> <description> <fonts folder> <textures "
                 "folder>\n");
    return 2;
  }
  const std::filesystem::path fonts = argv[1];
  const std::filesystem::path output = argv[3];
  const std::filesystem::path textures = argv[4];
  std::vector<uint8_t> description;
  if (!ReadFile(argv[2], description) || description.empty()) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[2]);
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(output, error);
  std::filesystem::create_directories(textures, error);

  StatementReader reader(std::string(description.begin(), description.end()));
  std::string word;
  std::istringstream words;
  std::string list;
  while (reader.Next(word, words)) {
    FontSpec spec;
    if (word != "font" || !(words >> spec.name >> spec.file >> spec.pixelHeight >> spec.cellWidth >>
                            spec.cellHeight >> spec.extraWidth >> spec.order >> spec.spacing)) {
      std::fprintf(stderr, "fontgen: %s\n",
                   reader
                       .Where("expected: font name file pixels cell-width cell-height extra "
                              "order spacing")
                       .c_str());
      return 1;
    }
    std::vector<uint8_t> trueType;
    if (!ReadFile(fonts / spec.file, trueType) || trueType.empty()) {
      std::fprintf(stderr, "fontgen: cannot read %s\n", (fonts / spec.file).string().c_str());
      return 1;
    }
    WrittenFont font;
    std::string why;
    if (!WriteFont(trueType, spec, font, &why)) {
      std::fprintf(stderr, "fontgen: %s: %s\n", reader.Where(spec.name).c_str(), why.c_str());
      return 1;
    }
    if (!WriteTgaFile(textures / (spec.name + ".tga"), font.texture, "fontgen") ||
        !WriteFile(output / (spec.name + ".fnt"), font.metrics.data(), font.metrics.size())) {
      return 1;
    }
    list += FontListLine(spec) + "\n";
  }
  return WriteFile(output / "fonts.dat", list.data(), list.size()) ? 0 : 1;
}
