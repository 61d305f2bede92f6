// A small level written into the test's temporary game directory: models of
// every kind the loader makes (a crate with mass, a post with a massless
// physics box, a tree without physics, cable poles, a bonus, a checkpoint
// arch, the ground, the physics road and a stand-in car with camera
// settings) and a level file with every record kind, built with the same
// writers as the demo data.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "levelgen/LevelWriter.h"
#include "meshgen/MeshWriter.h"
#include "platform/physics/PhysicsKit.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "vehicles/PPhysics.h"
#include "world/PObjectLoader.h"

namespace levelfixture {

inline void WriteModel(const std::string& name, const std::string& text) {
  TempDir::WriteFile("data/meshes/" + name, text);
}

inline void WriteMesh(const std::string& name, const meshgen::MeshFile& file) {
  const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
  TempDir::WriteFile("data/meshes/" + name, std::string(bytes.begin(), bytes.end()));
}

// A p3d root with a box of the size and, for mass >= 0, a physics box.
inline meshgen::MeshFile BoxModel(const std::string& node, float size, float mass) {
  meshgen::Node root;
  root.name = node;
  root.AddBox(0, 0, size / 2, size, size, size, 0xFF808080);
  meshgen::BoxRecord box;
  box.centre[2] = size / 2;
  box.half[0] = box.half[1] = box.half[2] = size / 2;
  root.boxes.push_back(box);
  if (mass >= 0) {
    root.physics.a = root.physics.b = root.physics.c = size;
    root.physics.mass = mass;
    meshgen::Shape shape;
    shape.a = shape.b = shape.c = size;
    shape.mass = mass;
    root.shapes.push_back(shape);
  }
  meshgen::MeshFile file;
  file.p3d = mass >= 0;
  file.roots.push_back(root);
  return file;
}

inline levelgen::ObjectRecord Record(const std::string& name, float x, float y, float z) {
  levelgen::ObjectRecord record;
  record.name = name;
  record.position[0] = x;
  record.position[1] = y;
  record.position[2] = z;
  return record;
}

// Writes the models every fixture level uses.
inline void WriteModels() {
  WriteModel("wrong.rdf", "mesh = wrong.msh\n");
  WriteMesh("wrong.msh", BoxModel("wrong", 1, -1));
  WriteModel("crate.rdf", "mesh = crate.p3d\n");
  WriteMesh("crate.p3d", BoxModel("crate", 1, 40));
  WriteModel("post.rdf", "mesh = post.p3d\n");
  WriteMesh("post.p3d", BoxModel("post", 0.5f, 0));
  WriteModel("tree.rdf", "mesh = tree.msh\n");
  WriteMesh("tree.msh", BoxModel("tree", 2, -1));
  WriteModel("pole.rdf",
             "mesh = pole.msh\nlinekeypoint = 0, 0, 5\nlinekeypoint = 0, 0, 4\n"
             "linecolor = ff102030\n");
  WriteMesh("pole.msh", BoxModel("pole", 1, -1));
  WriteModel("bonus.rdf", "mesh = bonus.msh\n");
  WriteMesh("bonus.msh", BoxModel("bonus", 1, -1));
  WriteModel("arch.rdf", "mesh = arch.msh\n");
  WriteMesh("arch.msh", BoxModel("arch", 3, -1));
  WriteModel("land.rdf", "mesh = land.msh\n");
  WriteMesh("land.msh", BoxModel("land", 1, -1));
  WriteModel("stolb_start_left.rdf", "mesh = post.p3d\n");
  WriteModel("stolb_start_right.rdf", "mesh = post.p3d\n");
  // The physics road: a flat grid of 200 x 200 metres.
  meshgen::Node road;
  road.name = "road";
  road.AddGrid(0, 0, 0, 200, 200, 8, 0xFF404040);
  road.boxes.push_back({{0, 0, -0.5f}, {100, 100, 0.5f}});
  meshgen::MeshFile roadFile;
  roadFile.p3d = false;
  roadFile.roots.push_back(road);
  WriteMesh("road.msh", roadFile);
  WriteModel("road_phys0.rdf", "mesh = road.msh\n");
  WriteModel("car.rdf", "mesh = car.msh\ndescription = car.xml\n");
  WriteMesh("car.msh", BoxModel("car", 2, -1));
  TempDir::WriteFile("data/descriptions/car.xml",
                     "<car>\n"
                     "  <camera distance=\"8\" height=\"3\" angle=\"10\" angle_div=\"50\""
                     " distance_div=\"20\" blur=\"0.2\" fov=\"60\"/>\n"
                     "  <camera2 distance=\"5\" height=\"1.5\" angle=\"20\" angle_div=\"0\"/>\n"
                     "  <camera3 distance=\"-2\" height=\"1\" blur=\"0.4\"/>\n"
                     "</car>\n");
}

// The demo car of the game directory (its model, mesh, shadow and
// description) as the fixture's stand-in car "car.rdf".
inline void CopyDemoCar(const std::filesystem::path& game) {
  const std::pair<const char*, const char*> files[] = {
      {"Meshes/gaz_3110_main.rdf", "data/meshes/car.rdf"},
      {"Meshes/car.p3d", "data/meshes/car.p3d"},
      {"Meshes/shadow.rdf", "data/meshes/shadow.rdf"},
      {"Meshes/shadow.p3d", "data/meshes/shadow.p3d"},
      {"Descriptions/car.xml", "data/descriptions/car.xml"}};
  for (const auto& [from, to] : files) {
    std::filesystem::copy_file(game / "Data" / from, to,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// A level with every record kind.
inline levelgen::LevelFile EveryKind() {
  levelgen::LevelFile level;
  level.lightCount = 3;
  auto player = Record("player7", 10, 20, 1);
  player.rotation[2] = 0.70710677f;
  player.rotation[3] = 0.70710677f;
  auto tree = Record("tree12", 30, 0, 0);
  tree.scale[0] = tree.scale[1] = tree.scale[2] = 2;
  auto chk = Record("chk3_arch", 50, 0, 0);
  chk.rotation[2] = 0.5f;
  chk.rotation[3] = 0.8660254f;
  level.objects = {player,
                   Record("enemy3", 0, 0, 0),
                   Record("bonus2", 40, 0, 0),
                   Record("zla2,60", 100, 0, 0),
                   Record("fin,40", 200, 0, 0),
                   chk,
                   Record("chk", 0, 0, 0),
                   Record("src_a1", 1, 2, 3),
                   Record("src_a2", 4, 5, 6),
                   Record("src", 7, 8, 9),
                   tree,
                   Record("crate1", 60, 0, 0),
                   Record("crate2", -60, 0, 0),
                   Record("post4", 70, 5, 0),
                   Record("pole1", 0, 10, 0),
                   Record("pole2", 40, 10, 0),
                   Record("stolb_start_left", 0, 4, 0),
                   Record("stolb_start_right", 0, -4, 0),
                   Record("nosuchmodel", 0, -50, 0)};
  level.cableGroups = {{"pole1", "missing", "pole2"}};
  return level;
}

inline void WriteLevel(const std::string& name, const levelgen::LevelFile& level) {
  const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
  TempDir::WriteFile("data/levels/" + name + ".lvl", std::string(bytes.begin(), bytes.end()));
}

// The game's services a level needs, on a real physics simulator and a
// renderer without a device.
class LevelTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameTime = 0;
    CPLevel::ResetObstaclePasses();
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    WriteModels();
  }
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    g_FrameTime = 0;
    g_Settings = CPSettings();
  }

  CPLevel* LoadLevel(const std::string& name, const levelgen::LevelFile& file) {
    WriteLevel(name, file);
    CPLevel* level = CPLevel::Create();
    EXPECT_TRUE(level->Load(name)) << m_log.Text();
    return level;
  }

  TempDir m_dir;
  LogCapture m_log;
  FakeClock m_clock;
  CPObjectLoader m_loader;
  CPRender m_render;
  CPPhysics m_physics;
};

}  // namespace levelfixture
