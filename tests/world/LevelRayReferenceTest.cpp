// The projectile benchmarks' yardstick, Bullet's world ray test over the
// level tree's collision boxes, must answer the rays as the tree does, or
// its figures compare unlike work.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "RandomRay.h"
#include "engine/PConfig.h"
#include "support/LevelRayBoxes.h"
#include "world/PGameObject.h"
#include "world/PLevelBranch.h"
#include "world/PRay.h"

namespace {

class LevelRayReferenceTest : public ::testing::Test {
 protected:
  // Resets the global settings to a fresh CPSettings so that no value left by an earlier test
  // changes how the boxes or the tree behave.
  void SetUp() override { g_Settings = CPSettings(); }

  // Makes a box object whose bounding box and single collision box share the half extents `half`,
  // then places and turns it and lists it for the tree; the fixture keeps ownership in m_objects,
  // so the pointer returned lasts until m_objects is cleared.
  CPGameObject* Add(const PVector3& position, const PVector3& half,
                    const PQuaternion& orientation = PQuaternion(0, 0, 0, 1)) {
    // Names follow the count so far, giving "box0", "box1" and so on.
    m_objects.push_back(std::make_unique<CPGameObject>("box" + std::to_string(m_objects.size())));
    CPGameObject* object = m_objects.back().get();
    object->SetBoundingBox(CPBoundingBox(PVector3(), half));
    object->AddCollisionBox(CPBoundingBox(PVector3(), half));
    object->SetPosition(position);
    object->SetOrientation(orientation);
    m_list.push_back(object);
    return object;
  }

  // Turned boxes, a stretched one placed on its object, a part on a parent, one
  // that takes no rays, and a part on an object with no box of its own.
  void Build(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-60, 60), height(0, 6), size(0.2f, 4), angle(-3, 3);
    for (int i = 0; i < 80; ++i) {
      // The height draw is 0 to 6, so z is at least 0.1; the rotation axis is therefore never the
      // zero vector.
      const PVector3 axis(place(random), place(random), height(random) + 0.1f);
      Add(PVector3(place(random), place(random), height(random)),
          PVector3(size(random), size(random), size(random)),
          QuaternionRotationAxis(axis, angle(random)));
    }
    // Besides its unit box, this object gets a second collision box (half extents 1, 2, 0.5) that
    // is scaled by 2 in x, turned and moved 3 along z by its local matrix.
    CPGameObject* stretched = Add(PVector3(5, 5, 1), PVector3(1, 1, 1));
    CPBoundingBox turned(PVector3(), PVector3(1, 2, 0.5f));
    turned.SetLocalMatrix(MatrixScaling(2, 1, 1) * MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) *
                          MatrixTranslation(0, 0, 3));
    stretched->AddCollisionBox(turned);
    // The tree finds an object by its own box, which holds its collision.
    stretched->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 2), PVector3(5, 5, 5)));

    // The part has a collision box but sits only under the parent and is not in m_list, so the
    // tree can reach it only through the parent.
    CPGameObject* parent = Add(PVector3(-20, 10, 1), PVector3(3, 3, 3));
    CPSmartPtr<CPGameObject> part = new CPGameObject("part");
    part->AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
    part->SetPosition(PVector3(2, 0, 1));
    parent->AddChild(part);

    // This box takes no rays; the reference leaves it out, as the count asserted below shows.
    Add(PVector3(0, -20, 1), PVector3(4, 4, 4))->SetCollision(false);

    // The "bare" object gets no collision box of its own; its only one is on the child "held", and
    // its bounding box (half 3) encloses the child's (half 2).
    m_objects.push_back(std::make_unique<CPGameObject>("bare"));
    CPGameObject* bare = m_objects.back().get();
    CPSmartPtr<CPGameObject> held = new CPGameObject("held");
    held->AddCollisionBox(CPBoundingBox(PVector3(), PVector3(2, 2, 2)));
    bare->AddChild(held);
    bare->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(3, 3, 3)));
    bare->SetPosition(PVector3(20, -20, 1));
    m_list.push_back(bare);
    // Transforms are updated before the tree is built from m_list.
    Place();
  }

  void Place() {
    for (const auto& object : m_list) {
      object->UpdateTransform();
    }
  }

  std::vector<std::unique_ptr<CPGameObject>> m_objects;
  CPLevelBranch::ObjectList m_list;
};

// The distance at which the object alone takes the segment.
float DistanceAlone(const CPGameObject& object, const PVector3& origin, const PVector3& direction,
                    float length) {
  // Returns `length` unchanged when the object is not hit; on a hit, RayTest shortens ray.length
  // to the hit distance. The const_cast is there because RayTest is not const.
  CPRay ray;
  ray.origin = origin;
  ray.direction = direction;
  ray.length = length;
  const_cast<CPGameObject&>(object).RayTest(ray);
  return ray.length;
}

}  // namespace

TEST_F(LevelRayReferenceTest, BulletsRaysHitWhatTheTreeHitsAtTheSameDistance) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // The level is rebuilt for each seed, so the objects from the previous seed are dropped first.
    m_objects.clear();
    m_list.clear();
    Build(seed);
    CPLevelBranch root;
    root.Build(m_list);
    // Split(0) is called on the tree before the reference boxes are taken from it.
    root.Split(0);
    // The reference gets 85 boxes: 80 random ones, 2 on the stretched object, the parent's and the
    // part's, and "held"; the object with collision turned off adds none.
    const LevelRayBoxes reference(root);
    // Every box but the collision-less object's.
    ASSERT_EQ(reference.GetBoxCount(), 80u + 5u) << "seed " << seed;

    // Multiplying the seed gives the rays a random stream different from the one that placed the
    // boxes.
    std::mt19937 random(seed * 7919u);
    // Ray heights from -1 to 8 reach below the floor at z 0 and over most of the boxes, so both
    // misses and hits occur.
    std::uniform_real_distribution<float> place(-70, 70), height(-1, 8), length(1, 150);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
      CPRay ray = RandomRay(random, place, height, length);
      // The asked length is kept because a hit shortens ray.length, and the reference must be cast
      // over the same segment.
      const float asked = ray.length;
      const bool hit = root.RayTest(ray);
      const IReferenceBoxRays::RayHit expected =
          reference.Rays().CastRay(ray.origin, ray.direction, asked);
      // A negative box index from the reference means a miss; if the two disagree on hit or miss,
      // the rest of that seed is not checked.
      ASSERT_EQ(hit, expected.box >= 0) << "seed " << seed << " ray " << i;
      if (!hit) {
        continue;
      }
      ++hits;
      EXPECT_NEAR(ray.length, expected.distance, 2e-3f) << "seed " << seed << " ray " << i;
      // Two boxes met at one point to the rounding may go either way.
      const CPGameObject* owner = reference.GetOwner(expected.box);
      // When the two pick different objects, the reference's object, tested alone over the same
      // segment, must be hit at the tree's distance within 1e-4.
      if (ray.hitObject != owner) {
        EXPECT_NEAR(DistanceAlone(*owner, ray.origin, ray.direction, asked), ray.length, 1e-4f)
            << "seed " << seed << " ray " << i;
      }
    }
    // At least 200 of the 2000 rays must hit, so that the distance checks have enough cases.
    EXPECT_GT(hits, 200) << "seed " << seed;
  }
}

TEST_F(LevelRayReferenceTest, ARayFromInsideABoxHitsAtItsStart) {
  Add(PVector3(0, 0, 0), PVector3(2, 2, 2));
  Place();
  CPLevelBranch root;
  root.Build(m_list);
  const LevelRayBoxes reference(root);
  CPRay ray;
  // The origin lies 0.5 along x, inside the box that spans -2 to 2, so the ray starts inside it.
  ray.origin = PVector3(0.5f, 0, 0);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 10;
  ASSERT_TRUE(root.RayTest(ray));
  const IReferenceBoxRays::RayHit expected =
      reference.Rays().CastRay(ray.origin, ray.direction, 10);
  // Index 0 is the only box in this level.
  EXPECT_EQ(expected.box, 0);
  EXPECT_NEAR(expected.distance, ray.length, 1e-4f);
}

TEST_F(LevelRayReferenceTest, AMovedObjectIsFoundWhereItNowStands) {
  CPGameObject* object = Add(PVector3(10, 0, 0), PVector3(1, 1, 1));
  Add(PVector3(-30, 0, 0), PVector3(1, 1, 1));
  Place();
  CPLevelBranch root;
  root.Build(m_list);
  // The reference is not const so that Refresh can be called after the move.
  LevelRayBoxes reference(root);
  object->SetPosition(PVector3(20, 0, 0));
  object->UpdateTransform();
  // Refresh is called after the object moves and its transform is updated; the cast below must
  // then find the object at its new place.
  reference.Refresh();
  const IReferenceBoxRays::RayHit hit =
      reference.Rays().CastRay(PVector3(0, 0, 0), PVector3(1, 0, 0), 50);
  EXPECT_EQ(reference.GetOwner(hit.box), object);
  // The box now spans 19 to 21 in x, so a ray from the origin along +x meets it at 19. The box at
  // -30 lies behind the ray.
  EXPECT_NEAR(hit.distance, 19, 1e-3f);
}
