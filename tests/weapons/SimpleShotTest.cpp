// The simple shot: its model set down where it is launched is its whole
// effect, so the play's events count it struck only when the model loaded.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ShotScene.h"
#include "engine/PEventCounts.h"
#include "meshgen/MeshWriter.h"
#include "support/TempDir.h"
#include "weapons/PSimpleShot.h"
#include "world/PObjectLoader.h"

namespace {

// A model of one small box.
void WriteBoxModel(const std::string& name) {
  meshgen::Node root;
  root.name = name;
  root.AddBox(0, 0, 0, 1, 1, 1, 0xFF806040);
  meshgen::MeshFile file;
  file.roots.push_back(root);
  const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
  TempDir::WriteFile("data/meshes/" + name + ".msh", std::string(bytes.begin(), bytes.end()));
  TempDir::WriteFile("data/meshes/" + name + ".rdf", "mesh = " + name + ".msh\n");
}

TEST(SimpleShotTest, ItStrikesOnlyWithItsModelSetDown) {
  ShotScene scene;
  CPObjectLoader loader;
  WriteBoxModel("wreck");
  CPEventCounts::Start("counts.txt");
  scene.Load(
      "wreck simple wreck.rdf;player;0;0;-;none\n"
      "ghost simple ghost.rdf;player;0;0;-;none\n");
  for (const char* name : {"wreck", "ghost", "wreck"}) {
    scene.weapons.CreateShot(name, {1, 2, 3}, {0, 1, 0}, -1, {}, 0);
  }
  const std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
  CPEventCounts::Finish();
  EXPECT_EQ(counts.at("launched.simple"), 3);
  EXPECT_EQ(counts.at("struck.simple"), 2);
  // The shot without its model still stands where it was launched.
  const CPShot* ghost = scene.weapons.GetLiveShots()[1].Get();
  EXPECT_EQ(ghost->GetPrototypeName(), "ghost");
  EXPECT_FLOAT_EQ(ghost->GetPosition().z, 3);
}

}  // namespace
