// The level writer's text description, and the terrain and road it makes:
// the car drives on the terrain's physics surface while the player sees the
// road mesh, so both must agree along the course.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "levelgen/LevelWriter.h"

namespace {

constexpr const char* kDescription =
    "level sample\n"
    "course -100 100 12  # the road\n"
    "bump -20 40 5\n"
    "bump 50 20 2\n"
    "terrain hills.msh 300 100 60 20 10\n"
    "road road.msh\n"
    "object player -90 0 ground yaw 90\n"
    "object tree1 10 -40 ground\n"
    "object crate1 5 3 1.5 scale 2 2 2\n";

// The height of a node's surface over (x, y): the triangle that holds the
// point, interpolated; none off the mesh.
std::optional<float> SurfaceHeight(const meshgen::Node& node, float x, float y) {
  for (size_t t = 0; t + 2 < node.indices.size(); t += 3) {
    const CPVertex& a = node.vertices[node.indices[t]];
    const CPVertex& b = node.vertices[node.indices[t + 1]];
    const CPVertex& c = node.vertices[node.indices[t + 2]];
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (d == 0) {
      continue;
    }
    const float u = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
    const float v = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
    if (u >= -1e-5f && v >= -1e-5f && u + v <= 1 + 1e-5f) {
      return u * a.z + v * b.z + (1 - u - v) * c.z;
    }
  }
  return std::nullopt;
}

// The boxes of a node and its parts (children, at its origin) whose
// footprint holds (x, y).
void CollectBoxesOver(const meshgen::Node& node, float x, float y,
                      std::vector<const meshgen::BoxRecord*>& found) {
  for (const meshgen::BoxRecord& box : node.boxes) {
    if (std::fabs(x - box.centre[0]) < box.half[0] && std::fabs(y - box.centre[1]) < box.half[1]) {
      found.push_back(&box);
    }
  }
  for (const meshgen::Node& part : node.children) {
    CollectBoxesOver(part, x, y, found);
  }
}

std::vector<const meshgen::BoxRecord*> BoxesOver(const meshgen::Node& node, float x, float y) {
  std::vector<const meshgen::BoxRecord*> found;
  CollectBoxesOver(node, x, y, found);
  return found;
}

size_t BoxCount(const meshgen::Node& node) {
  size_t count = node.boxes.size();
  for (const meshgen::Node& part : node.children) {
    count += BoxCount(part);
  }
  return count;
}

// Over every point of a node's mesh (sampled) stands exactly one box, whose
// top lies under the surface there, by less than `depth`: a shot striking
// the ground stops near what is drawn, and one fired from above the ground
// never starts inside a box.
void ExpectBoxesUnderTheSurface(const meshgen::Node& node, float x0, float x1, float y0, float y1,
                                float depth) {
  int sampled = 0;
  for (float x = x0 + 0.37f; x < x1; x += 1.1f) {
    for (float y = y0 + 0.29f; y < y1; y += 1.3f) {
      const std::optional<float> surface = SurfaceHeight(node, x, y);
      if (!surface) {
        continue;
      }
      ++sampled;
      const std::vector<const meshgen::BoxRecord*> boxes = BoxesOver(node, x, y);
      ASSERT_EQ(boxes.size(), 1u) << node.name << " at " << x << ", " << y;
      const float top = boxes[0]->centre[2] + boxes[0]->half[2];
      const float bottom = boxes[0]->centre[2] - boxes[0]->half[2];
      EXPECT_LE(top, *surface + 1e-4f) << node.name << " at " << x << ", " << y;
      EXPECT_LT(*surface - top, depth) << node.name << " at " << x << ", " << y;
      EXPECT_LT(bottom, top) << node.name << " at " << x << ", " << y;
    }
  }
  EXPECT_GT(sampled, 100) << node.name;
}

// The z of the normal of triangle t of a node, up to length.
float FacingZ(const meshgen::Node& node, size_t t) {
  const CPVertex& a = node.vertices[node.indices[3 * t]];
  const CPVertex& b = node.vertices[node.indices[3 * t + 1]];
  const CPVertex& c = node.vertices[node.indices[3 * t + 2]];
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

TEST(LevelDescription, ObjectsOnTheGroundStandOnTheCourse) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(kDescription, description, error)) << error;
  EXPECT_EQ(description.name, "sample");
  ASSERT_EQ(description.course.bumps.size(), 2u);
  ASSERT_EQ(description.level.objects.size(), 3u);
  const levelgen::Course& course = description.course;
  // The bump's top, its foot and a point between two bumps.
  EXPECT_FLOAT_EQ(levelgen::RoadHeight(-20, course), 5);
  EXPECT_NEAR(levelgen::RoadHeight(0, course), 0, 1e-5f);
  EXPECT_FLOAT_EQ(levelgen::RoadHeight(30, course), 0);
  // "ground" takes the terrain's height: the road's on the course, hills
  // away from it; a number stays as written.
  const auto& player = description.level.objects[0];
  EXPECT_FLOAT_EQ(player.position[2], levelgen::RoadHeight(-90, course));
  const auto& tree = description.level.objects[1];
  EXPECT_FLOAT_EQ(tree.position[2], levelgen::TerrainHeight(10, -40, 10, course));
  EXPECT_GT(tree.position[2], levelgen::RoadHeight(10, course));
  EXPECT_FLOAT_EQ(description.level.objects[2].position[2], 1.5f);
  EXPECT_NEAR(player.rotation[2], 0.70710677f, 1e-6f);
}

TEST(LevelDescription, TheRoadLiesOnTheTerrainAndBothFaceUp) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(kDescription, description, error)) << error;
  const auto terrain = levelgen::MakeTerrainMesh("hills", description.terrain,
                                                 description.hillHeight, description.course);
  const auto road = levelgen::MakeRoadMesh("road", description.course, description.terrain);
  ASSERT_EQ(terrain.roots.size(), 1u);
  ASSERT_EQ(road.roots.size(), 1u);
  const meshgen::Node& ground = terrain.roots[0];
  const meshgen::Node& strip = road.roots[0];
  EXPECT_EQ(ground.vertices.size(), 61u * 21u);
  // The terrain's columns lie every 5 m from -150: the road from -100 to 100
  // has a point on each, 41 in all, two vertices each.
  EXPECT_EQ(strip.vertices.size(), 41u * 2u);

  // Every road vertex is 5 cm above the terrain's height there, which is the
  // road's own height on the course, and stands on a terrain column: between
  // two columns both surfaces are straight, so the road never dips into the
  // terrain between its points (as it did over the humps when the two meshes
  // had points of their own).
  for (const CPVertex& v : strip.vertices) {
    EXPECT_NEAR(v.z - levelgen::TerrainHeight(v.x, v.y, 10, description.course), 0.05f, 1e-4f)
        << v.x << ", " << v.y;
    const bool onColumn =
        std::any_of(ground.vertices.begin(), ground.vertices.end(),
                    [&](const CPVertex& t) { return std::abs(t.x - v.x) < 1e-3f; });
    EXPECT_TRUE(onColumn) << v.x;
  }
  // The terrain's vertices on the centre line carry the road's height.
  for (const CPVertex& v : ground.vertices) {
    if (v.y == 0 && v.x >= -100 && v.x <= 100) {
      EXPECT_NEAR(v.z, levelgen::RoadHeight(v.x, description.course), 1e-4f) << v.x;
    }
  }
  // Both meshes turn their triangles the same way, so neither is culled
  // while the other shows.
  const bool terrainSign = FacingZ(ground, 0) > 0;
  for (size_t t = 0; t < strip.indices.size() / 3; ++t) {
    EXPECT_EQ(FacingZ(strip, t) > 0, terrainSign) << "road triangle " << t;
  }
  for (size_t t = 0; t < ground.indices.size() / 3; t += 97) {
    EXPECT_EQ(FacingZ(ground, t) > 0, terrainSign) << "terrain triangle " << t;
  }
}

TEST(LevelDescription, AWallRisesFromItsFootAndStaysAtItsTop) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(
      levelgen::ParseLevelDescription("level walled\ncourse -100 100 12\n"
                                      "bump -20 40 5\nwall -105 -115 40\n",
                                      description, error))
      << error;
  ASSERT_EQ(description.course.walls.size(), 1u);
  const levelgen::Course& course = description.course;
  struct Case {
    float x;
    float height;
  };
  // Beyond the top, all the way to the terrain's edge, it stays at its
  // height; on the course it changes nothing.
  const Case cases[] = {{-300, 40}, {-115, 40}, {-110, 20}, {-105, 0}, {-100, 0}, {-20, 5}};
  for (const Case& c : cases) {
    EXPECT_NEAR(levelgen::RoadHeight(c.x, course), c.height, 1e-4f) << c.x;
  }
  float last = levelgen::RoadHeight(-105, course);
  for (float x = -106; x >= -115; x -= 1) {
    const float height = levelgen::RoadHeight(x, course);
    EXPECT_GT(height, last) << "rises all the way, at " << x;
    last = height;
  }
}

TEST(LevelDescription, APathRunsAlongTheCourseOnTheRoad) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(std::string(kDescription) + "path 1 -4 30\n",
                                              description, error))
      << error;
  // Points at -100, -70, ... 80 and the course's end, 4 m to the right.
  const auto& objects = description.level.objects;
  std::vector<const levelgen::ObjectRecord*> points;
  for (const auto& object : objects) {
    if (object.name.rfind("path1_", 0) == 0) {
      points.push_back(&object);
    }
  }
  ASSERT_EQ(points.size(), 8u);
  EXPECT_EQ(points.front()->name, "path1_1");
  EXPECT_EQ(points.back()->name, "path1_8");
  EXPECT_FLOAT_EQ(points.front()->position[0], -100);
  EXPECT_FLOAT_EQ(points[6]->position[0], 80);
  EXPECT_FLOAT_EQ(points.back()->position[0], 100);
  for (const auto* point : points) {
    EXPECT_FLOAT_EQ(point->position[1], -4);
    EXPECT_FLOAT_EQ(point->position[2],
                    levelgen::TerrainHeight(point->position[0], -4, 10, description.course));
  }
}

TEST(LevelDescription, BadStatementsNameTheirLine) {
  const struct {
    const char* line;
  } cases[] = {
      {"course 100 -100 12"},  // ends before it starts
      {"course -100 100 0"},   // no width
      {"bump 0 0 3"},          // no length
      {"wall -105 -105 40"},   // no run
      {"wall -105 -110"},
      {"terrain hills.msh 300 100 300 300 5"},  // more vertices than 16-bit indices reach
      {"terrain hills.msh 300 100 0 20 5"},
      {"chunks 2 2 simple.fx grass.dds"},  // no terrain before it
      {"terrain hills.msh 300 100 60 20 5\nchunks 7 2 simple.fx grass.dds"},  // 60 / 7
      {"terrain hills.msh 300 100 60 20 5\nchunks 0 2 simple.fx grass.dds"},
      {"terrain hills.msh 300 100 60 20 5\nchunks 2 2 simple.fx"},
      {"road"},
      {"ring 180 70 16"},  // not a statement
      {"object crate1 1 2 up"},
      {"object crate1 1 2 0 tilt 5"},
      {"path 0 0 10"},  // no course before it
      {"course -100 100 12\npath 3 0 10"},
      {"course -100 100 12\npath 0 0 0"},
  };
  for (const auto& c : cases) {
    levelgen::LevelDescription description;
    std::string error;
    const std::string text = std::string("level bad\n") + c.line + "\n";
    EXPECT_FALSE(levelgen::ParseLevelDescription(text, description, error)) << c.line;
    const std::string line = std::strchr(c.line, '\n') ? "line 3" : "line 2";
    EXPECT_NE(error.find(line), std::string::npos) << c.line << ": " << error;
  }
  levelgen::LevelDescription unnamed;
  std::string error;
  EXPECT_FALSE(levelgen::ParseLevelDescription("course -1 1 2\n", unnamed, error));
}

TEST(LevelDescription, TerrainChunksCoverTheWholeTerrainAndStandAtTheirCentres) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(
      std::string(kDescription) + "chunks 3 2 simple.fx level\\grass.dds\n", description, error))
      << error;
  const auto whole = levelgen::MakeTerrainMesh("hills", description.terrain, description.hillHeight,
                                               description.course);
  const auto chunks = levelgen::MakeTerrainChunks("hills", description);
  ASSERT_EQ(chunks.size(), 6u);
  // Every triangle of the whole terrain lies in exactly one chunk, at the
  // same place once the chunk's centre is added back.
  std::multiset<std::vector<float>> wholeTriangles, chunkTriangles;
  const auto add = [](std::multiset<std::vector<float>>& into, const meshgen::Node& node, float dx,
                      float dy) {
    for (size_t t = 0; t + 2 < node.indices.size(); t += 3) {
      std::vector<float> corners;
      for (size_t k = 0; k < 3; ++k) {
        const CPVertex& v = node.vertices[node.indices[t + k]];
        corners.insert(corners.end(), {v.x + dx, v.y + dy, v.z, v.nz, v.tu0, v.tv0});
      }
      into.insert(corners);
    }
  };
  add(wholeTriangles, whole.roots[0], 0, 0);
  for (const auto& chunk : chunks) {
    ASSERT_EQ(chunk.mesh.roots.size(), 1u);
    const meshgen::Node& node = chunk.mesh.roots[0];
    EXPECT_EQ(node.name, chunk.name);
    add(chunkTriangles, node, chunk.centre[0], chunk.centre[1]);
  }
  EXPECT_EQ(chunkTriangles, wholeTriangles);
  EXPECT_EQ(chunks.front().name, "hills_aa");
  EXPECT_FLOAT_EQ(chunks.front().centre[0], -100);
  EXPECT_FLOAT_EQ(chunks.front().centre[1], -25);
  EXPECT_EQ(chunks.back().name, "hills_cb");
  EXPECT_FLOAT_EQ(chunks.back().centre[0], 100);
  EXPECT_FLOAT_EQ(chunks.back().centre[1], 25);

  // Each chunk is an object record at its centre, with its model.
  const auto& objects = description.level.objects;
  ASSERT_GE(objects.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const auto& record = objects[objects.size() - 6 + i];
    EXPECT_EQ(record.name, chunks[i].name);
    EXPECT_EQ(record.position[0], chunks[i].centre[0]);
    EXPECT_EQ(record.position[1], chunks[i].centre[1]);
    EXPECT_EQ(record.position[2], 0);
  }
  EXPECT_EQ(levelgen::TerrainChunkModel("hills_ab", description),
            "// A piece of the terrain hills.msh, written by levelgen.\n"
            "mesh = hills_ab.msh\n\n[hills_ab]\neffectfile = simple.fx\n"
            "texturefile1 = level\\grass.dds\n");
}

TEST(LevelDescription, TheHillsAndTheRoadStandOnBoxesUnderTheirSurface) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(
      std::string(kDescription) + "chunks 3 2 simple.fx level\\grass.dds\n", description, error))
      << error;
  // A cell of the terrain rises up to this much from its lowest corner, and
  // runs of cells may share a box up to 0.3 m lower still.
  for (const auto& chunk : levelgen::MakeTerrainChunks("hills", description)) {
    ExpectBoxesUnderTheSurface(chunk.mesh.roots[0], -50, 50, -25, 25, 6.0f);
    // Runs of cells share boxes: fewer boxes than cells, kept in one part
    // per row.
    EXPECT_LT(BoxCount(chunk.mesh.roots[0]), 200u) << chunk.name;
    EXPECT_EQ(chunk.mesh.roots[0].children.size(), 10u) << chunk.name;
  }
  const auto road = levelgen::MakeRoadMesh("road", description.course, description.terrain);
  // The road's boxes fit it within the tolerance, on its slopes too.
  ExpectBoxesUnderTheSurface(road.roots[0], -100, 100, -6, 6, 0.31f);
}

namespace {

// The highest surface of a node over (x, y), through all its triangles.
std::optional<float> HighestSurface(const meshgen::Node& node, float x, float y) {
  std::optional<float> highest;
  for (size_t t = 0; t + 2 < node.indices.size(); t += 3) {
    meshgen::Node one;
    for (size_t k = 0; k < 3; ++k) {
      one.vertices.push_back(node.vertices[node.indices[t + k]]);
      one.indices.push_back(uint16_t(k));
    }
    if (const std::optional<float> z = SurfaceHeight(one, x, y); z && (!highest || *z > *highest)) {
      highest = z;
    }
  }
  return highest;
}

}  // namespace

// Along both sides of the road a kerb rises from under the asphalt's edge
// into a low wall, drawn as the road's child "road_edges" and standing in
// the ground the cars drive on: a car on the road keeps the road's height,
// one pushed to the edge meets a face that steepens as it climbs, shots
// strike the walls, and every face is drawn from outside.
TEST(LevelDescription, TheRoadsEdgesRiseIntoWallsInTheDrawnRoadAndTheGround) {
  levelgen::LevelDescription description;
  std::string error;
  ASSERT_TRUE(levelgen::ParseLevelDescription(kDescription, description, error)) << error;
  const levelgen::Course& course = description.course;
  const auto road = levelgen::MakeRoadMesh("road", course, description.terrain);
  const meshgen::Node* edges = nullptr;
  for (const meshgen::Node& child : road.roots[0].children) {
    edges = child.name == "road_edges" ? &child : edges;
  }
  ASSERT_NE(edges, nullptr);
  EXPECT_TRUE(edges->boxes.empty());
  const auto ground =
      levelgen::MakeDrivingGround("hills", description.terrain, description.hillHeight, course);
  ASSERT_EQ(ground.roots.size(), 1u);
  const auto terrain =
      levelgen::MakeTerrainMesh("hills", description.terrain, description.hillHeight, course);
  EXPECT_EQ(ground.roots[0].vertices.size(),
            terrain.roots[0].vertices.size() + edges->vertices.size());

  // Across the road (6 m either side) and its edges at places on the flat,
  // on slopes and on a bump's top: how far from the centre line, and the
  // least and most height over the road there.
  struct Across {
    float y;
    float low;
    float high;
  };
  const Across across[] = {{0, 0, 0},
                           {5.5f, 0, 0},
                           {6.3f, 0.03f, 0.1f},
                           {6.65f, 0.25f, 0.45f},
                           {6.78f, 0.45f, 0.7f},
                           {6.95f, 1.0f, 1.0f}};
  for (const float x : {-80.0f, -30.0f, -20.0f, 47.0f}) {
    // The road's height there, as the terrain's mesh has it.
    const float road = *SurfaceHeight(terrain.roots[0], x, 0);
    for (const float side : {-1.0f, 1.0f}) {
      for (const Across& a : across) {
        const std::optional<float> z = HighestSurface(ground.roots[0], x, side * a.y);
        ASSERT_TRUE(z) << x << ", " << side * a.y;
        const float over = *z - road;
        EXPECT_GE(over, a.low - 1e-3f) << x << ", " << side * a.y;
        EXPECT_LE(over, a.high + 1e-3f) << x << ", " << side * a.y;
      }
      // The kerb's face steepens as it climbs.
      float lastSlope = 0;
      for (float y = 6.1f; y < 6.8f; y += 0.05f) {
        const float slope = (*HighestSurface(ground.roots[0], x, side * (y + 0.02f)) -
                             *HighestSurface(ground.roots[0], x, side * (y - 0.02f))) /
                            0.04f;
        EXPECT_GE(slope, lastSlope - 1e-2f) << x << ", " << side * y;
        lastSlope = slope;
      }
    }
  }
  // Shots strike the walls where they are drawn: one of the road's boxes
  // stands under each wall's top, none under the kerb's face before it.
  for (const float x : {-80.3f, -20.3f, 47.3f}) {
    for (const float side : {-1.0f, 1.0f}) {
      EXPECT_TRUE(BoxesOver(road.roots[0], x, side * 6.5f).empty()) << x;
      const std::vector<const meshgen::BoxRecord*> boxes =
          BoxesOver(road.roots[0], x, side * 6.95f);
      ASSERT_EQ(boxes.size(), 1u) << x << ", " << side * 6.95f;
      const float top = boxes[0]->centre[2] + boxes[0]->half[2];
      const float wall = *HighestSurface(ground.roots[0], x, side * 6.95f);
      EXPECT_LE(top, wall + 1e-4f) << x;
      EXPECT_GT(top, wall - 0.31f) << x;
    }
  }
  // Every triangle turns its front (the side drawn) the way its normal
  // points: out of the kerb and the wall.
  for (size_t t = 0; t + 2 < edges->indices.size(); t += 3) {
    const CPVertex& a = edges->vertices[edges->indices[t]];
    const CPVertex& b = edges->vertices[edges->indices[t + 1]];
    const CPVertex& c = edges->vertices[edges->indices[t + 2]];
    const float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float facing = (u[1] * v[2] - u[2] * v[1]) * a.nx + (u[2] * v[0] - u[0] * v[2]) * a.ny +
                         (u[0] * v[1] - u[1] * v[0]) * a.nz;
    EXPECT_GT(facing, 0) << "triangle " << t / 3 << " at " << a.x << ", " << a.y;
  }
}

// The ground's mesh holds the terrain and the road's edges within 16-bit
// indices; a description that needs more is refused, without a road it is
// not.
TEST(LevelDescription, TheTerrainWithTheRoadsEdgesStaysWithinSixteenBitIndices) {
  const std::string terrain =
      "level big\ncourse -100 100 12\nterrain hills.msh 300 100 255 250 5\n";
  levelgen::LevelDescription description;
  std::string error;
  EXPECT_TRUE(levelgen::ParseLevelDescription(terrain, description, error)) << error;
  EXPECT_FALSE(levelgen::ParseLevelDescription(terrain + "road road.msh\n", description, error));
  EXPECT_NE(error.find("16-bit"), std::string::npos) << error;
}
