// A model description parsed and loaded, with a small valid mesh file beside
// it ("box.p3d", one node named "box" with a child "lid") so that its entries
// are built; "lod" entries may name the description itself.
#include "FuzzModelFiles.h"
#include "meshgen/MeshWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoader();
  static const bool meshes = [] {
    meshgen::MeshFile file;
    meshgen::Node box;
    box.name = "box";
    box.AddBox(0, 0, 0.5f, 1, 1, 1, 0xFFFFFFFF);
    meshgen::Node lid;
    lid.name = "lid";
    lid.AddBox(0, 0, 0, 1, 1, 0.1f, 0xFFFFFFFF);
    box.children.push_back(lid);
    file.roots.push_back(box);
    const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
    WriteFuzzFile("data/meshes/box.p3d", bytes.data(), bytes.size());
    return true;
  }();
  (void)meshes;
  CPModelDescription description;
  description.Parse(data, size, "Data\\Meshes\\fuzz.rdf");
  WriteFuzzFile("data/meshes/fuzz.rdf", data, size);
  LoadAndDrop("fuzz.rdf");
  return 0;
}
