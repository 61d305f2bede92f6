// The level tree's ray test against a plain test of every object it holds,
// taken leaf by leaf in the tree's order: the same answer to the bit (hit,
// length, face plane, object), including which of two objects hit at the
// same distance wins, for short and long rays, rays along box faces,
// axis-parallel rays with negative zeros and rays of no length.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/PConfig.h"
#include "world/PGameObject.h"
#include "world/PLevelBranch.h"
#include "world/PRay.h"

namespace {

class LevelBranchRayOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { g_Settings = CPSettings(); }

  CPGameObject* Add(const PVector3& position, const PVector3& half) {
    m_objects.push_back(std::make_unique<CPGameObject>("box" + std::to_string(m_objects.size())));
    CPGameObject* object = m_objects.back().get();
    object->SetBoundingBox(CPBoundingBox(PVector3(), half));
    object->AddCollisionBox(CPBoundingBox(PVector3(), half));
    object->SetPosition(position);
    object->UpdateTransform();
    m_list.push_back(object);
    return object;
  }

  // Scattered boxes, and pairs whose front faces (towards -x) share a plane
  // and overlap: a ray along +x through the overlap hits both at the same
  // distance. The pair's centres differ, so each has a leaf of its own, and
  // the one listed second has the larger centre, which the tree takes first.
  void Build(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-100, 100), height(0, 10), size(0.2f, 4);
    for (int i = 0; i < 150; ++i) {
      Add(PVector3(place(random), place(random), height(random)),
          PVector3(size(random), size(random), size(random)));
    }
    std::uniform_int_distribution<int> spot(-90, 90);
    for (int i = 0; i < 12; ++i) {
      // Whole coordinates and halves keep the shared face exact.
      const PVector3 centre(float(spot(random)), float(spot(random)), 4);
      Add(centre, PVector3(1, 1, 1));
      Add(centre + PVector3(0.5f, 1, 0), PVector3(1.5f, 1, 1));
      m_pairs.push_back(centre);
    }
  }

  static void CollectInTreeOrder(const CPLevelBranch& node, std::vector<CPGameObject*>& out) {
    if (node.GetFirstChild()) {
      CollectInTreeOrder(*node.GetFirstChild(), out);
      CollectInTreeOrder(*node.GetSecondChild(), out);
      return;
    }
    for (const auto& held : node.GetObjects()) {
      out.push_back(held.Get());
    }
  }

  std::vector<std::unique_ptr<CPGameObject>> m_objects;
  CPLevelBranch::ObjectList m_list;
  std::vector<PVector3> m_pairs;
};

bool TestEach(const std::vector<CPGameObject*>& objects, CPRay& ray) {
  bool hit = false;
  for (CPGameObject* object : objects) {
    hit = object->RayTest(ray) || hit;
  }
  return hit;
}

uint32_t Bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

// A zero whose sign is drawn.
float Zero(std::mt19937& random) {
  return random() % 2 ? -0.0f : 0.0f;
}

}  // namespace

TEST_F(LevelBranchRayOrderTest, EveryKindOfRayAnswersAsEachObjectInTheTreesOrder) {
  using Maker = std::function<CPRay(std::mt19937&)>;
  std::uniform_real_distribution<float> place(-110, 110), height(-2, 12), unit(0, 1);
  const auto around = [&](std::mt19937& random) {
    return PVector3(place(random), place(random), height(random));
  };
  // Within a few units of a box.
  const auto offset = [&](std::mt19937& random) {
    return PVector3(12 * unit(random) - 6, 12 * unit(random) - 6, 6 * unit(random) - 3);
  };
  const auto nearBox = [&](std::mt19937& random) {
    return m_list[random() % m_list.size()]->GetPosition() + offset(random);
  };
  const auto towards = [&](std::mt19937& random, const PVector3& origin, float length) {
    CPRay ray;
    ray.origin = origin;
    ray.direction = Vec3Normalize(around(random) - origin);
    ray.length = length;
    return ray;
  };
  // The shortest rays span one grid cell or a few, the longest the level.
  const struct {
    const char* kind;
    Maker make;
  } kinds[] = {
      {"short",
       [&](std::mt19937& r) {
         // Mostly aimed at a box from near it, ending short of it or past it.
         const PVector3 target = m_list[r() % m_list.size()]->GetPosition();
         CPRay ray = towards(r, r() % 4 ? target + offset(r) : around(r), 0);
         ray.direction = Vec3Normalize(target - ray.origin);
         ray.length = (0.5f + unit(r)) * Vec3Length(target - ray.origin);
         return ray;
       }},
      {"long", [&](std::mt19937& r) { return towards(r, around(r), 5 + 400 * unit(r)); }},
      {"no length",
       [&](std::mt19937& r) {
         // Half of them from the middle of a box.
         const CPGameObject& box = *m_list[r() % m_list.size()];
         return towards(r, r() % 2 ? box.GetPosition() : around(r), 0);
       }},
      {"axis-parallel with negative zeros",
       [&](std::mt19937& r) {
         CPRay ray;
         ray.origin = r() % 4 ? nearBox(r) : around(r);
         const float sign = r() % 2 ? 1.0f : -1.0f;
         PVector3 d;
         d.x = Zero(r);
         d.y = Zero(r);
         d.z = Zero(r);
         (r() % 3 == 0 ? d.x : r() % 2 ? d.y : d.z) = sign;
         ray.direction = d;
         ray.length = 0.5f + 40 * unit(r);
         return ray;
       }},
      {"along a face",
       [&](std::mt19937& r) {
         // In the plane of a box's -x face, across it along y or z.
         const CPAxisBox& box = m_list[r() % m_list.size()]->GetQueryBox();
         CPRay ray;
         ray.origin = PVector3(box.min.x, box.min.y - 1 + (box.max.y - box.min.y + 2) * unit(r),
                               box.min.z - 1 + (box.max.z - box.min.z + 2) * unit(r));
         const float sign = r() % 2 ? 1.0f : -1.0f;
         const float zero = Zero(r);
         ray.direction = r() % 2 ? PVector3(zero, sign, -zero) : PVector3(-zero, zero, sign);
         ray.length = 0.5f + 8 * unit(r);
         return ray;
       }},
      {"at a shared face",
       [&](std::mt19937& r) {
         const PVector3& centre = m_pairs[r() % m_pairs.size()];
         CPRay ray;
         ray.origin = PVector3(centre.x - 1.5f - 2 * unit(r), centre.y + unit(r),
                               centre.z - 0.9f + 1.8f * unit(r));
         ray.direction = PVector3(1, Zero(r), Zero(r));
         ray.length = 4;
         return ray;
       }},
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    m_objects.clear();
    m_list.clear();
    m_pairs.clear();
    Build(seed);
    CPLevelBranch root;
    root.Build(m_list);
    root.Split(0);
    std::vector<CPGameObject*> ordered;
    CollectInTreeOrder(root, ordered);
    ASSERT_EQ(ordered.size(), m_list.size());
    int ties = 0;
    for (const auto& kind : kinds) {
      std::mt19937 random(seed * 7919u + uint32_t(kind.kind[0]));
      int hits = 0;
      for (int i = 0; i < 600; ++i) {
        const CPRay asked = kind.make(random);
        CPRay tree = asked;
        CPRay each = asked;
        const bool treeHit = root.RayTest(tree);
        const bool eachHit = TestEach(ordered, each);
        const std::string where = std::string(kind.kind) + ", seed " + std::to_string(seed) +
                                  ", ray " + std::to_string(i);
        ASSERT_EQ(treeHit, eachHit) << where;
        EXPECT_EQ(tree.hitObject, each.hitObject) << where;
        EXPECT_EQ(tree.scriptOwner, each.scriptOwner) << where;
        EXPECT_EQ(Bits(tree.length), Bits(each.length)) << where;
        EXPECT_EQ(Bits(tree.plane.a), Bits(each.plane.a)) << where;
        EXPECT_EQ(Bits(tree.plane.b), Bits(each.plane.b)) << where;
        EXPECT_EQ(Bits(tree.plane.c), Bits(each.plane.c)) << where;
        EXPECT_EQ(Bits(tree.plane.d), Bits(each.plane.d)) << where;
        hits += treeHit;
        // A tie: another object alone hits at the winner's distance.
        if (treeHit && tree.length > 0) {
          for (CPGameObject* object : ordered) {
            CPRay alone = asked;
            if (object != tree.hitObject && object->RayTest(alone) &&
                Bits(alone.length) == Bits(tree.length)) {
              ++ties;
              break;
            }
          }
        }
      }
      EXPECT_GT(hits, 30) << kind.kind << ", seed " << seed;
    }
    EXPECT_GT(ties, 100) << "seed " << seed;
  }
}
