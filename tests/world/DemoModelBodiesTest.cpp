// The demo's props, debris and enemies: each box of the body, and each box
// that rays are tested against, lies within what is drawn of the model (give
// or take a few centimetres), so the model is struck, pushed and rests where
// it is seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Render/PAnimation.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

constexpr float kSlack = 0.05f;

TEST(DemoModelBodies, EachBodyBoxLiesWithinTheDrawnModel) {
  TempDir dir;
  std::filesystem::current_path(BuiltGameDir());
  CPAnimationManager animations;
  CPObjectLoader loader;
  for (const char* model : {"barrel.rdf", "crate.rdf", "crate_piece.rdf", "barrel_piece.rdf",
                            "zombie.rdf", "robot.rdf", "alien.rdf"}) {
    SCOPED_TRACE(model);
    const std::unique_ptr<CPGameObject> root(loader.Load(model, 20).Get());
    ASSERT_TRUE(root);
    const CPPhysicData* body = root->GetPhysicData();
    // The model and its parts at the origin.
    root->UpdateTransform();
    const PVector3& low = root->GetCullBox().min;
    const PVector3& high = root->GetCullBox().max;
    int boxes = 0;
    const std::vector<CPGeometryRecord> none;
    for (const CPGeometryRecord& record : body ? body->GetGeometries() : none) {
      if (record.kind != GEOMETRY_BOX) {
        continue;
      }
      ++boxes;
      // Width along x, height along z, depth along y.
      const PVector3 half(record.boxSize.x / 2, record.boxSize.z / 2, record.boxSize.y / 2);
      const PVector3 from = record.position - half;
      const PVector3 to = record.position + half;
      EXPECT_GE(from.x, low.x - kSlack);
      EXPECT_GE(from.y, low.y - kSlack);
      EXPECT_GE(from.z, low.z - kSlack);
      EXPECT_LE(to.x, high.x + kSlack);
      EXPECT_LE(to.y, high.y + kSlack);
      EXPECT_LE(to.z, high.z + kSlack);
    }
    // The props and debris have bodies, the enemies boxes for rays.
    EXPECT_TRUE(boxes > 0 || !root->GetCollisionBoxes().empty());
    // The boxes rays meet, of the model and its parts.
    const CPAxisBox& struck = root->GetQueryBox();
    EXPECT_GE(struck.min.z, low.z - kSlack);
    EXPECT_LE(struck.max.z, high.z + kSlack);
  }
}

}  // namespace
