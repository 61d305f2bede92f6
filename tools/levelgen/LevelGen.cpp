// levelgen <description> <Data folder>: writes the level file of a level
// description into <Data>/Levels, its terrain (whole and in chunks, with
// the chunks' models) and road meshes into <Data>/Meshes and its textures (terrain colour and
// detail, grass, asphalt, the road's kerbs) into <Data>/Textures/<level>.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "levelgen/DdsWriter.h"
#include "levelgen/LevelWriter.h"

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Creates missing parent folders, such as Textures/<level>, before opening the file.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream's state after the write reports both a failed open and a failed write.
  if (!out) {
    std::cerr << "levelgen: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// The node a mesh file's model description names: the file name without its
// extension.
std::string NodeName(const std::string& file) {
  // An empty name gives an empty node name.
  return std::filesystem::path(file).stem().string();
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means bad usage, and 1 means a read, parse or write failure.
  if (argc != 3) {
    std::cerr << "usage: levelgen <description> <Data folder>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  // Checked after reading, so a file that cannot be opened also ends up here.
  if (!in) {
    std::cerr << "levelgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  levelgen::LevelDescription description;
  std::string error;
  if (!levelgen::ParseLevelDescription(text.str(), description, error)) {
    std::cerr << "levelgen: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::filesystem::path data = argv[2];
  // The level file is written whenever the description parses, even without terrain or road.
  bool ok = WriteBytes(data / "Levels" / (description.name + ".lvl"),
                       levelgen::WriteLevelFile(description.level));
  if (!description.terrainFile.empty()) {
    // With a road, the cars' ground holds its edges.
    const auto mesh =
        description.roadFile.empty()
            ? levelgen::MakeTerrainMesh(NodeName(description.terrainFile), description.terrain,
                                        description.hillHeight, description.course)
            : levelgen::MakeDrivingGround(NodeName(description.terrainFile), description.terrain,
                                          description.hillHeight, description.course);
    // Because of the && chain, once one write fails, every later write is skipped, but the loop
    // and remaining branches still run.
    ok = ok && WriteBytes(data / "Meshes" / description.terrainFile, meshgen::WriteMeshFile(mesh));
  }
  // Yields nothing unless a "chunks" statement cut the terrain evenly; that statement also
  // requires a "terrain" statement before it.
  for (const auto& chunk :
       levelgen::MakeTerrainChunks(NodeName(description.terrainFile), description)) {
    // Each chunk gets a .msh with its ground and collision rows and a .rdf text naming that mesh
    // with the described effect and texture.
    const std::string model = levelgen::TerrainChunkModel(chunk.name, description);
    ok = ok &&
         WriteBytes(data / "Meshes" / (chunk.name + ".msh"), meshgen::WriteMeshFile(chunk.mesh)) &&
         WriteBytes(data / "Meshes" / (chunk.name + ".rdf"),
                    std::vector<uint8_t>(model.begin(), model.end()));
  }
  if (!description.roadFile.empty()) {
    // This mesh holds the road surface, its collision box parts and the edge walls as a child
    // node.
    const auto mesh = levelgen::MakeRoadMesh(NodeName(description.roadFile), description.course,
                                             description.terrain);
    ok = ok && WriteBytes(data / "Meshes" / description.roadFile, meshgen::WriteMeshFile(mesh));
  }
  // The "textures" statement only accepts sizes from 4 to 4096.
  if (description.textureSize > 0) {
    // The terrain quad spans the level's whole extent of 3000 metres.
    const auto colour =
        levelgen::MakeTerrainColour(description.textureSize, 3000.0f, description.course.startX,
                                    description.course.endX, description.course.width);
    // Only the colour map follows textureSize; detail, grass, asphalt and kerb use fixed sizes.
    const auto detail = levelgen::MakeTerrainDetail(256);
    const auto folder = data / "Textures" / description.name;
    // The colour map, asphalt and kerb use DXT1, grass uses DXT5 and detail stays uncompressed;
    // every texture gets a full mip chain.
    ok =
        ok &&
        WriteBytes(folder / "color.dds",
                   levelgen::WriteDdsTexture(colour, levelgen::DdsFormat::Dxt1, true)) &&
        WriteBytes(folder / "detail1.dds",
                   levelgen::WriteDdsTexture(detail, levelgen::DdsFormat::Uncompressed, true)) &&
        WriteBytes(
            folder / "grass.dds",
            levelgen::WriteDdsTexture(levelgen::MakeGrass(256), levelgen::DdsFormat::Dxt5, true)) &&
        WriteBytes(folder / "asphalt.dds",
                   levelgen::WriteDdsTexture(levelgen::MakeAsphalt(128), levelgen::DdsFormat::Dxt1,
                                             true)) &&
        WriteBytes(folder / "kerb.dds", levelgen::WriteDdsTexture(levelgen::MakeKerb(64),
                                                                  levelgen::DdsFormat::Dxt1, true));
  }
  // Any failed write makes the tool exit with 1.
  return ok ? 0 : 1;
}
