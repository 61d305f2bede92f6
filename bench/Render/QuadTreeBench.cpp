// Culling 5000 static objects against the view volume and the drawing
// distance: the quadtree ("quadlevels" 5 over a 2000 x 2000 level) beside a
// flat loop over the same leaves, in the same iterations. The tree culls per
// leaf and lets a drawn leaf's objects all through, so the loop answers at
// the same grain: it tests every leaf's box plainly, with the same distance
// and view-volume tests, and must let the same objects through (the program
// fails when the counts differ). The camera stands in the level looking
// across it with its far plane at the demo's drawing distance (the setting
// "distance"), as the level's view camera has it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PQuadTree.h"
#include "ThreadClock.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "world/PGameObject.h"

namespace {

constexpr int kObjects = 5000;
constexpr float kHalfLevel = 1000;

// A reproducible spread: the game's generator formula.
uint32_t g_seed = 1;
float Random01() {
  g_seed = g_seed * 214013 + 2531011;
  return float((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

// A leaf that holds objects: its box and how many.
struct FlatLeaf {
  CPAxisBox box;
  size_t objects = 0;
};

std::vector<FlatLeaf> FlatLeaves(const CPQuadTree& node) {
  std::vector<FlatLeaf> leaves;
  if (node.IsLeaf()) {
    if (!node.GetObjects().empty()) {
      leaves.push_back({node.GetBox(), node.GetObjects().size()});
    }
    return leaves;
  }
  for (int i = 0; i < CPQuadTree::kChildCount; ++i) {
    for (const FlatLeaf& leaf : FlatLeaves(*node.GetChild(i))) {
      leaves.push_back(leaf);
    }
  }
  return leaves;
}

void QuadTreeCulling(benchmark::State& state) {
  g_Settings = CPSettings();
  g_Settings.quadlevels = 5;
  const auto distance = float(g_Settings.distance);
  std::vector<std::unique_ptr<CPGameObject>> objects;
  std::vector<CPRenderNode*> nodes;
  for (int i = 0; i < kObjects; ++i) {
    auto object = std::make_unique<CPGameObject>("prop");
    object->SetPosition(PVector3((Random01() * 2 - 1) * kHalfLevel,
                                 (Random01() * 2 - 1) * kHalfLevel, Random01() * 10));
    object->UpdateTransform();
    nodes.push_back(object.get());
    objects.push_back(std::move(object));
  }
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(kHalfLevel, kHalfLevel, 100));
  root.Build(nodes, 0);

  CPPerspectiveCamera camera;
  camera.SetEye(PVector3(-200, -300, 5));
  camera.SetTarget(PVector3(200, 300, 0));
  camera.SetUp(PVector3(0, 0, 1));
  camera.SetFov(1.0995574f);
  camera.SetNear(0.5f);
  camera.SetFar(distance);
  camera.Update();

  // A leaf is drawn within the distance times how much farther the view
  // volume's far corners lie than its far plane.
  float reach = distance;
  for (const float x : {-1.0f, 1.0f}) {
    for (const float y : {-1.0f, 1.0f}) {
      const PVector3 corner =
          Vec3TransformCoord(PVector3(x, y, 1), camera.GetViewProjectionInverse());
      reach = std::max(reach, Vec3Length(corner - camera.GetEye()));
    }
  }
  const PVector3 eye = camera.GetEye();
  const std::vector<FlatLeaf> leaves = FlatLeaves(root);

  size_t treeCount = 0;
  size_t flatCount = 0;
  double treeTime = 0;
  double flatTime = 0;
  for (auto _ : state) {
    double start = ThreadCpuMicroseconds();
    for (int pass = 0; pass < 100; ++pass) {
      size_t count = 0;
      root.VisitVisibleLeaves(
          camera, [&count](const CPQuadTree& leaf) { count += leaf.GetObjects().size(); });
      treeCount = count;
      benchmark::DoNotOptimize(count);
    }
    double end = ThreadCpuMicroseconds();
    treeTime += end - start;
    start = end;
    for (int pass = 0; pass < 100; ++pass) {
      size_t count = 0;
      for (const FlatLeaf& leaf : leaves) {
        const CPAxisBox& box = leaf.box;
        const float dx = std::max({box.min.x - eye.x, 0.0f, eye.x - box.max.x});
        const float dy = std::max({box.min.y - eye.y, 0.0f, eye.y - box.max.y});
        const float dz = std::max({box.min.z - eye.z, 0.0f, eye.z - box.max.z});
        if (dx * dx + dy * dy + dz * dz < reach * reach && camera.IsBoxVisible(box.min, box.max)) {
          count += leaf.objects;
        }
      }
      flatCount = count;
      benchmark::DoNotOptimize(count);
    }
    flatTime += ThreadCpuMicroseconds() - start;
  }
  if (treeCount != flatCount || treeCount == 0) {
    state.SkipWithError("the tree and the flat loop let different objects through");
    return;
  }
  const double passes = double(state.iterations()) * 100;
  state.counters["tree_us"] = treeTime / passes;
  state.counters["flat_us"] = flatTime / passes;
  state.counters["flat/tree"] = flatTime / treeTime;
  state.counters["objects"] = double(treeCount);
  state.counters["leaves"] = double(leaves.size());
}
BENCHMARK(QuadTreeCulling)->Unit(benchmark::kMillisecond);

}  // namespace
