// A p3d mesh file loaded through a model description naming it.
#include "FuzzModelFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoader();
  static const bool described = [] {
    WriteFuzzFile("data/meshes/fuzz.rdf", "mesh = fuzz.p3d\n[crate]\nshadow = 0\n");
    return true;
  }();
  (void)described;
  WriteFuzzFile("data/meshes/fuzz.p3d", data, size);
  LoadAndDrop("fuzz.rdf");
  return 0;
}
