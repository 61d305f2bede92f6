// Scene objects with their scripts and tasks, ray tests and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "engine/ObjectHandle.h"
#include "engine/script/PScriptManager.h"
#include "platform/Random.h"
#include "support/ScriptTestSupport.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

// A task standing in for a particle system visual.
class FakeSystem : public CPTask {
 public:
  void Update() override {}
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "FakeSystem"; }
};

class ScriptedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteList("crate t_level\n");
    WriteScript("crate", "while true do Update() end\n");
    ASSERT_TRUE(scripts.LoadList());
    script = scripts.GetScript("crate");
    ASSERT_TRUE(script);
  }
  // The queued commands, oldest first, as "name(params)".
  std::vector<std::string> Commands() { return TakeCommandTexts(*script); }

  TempDir dir;
  LogCapture log;
  CPScriptManager scripts;
  CPKernel kernel;
  CPSmartPtr<CPLuaScript> script;
};

CPBoundingBox Box(const PVector3& centre, float half) {
  return CPBoundingBox(centre, PVector3(half, half, half));
}

CPRay Ray(const PVector3& origin, const PVector3& direction, float length) {
  CPRay ray;
  ray.origin = origin;
  ray.direction = direction;
  ray.length = length;
  ray.plane = PPlane(9, 9, 9, 9);
  return ray;
}

}  // namespace

// A script, or the empty script of a name the script manager does not know,
// makes the object and its direct children dynamic; an empty one also takes
// the object's script away.
TEST_F(ScriptedObjectTest, ScriptsMakeTheObjectAndItsChildrenDynamic) {
  for (const bool withScript : {true, false}) {
    SCOPED_TRACE(withScript ? "a script" : "no script");
    CPGameObject root("root");
    auto* child = new CPGameObject("child");
    auto* grandchild = new CPGameObject("grandchild");
    root.AddChild(child);
    child->AddChild(grandchild);
    root.SetScript(script);
    if (!withScript) {
      root.SetScript(nullptr);
    }
    EXPECT_EQ(root.GetScript().Get(), withScript ? script.Get() : nullptr);
    EXPECT_FALSE(root.IsStatic());
    EXPECT_FALSE(child->IsStatic());
    EXPECT_TRUE(grandchild->IsStatic());
  }
  CPGameObject unknown("unknown");
  unknown.SetScript(scripts.GetScript("nosuchscript"));
  EXPECT_FALSE(unknown.IsStatic());
  EXPECT_FALSE(unknown.GetScript());
}

TEST_F(ScriptedObjectTest, ActivationRegistersTasksAndTellsTheScript) {
  CPGameObject root("root");
  auto* part = new CPGameObject("part");
  root.AddChild(part);
  auto* system = new FakeSystem();
  part->SetRenderObject(RENDERKIND_PSYSTEM, system);
  root.SetScript(script);
  EXPECT_FALSE(root.IsStatic());
  EXPECT_FALSE(part->IsStatic()) << "a script makes its object's children dynamic";
  EXPECT_EQ(part->GetScriptOwner(), &root);

  root.Activate(200);
  EXPECT_TRUE(part->IsActive());
  EXPECT_TRUE(system->IsStarted());
  EXPECT_EQ(system->GetPriority(), 200);
  EXPECT_TRUE(script->IsStarted());
  root.Activate(200);
  // The parameter is the object's handle, which a script can look up.
  const std::string handle = HandleToString(GetObjectHandle(&root));
  EXPECT_EQ(FindHandleObject(StringToHandle(handle)), &root);
  EXPECT_EQ(Commands(), std::vector<std::string>{"add_object(" + handle + ")"});

  root.Damage(PVector3(), PVector3(), 12.5f, false, false);
  root.Damage(PVector3(), PVector3(), 3, false, true);
  EXPECT_EQ(Commands(), std::vector<std::string>{"damage(12.50)"});

  root.Deactivate();
  root.Deactivate();
  EXPECT_FALSE(system->IsStarted());
  EXPECT_FALSE(part->IsActive());
  EXPECT_EQ(Commands(), std::vector<std::string>{"delete_object(" + handle + ")"});

  // An invisible particle system is not started.
  part->SetVisible(false);
  root.Activate(20);
  EXPECT_FALSE(system->IsStarted());
  root.Deactivate();
  Commands();
}

namespace {

// Two children of the root, each a box of side 2 on the x axis: at 0 and at 10.
std::pair<CPGameObject*, CPGameObject*> NearAndFar(CPGameObject& root) {
  auto* near = new CPGameObject("near");
  auto* far = new CPGameObject("far");
  root.AddChild(near);
  root.AddChild(far);
  near->AddCollisionBox(Box(PVector3(0, 0, 0), 1));
  far->AddCollisionBox(Box(PVector3(10, 0, 0), 1));
  root.UpdateTransform();
  return {near, far};
}

}  // namespace

TEST(GameObjectRayTest, HitsShortenTheRayAndInsideIsLengthZero) {
  CPGameObject root("root");
  const auto [near, far] = NearAndFar(root);

  CPRay ray = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 100);
  EXPECT_TRUE(root.RayTest(ray));
  EXPECT_FLOAT_EQ(ray.length, 4);
  EXPECT_EQ(ray.hitObject, near) << "the nearest hit wins";
  EXPECT_EQ(ray.scriptOwner, &root);
  EXPECT_LT(ray.plane.a, 0) << "the face facing the ray";
  EXPECT_EQ(ray.plane.b, 0);

  CPRay inside = Ray(PVector3(0.5f, 0, 0), PVector3(1, 0, 0), 100);
  EXPECT_TRUE(root.RayTest(inside));
  EXPECT_EQ(inside.length, 0);
  EXPECT_EQ(inside.hitObject, near);
  EXPECT_EQ(inside.plane, PPlane(9, 9, 9, 9)) << "a hit from inside leaves the plane";

  CPRay shortRay = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 3.9f);
  EXPECT_FALSE(root.RayTest(shortRay));

  CPRay ignoring = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 100);
  ignoring.ignore = near;
  EXPECT_TRUE(root.RayTest(ignoring));
  EXPECT_EQ(ignoring.hitObject, far);
  ignoring = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 100);
  ignoring.ignore = &root;
  EXPECT_FALSE(root.RayTest(ignoring)) << "an ignored parent hides its descendants";

  root.SetCollision(false);
  CPRay off = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 100);
  EXPECT_FALSE(root.RayTest(off));
  EXPECT_FALSE(off.hitObject);
}

// The frame's walks over the children (transforms, ray tests) follow every
// change of the children: added, copied with their parent, deleted on their
// own.
TEST(GameObjectRayTest, TheWalksFollowChildrenAddedCopiedAndDeleted) {
  CPGameObject root("root");
  const auto [near, far] = NearAndFar(root);

  CPGameObject copy("copy");
  copy.CopyFrom(root);
  copy.SetPosition(PVector3(0, 5, 0));
  copy.UpdateTransform();
  CPRay copied = Ray(PVector3(-5, 5, 0), PVector3(1, 0, 0), 100);
  EXPECT_TRUE(copy.RayTest(copied));
  EXPECT_FLOAT_EQ(copied.length, 4);
  EXPECT_EQ(copied.hitObject, copy.GetChild("near").Get()) << "the copy's own child";

  delete near;
  CPRay ray = Ray(PVector3(-5, 0, 0), PVector3(1, 0, 0), 100);
  EXPECT_TRUE(root.RayTest(ray));
  EXPECT_FLOAT_EQ(ray.length, 14) << "the deleted child is passed over";
  EXPECT_EQ(ray.hitObject, far);
  root.SetPosition(PVector3(0, 0, 2));
  root.UpdateTransform();
  EXPECT_EQ(far->GetQueryBox().centre, PVector3(10, 0, 2)) << "the remaining child moved";
}

namespace {

// Whether the segment meets the box grown by a margin above the rounding of
// the face tests: the exact test alone may round a segment that ends at a
// corner off the box, while the faces find the hit.
bool SegmentMeetsGrownBox(const CPAxisBox& box, const CPRay& ray) {
  const float scale =
      std::max({std::fabs(ray.origin.x), std::fabs(ray.origin.y), std::fabs(ray.origin.z)}) +
      ray.length;
  const float margin = 1e-3f + 1e-4f * scale;
  CPAxisBox grown = box;
  grown.half = grown.half + PVector3(margin, margin, margin);
  return grown.IntersectsSegment(ray.origin, ray.direction, ray.length);
}

// Every box's exact tests, as a ray test made them before boxes away from the
// segment were passed over: the start inside, else the six faces.
bool EveryBoxExactly(const CPGameObject& object, CPRay& ray) {
  if (!SegmentMeetsGrownBox(object.GetQueryBox(), ray)) {
    return false;
  }
  bool hit = false;
  for (const CPBoundingBox& box : object.GetCollisionBoxes()) {
    bool inside = true;
    for (const PPlane& plane : box.GetPlanes()) {
      inside = inside && PlaneDotCoord(plane, ray.origin) <= 0;
    }
    if (inside) {
      ray.length = 0;
      hit = true;
    } else if (box.IntersectRay(ray.origin, ray.direction, &ray.length, &ray.plane)) {
      hit = true;
    }
  }
  return hit;
}

bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A number between the two from the game's random sequence.
float RandomBetween(float low, float high) {
  return low + (high - low) * float(Rand()) / float(kRandMax);
}

}  // namespace

namespace {

// Turned boxes, some flat as a road's, about the object's origin.
void AddTurnedBoxes(CPGameObject& object, int count) {
  for (int i = 0; i < count; ++i) {
    CPBoundingBox box(
        PVector3(RandomBetween(-40, 40), RandomBetween(-40, 40), RandomBetween(-5, 5)),
        PVector3(RandomBetween(0.5f, 4), RandomBetween(0.5f, 4), i % 3 == 0 ? 0.001f : 1));
    box.SetLocalMatrix(
        MatrixRotationYawPitchRoll(RandomBetween(0, 6.3f), RandomBetween(-0.3f, 0.3f), 0));
    object.AddCollisionBox(box);
  }
}

// Casts rays at the object's boxes from about `around`: from anywhere,
// along faces and edges, from corners and inside boxes, ending before, at
// and past what they reach. Each must answer as every box's exact tests do.
// The number of rays that hit, or -1 at the first that answers otherwise.
int CastAtBoxes(CPGameObject& object, const PVector3& around, int rays) {
  const auto& boxes = object.GetCollisionBoxes();
  int hits = 0;
  for (int i = 0; i < rays; ++i) {
    const CPBoundingBox& box = boxes[size_t(Rand()) % boxes.size()];
    const auto& corners = box.GetCorners();
    const PVector3& a = corners[size_t(Rand()) % 8];
    const PVector3& b = corners[size_t(Rand()) % 8];
    PVector3 origin;
    PVector3 direction;
    switch (i % 5) {
      case 0:  // from anywhere near, at a corner
        origin =
            around + PVector3(RandomBetween(-50, 50), RandomBetween(-50, 50), RandomBetween(-8, 8));
        direction = a - origin;
        break;
      case 1:  // along an edge or a face diagonal, from a corner
        origin = a;
        direction = b - a;
        break;
      case 2:  // from inside, anywhere
        origin = (a + b) * 0.5f;
        direction = PVector3(RandomBetween(-1, 1), RandomBetween(-1, 1), RandomBetween(-1, 1));
        break;
      case 3:  // from afar, just past a corner
        origin = a + PVector3(RandomBetween(-30, 30), RandomBetween(-30, 30), RandomBetween(-3, 3));
        direction =
            b + PVector3(RandomBetween(-0.01f, 0.01f), RandomBetween(-0.01f, 0.01f), 0) - origin;
        break;
      default:  // from afar, through the box's middle
        origin = a + PVector3(RandomBetween(-30, 30), RandomBetween(-30, 30), RandomBetween(-3, 3));
        direction = (a + b) * 0.5f - origin;
        break;
    }
    if (Vec3LengthSq(direction) == 0) {
      continue;
    }
    direction = Vec3Normalize(direction);
    const float length = Vec3Length(a - origin) * RandomBetween(0.5f, 1.5f) + RandomBetween(0, 2);
    CPRay exact = Ray(origin, direction, length);
    CPRay ray = exact;
    const bool expected = EveryBoxExactly(object, exact);
    bool same = object.RayTest(ray) == expected && SameBits(ray.length, exact.length);
    for (int k = 0; k < 4; ++k) {
      same = same && SameBits((&ray.plane.a)[k], (&exact.plane.a)[k]);
    }
    if (!same) {
      ADD_FAILURE() << object.GetName() << " with " << boxes.size() << " boxes, ray " << i;
      return -1;
    }
    hits += expected ? 1 : 0;
  }
  return hits;
}

}  // namespace

TEST(GameObjectRayTest, PassingOverBoxesAwayFromTheSegmentKeepsEveryResultToTheBit) {
  SRand(11);
  // Far from the origin, where floats are coarse.
  CPGameObject object("terrain");
  object.SetPosition(PVector3(1500, -800, 30));
  AddTurnedBoxes(object, 60);
  object.UpdateTransform();
  EXPECT_GT(CastAtBoxes(object, PVector3(1500, -800, 30), 20000), 5000) << "the rays reach boxes";
}

TEST(GameObjectRayTest, RunsOfCollisionBoxesAnswerWhereTheBoxesNowAre) {
  // Too few boxes for runs, just enough, a ground part's count, whole runs.
  for (const int count :
       {int(CPGameObject::kChildRunsFrom) - 1, int(CPGameObject::kChildRunsFrom), 45, 64}) {
    SRand(uint32_t(count));
    CPGameObject holder("holder");
    auto* ground = new CPGameObject("ground");
    AddTurnedBoxes(*ground, count);
    holder.AddChild(ground);
    holder.SetPosition(PVector3(-900, 400, 10));
    holder.UpdateTransform();
    EXPECT_GT(CastAtBoxes(*ground, PVector3(-900, 400, 10), 3000), 600) << count;

    // Moved on its own, then with its parent: the rays go where the boxes
    // are now, and the runs must be there too.
    ground->SetPosition(PVector3(300, 0, 0));
    ground->UpdateTransform();
    EXPECT_GT(CastAtBoxes(*ground, PVector3(-600, 400, 10), 3000), 600) << count << " moved";
    holder.SetPosition(PVector3(2000, 2500, -20));
    holder.UpdateTransform();
    EXPECT_GT(CastAtBoxes(*ground, PVector3(2300, 2500, -20), 3000), 600)
        << count << " moved with its parent";

    // A box added after the update, at a corner of the query box that no
    // box holds, is still tested: a ray of no length from within it hits.
    const PVector3 corner = ground->GetQueryBox().min + PVector3(0.5f, 0.5f, 0.5f);
    CPRay before = Ray(corner, PVector3(1, 0, 0), 0);
    ASSERT_FALSE(ground->RayTest(before)) << count;
    ground->AddCollisionBox(Box(corner, 0.4f));
    CPRay exact = Ray(corner, PVector3(1, 0, 0), 0);
    CPRay ray = exact;
    ASSERT_TRUE(EveryBoxExactly(*ground, exact)) << count;
    EXPECT_TRUE(ground->RayTest(ray)) << count << " a box added";
  }
}

namespace {

// The ray test of an object and every descendant, each child tested in turn
// as before runs of children were passed over.
bool EveryChildExactly(CPGameObject& object, CPRay& ray) {
  if (!object.GetCollision() || &object == ray.ignore) {
    return false;
  }
  const float length = ray.length;
  bool hit = EveryBoxExactly(object, ray);
  if (hit) {
    ray.hitObject = &object;
    ray.scriptOwner = object.GetScriptOwner();
  }
  CPRay before = ray;
  before.length = length;
  if (!SegmentMeetsGrownBox(object.GetQueryBox(), before)) {
    return hit;
  }
  for (const auto& child : object.GetChildren()) {
    hit = EveryChildExactly(*child, ray) || hit;
  }
  return hit;
}

// A road of `parts` parts along x far from the origin, each a few turned
// boxes; every fifth part holds two small parts of its own.
void AddRoadParts(CPGameObject& road, int parts) {
  for (int i = 0; i < parts; ++i) {
    auto* part = new CPGameObject("part" + std::to_string(i));
    for (int k = 0; k < 3; ++k) {
      CPBoundingBox box(
          PVector3(10 * float(i) + RandomBetween(-4, 4), RandomBetween(-6, 6),
                   RandomBetween(-1, 1)),
          PVector3(RandomBetween(0.5f, 5), RandomBetween(0.5f, 3), k == 0 ? 0.001f : 1));
      box.SetLocalMatrix(
          MatrixRotationYawPitchRoll(RandomBetween(-0.2f, 0.2f), RandomBetween(-0.1f, 0.1f), 0));
      part->AddCollisionBox(box);
    }
    for (int k = 0; i % 5 == 0 && k < 2; ++k) {
      auto* post = new CPGameObject("post");
      post->AddCollisionBox(
          CPBoundingBox(PVector3(10 * float(i) + RandomBetween(-4, 4), RandomBetween(-8, 8), 2),
                        PVector3(0.2f, 0.2f, 2)));
      part->AddChild(post);
    }
    road.AddChild(part);
  }
}

}  // namespace

TEST(GameObjectRayTest, PassingOverRunsOfChildrenKeepsEveryResultToTheBit) {
  SRand(23);
  // Enough parts for runs, a part holding runs of its own, a road too short
  // for runs.
  CPGameObject road("road");
  road.SetPosition(PVector3(-2000, 700, 40));
  AddRoadParts(road, 61);
  AddRoadParts(*road.GetChildren()[3], 20);
  CPGameObject shortRoad("short");
  AddRoadParts(shortRoad, int(CPGameObject::kChildRunsFrom) - 1);
  road.UpdateTransform();
  shortRoad.UpdateTransform();

  // Rays along and across the road, from above and within it; then again
  // after a part moved and was updated alone (the road's boxes left as they
  // were) and after a part was added without an update.
  const auto castRays = [&](CPGameObject& object, const PVector3& at, float span, int count) {
    int hits = 0;
    for (int i = 0; i < count; ++i) {
      const PVector3 origin = at + PVector3(RandomBetween(-20, span + 20), RandomBetween(-12, 12),
                                            RandomBetween(-3, 6));
      PVector3 direction(RandomBetween(-1, 1), RandomBetween(-1, 1), RandomBetween(-0.5f, 0.2f));
      if (i % 3 == 0) {
        direction.x = 8 * direction.x;
      } else if (i % 3 == 1) {
        // At a part, somewhere about its middle.
        const auto& parts = object.GetChildren();
        const CPAxisBox& box = parts[size_t(Rand()) % parts.size()]->GetQueryBox();
        direction = box.centre +
                    PVector3(RandomBetween(-4, 4), RandomBetween(-4, 4), RandomBetween(-1, 1)) -
                    origin;
      }
      if (Vec3LengthSq(direction) == 0) {
        continue;
      }
      const float length =
          i % 3 == 1 ? Vec3Length(direction) * RandomBetween(0.9f, 1.3f) : RandomBetween(0.5f, 120);
      CPRay exact = Ray(origin, Vec3Normalize(direction), length);
      if (i % 7 == 0) {
        exact.ignore = object.GetChildren()[size_t(Rand()) % object.GetChildren().size()].Get();
      }
      CPRay ray = exact;
      const bool expected = EveryChildExactly(object, exact);
      EXPECT_EQ(object.RayTest(ray), expected) << object.GetName() << " ray " << i;
      EXPECT_TRUE(SameBits(ray.length, exact.length)) << object.GetName() << " ray " << i;
      EXPECT_EQ(ray.hitObject, exact.hitObject) << object.GetName() << " ray " << i;
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(SameBits((&ray.plane.a)[k], (&exact.plane.a)[k]))
            << object.GetName() << " ray " << i;
      }
      hits += expected ? 1 : 0;
    }
    return hits;
  };
  const PVector3 roadStart(-2000, 700, 40);
  EXPECT_GT(castRays(road, roadStart, 600, 4000), 600) << "the rays reach parts";
  EXPECT_GT(castRays(shortRoad, PVector3(), 150, 600), 80);

  CPGameObject& moved = *road.GetChildren()[40];
  moved.SetPosition(PVector3(-150, 3, 1));
  moved.UpdateTransform();
  EXPECT_GT(castRays(road, roadStart, 600, 2000), 300) << "a part moved on its own";
  road.UpdateTransform();
  EXPECT_GT(castRays(road, roadStart, 600, 2000), 300) << "the road updated again";
  AddRoadParts(road, 1);
  EXPECT_GT(castRays(road, roadStart, 600, 2000), 300) << "a part added";
}

TEST(GameObjectCopyTest, ACopiedTreeIsPlacedToTheBitAsItsSource) {
  // Turned parts two deep, with boxes, under a turned root far out.
  CPGameObject source("rocket");
  source.SetPosition(PVector3(1234.5f, -678.25f, 9.75f));
  source.SetOrientation(QuaternionRotationYawPitchRoll(0.7f, -0.2f, 0.1f));
  source.AddCollisionBox(Box(PVector3(0, 0, 1), 0.5f));
  CPGameObject* parent = &source;
  for (int depth = 0; depth < 2; ++depth) {
    for (int i = 0; i < 3; ++i) {
      auto* part = new CPGameObject("part");
      part->SetPosition(PVector3(0.3f * float(i), -1.7f, 0.1f * float(depth)));
      part->SetOrientation(QuaternionRotationYawPitchRoll(0.3f * float(i), 0.11f, -0.4f));
      part->AddCollisionBox(Box(PVector3(0.2f, 0, 0), 0.25f + 0.1f * float(i)));
      parent->AddChild(part);
    }
    parent = parent->GetChildren().back().Get();
  }
  source.UpdateTransform();
  CPGameObject copy("copy");
  copy.CopyFrom(source);

  std::vector<CPSmartPtr<CPGameObject>> from;
  std::vector<CPSmartPtr<CPGameObject>> to;
  source.CollectObjects(from);
  copy.CollectObjects(to);
  ASSERT_EQ(to.size(), from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(std::memcmp(&to[i]->GetWorldMatrix(), &from[i]->GetWorldMatrix(), sizeof(PMatrix)), 0)
        << "object " << i;
    EXPECT_EQ(std::memcmp(&to[i]->GetQueryBox(), &from[i]->GetQueryBox(), sizeof(CPAxisBox)), 0)
        << "object " << i;
    EXPECT_EQ(std::memcmp(&to[i]->GetCullBox(), &from[i]->GetCullBox(), sizeof(CPAxisBox)), 0)
        << "object " << i;
    ASSERT_EQ(to[i]->GetCollisionBoxes().size(), 1u);
    EXPECT_EQ(
        std::memcmp(to[i]->GetCollisionBoxes()[0].GetCorners().data(),
                    from[i]->GetCollisionBoxes()[0].GetCorners().data(), sizeof(PVector3) * 8),
        0)
        << "object " << i;
  }
}

TEST(GameObjectCopyTest, CopiesVisualsChildrenBoxesAndPhysics) {
  auto* source = new CPGameObject("crate");
  auto* mesh = new CPRenderObject(source);
  mesh->GetLocalVertices().resize(3);
  mesh->GetIndices() = {0, 1, 2};
  source->SetRenderObject(RENDERKIND_OBJECT, mesh);
  source->AddCollisionBox(Box(PVector3(0, 0, 1), 1));
  source->SetCollision(false);
  source->SetParam("wood");
  source->SetFlameType(3);
  source->SetPosition(PVector3(1, 2, 3));
  auto* data = new CPPhysicData(source);
  data->SetBox(1, 2, 3, 40);
  data->AddBox(PVector3(), PQuaternion(0, 0, 0, 1), 1, 1, 1, 40);
  source->SetPhysicData(data);
  auto* lamp = new CPGameObject("lamp");
  auto* light = new CPLight();
  light->GetRecord().range = 12;
  lamp->SetRenderObject(RENDERKIND_LIGHT, light);
  source->AddChild(lamp);
  auto* glow = new CPGameObject("glow");
  auto* sprite = new CPSprite(0.5f);
  sprite->SetColor(0xFF102030);
  glow->SetRenderObject(RENDERKIND_SPRITE, sprite);
  lamp->AddChild(glow);
  source->UpdateTransform();

  const size_t before = GetLiveObjectCount();
  {
    CPGameObject copy("x");
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.GetName(), "crate");
    EXPECT_TRUE(copy.GetCollision()) << "collision is not copied";
    EXPECT_EQ(copy.GetParam(), "");
    EXPECT_EQ(copy.GetFlameType(), 3);
    EXPECT_FALSE(copy.IsDirty());
    EXPECT_EQ(copy.GetWorldMatrix(), MatrixTranslation(1, 2, 3));
    auto* copiedMesh = dynamic_cast<CPRenderObject*>(copy.GetRenderObject());
    ASSERT_TRUE(copiedMesh);
    EXPECT_NE(copiedMesh, mesh);
    EXPECT_EQ(copiedMesh->GetOwner(), &copy);
    EXPECT_EQ(copiedMesh->GetIndices().size(), 3u);
    ASSERT_EQ(copy.GetCollisionBoxes().size(), 1u);
    EXPECT_NEAR(copy.GetCollisionBoxes()[0].GetMin().z, 3, 1e-4f) << "moved with the copy";
    ASSERT_TRUE(copy.GetPhysicData());
    EXPECT_NE(copy.GetPhysicData(), data);
    EXPECT_EQ(copy.GetPhysicData()->GetOwner(), &copy);
    EXPECT_EQ(copy.GetPhysicData()->GetGeometries().size(), 1u);
    EXPECT_EQ(copy.GetPhysicData()->GetMass(), 40);
    CPSmartPtr<CPGameObject> copiedLamp = copy.GetChild("lamp");
    ASSERT_TRUE(copiedLamp);
    EXPECT_EQ(copiedLamp->GetParent().Get(), &copy);
    auto* copiedLight = dynamic_cast<CPLight*>(copiedLamp->GetRenderObject());
    ASSERT_TRUE(copiedLight);
    EXPECT_EQ(copiedLight->GetRecord().range, 12);
    CPSmartPtr<CPGameObject> copiedGlow = copiedLamp->GetChild("glow");
    ASSERT_TRUE(copiedGlow);
    auto* copiedSprite = dynamic_cast<CPSprite*>(copiedGlow->GetRenderObject());
    ASSERT_TRUE(copiedSprite);
    EXPECT_EQ(copiedSprite->GetColor(), 0xFF102030u);
  }
  EXPECT_EQ(GetLiveObjectCount(), before) << "the copy owned what it made";
  delete source;
}

namespace {

// Records what its object forwards.
class RecordingEnemy : public CPEnemyLink {
 public:
  explicit RecordingEnemy(std::vector<std::string>& calls) : m_calls(calls) {}
  ~RecordingEnemy() override { m_calls.push_back("deleted"); }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "RecordingEnemy"; }
  void OnAnimationStopped() override { m_calls.push_back("stopped"); }
  void Think() override { m_calls.push_back("think"); }
  void Damage(const PVector3& hit, const PVector3&, float amount, bool noSplash,
              bool machinesOnly) override {
    char text[96];
    std::snprintf(text, sizeof(text), "damage %.1f at %.0f %d%d", amount, hit.x, noSplash,
                  machinesOnly);
    m_calls.push_back(text);
  }
  void SetBurstsIntoGibs(bool bursts) override {
    m_calls.push_back(bursts ? "gibs on" : "gibs off");
  }

 private:
  std::vector<std::string>& m_calls;
};

}  // namespace

TEST_F(ScriptedObjectTest, TheEnemyControllerHearsAnimationsAndDamageEvenWhenTheScriptDoesNot) {
  std::vector<std::string> calls;
  script->Start();
  script->Update();
  auto zombie = std::make_unique<CPGameObject>("zombie");
  zombie->SetScript(script);
  zombie->SetEnemy(new RecordingEnemy(calls));
  zombie->OnAnimationStopped();
  zombie->OnAnimationReport();
  zombie->Damage(PVector3(3, 0, 0), PVector3(), 5, true, false);
  // Silent damage (machines only) still reaches the controller.
  zombie->Damage(PVector3(4, 0, 0), PVector3(), 2, false, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"stopped", "think", "damage 5.0 at 3 10",
                                             "damage 2.0 at 4 01"}));
  EXPECT_EQ(Commands(), std::vector<std::string>{"damage(5.00)"});
  // A copy has no controller; the original deletes its own with itself.
  CPGameObject copy("copy");
  copy.CopyFrom(*zombie);
  EXPECT_EQ(copy.GetEnemy(), nullptr);
  calls.clear();
  zombie.reset();
  EXPECT_EQ(calls, std::vector<std::string>{"deleted"});
}

TEST(GameObjectEnemyTest, TheRandomGibsModeFollowsTheParityOfRandAndDrawsNothingWithoutAnEnemy) {
  // Without a controller the sequence is left where it was.
  SRand(7);
  const int first = Rand();
  SRand(7);
  CPGameObject crate("crate");
  crate.SetEnemyModeRandom(true);
  EXPECT_EQ(Rand(), first);

  std::vector<std::string> calls;
  CPGameObject zombie("zombie");
  zombie.SetEnemy(new RecordingEnemy(calls));
  SRand(7);
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) {
    if (Rand() & 1) {
      expected.push_back("gibs on");
    }
  }
  SRand(7);
  for (int i = 0; i < 8; ++i) {
    zombie.SetEnemyModeRandom(true);
  }
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_LT(expected.size(), 8u);
}

// Children passed over by their query boxes before their calls leave every
// result as testing each child in turn leaves it: the length to the bit, the
// object hit and the face's plane. Children as a road's pieces, each a
// turned box, some touching the segments' ends.
TEST(GameObjectRayTest, PassingOverChildrenAwayFromTheSegmentKeepsEveryResultToTheBit) {
  SRand(23);
  const auto random = [](float low, float high) {
    return low + (high - low) * float(Rand()) / float(kRandMax);
  };
  CPGameObject road("road");
  road.SetPosition(PVector3(2400, -600, 12));
  for (int i = 0; i < 40; ++i) {
    auto* piece = new CPGameObject("piece");
    CPBoundingBox box(PVector3(float(i) * 6 - 120, random(-4, 4), random(-1, 1)),
                      PVector3(random(1, 4), random(1, 6), i % 2 == 0 ? 0.001f : 0.5f));
    box.SetLocalMatrix(MatrixRotationYawPitchRoll(random(-0.4f, 0.4f), random(-0.1f, 0.1f), 0));
    piece->AddCollisionBox(box);
    road.AddChild(piece);
  }
  // Parts without boxes, as a model's, between them.
  road.AddChild(new CPGameObject("empty"));
  road.UpdateTransform();

  int hits = 0;
  for (int i = 0; i < 5000; ++i) {
    const CPGameObject& piece = *road.GetChildren()[size_t(Rand()) % 40];
    const auto& corners = piece.GetCollisionBoxes().front().GetCorners();
    const PVector3& target = corners[size_t(Rand()) % 8];
    const PVector3 origin = i % 2 == 0
                                ? target + PVector3(random(-20, 20), random(-20, 20), random(-3, 3))
                                : corners[size_t(Rand()) % 8];
    PVector3 direction = target - origin;
    const float reach = Vec3Length(direction);
    if (!(reach > 0)) {
      continue;
    }
    direction = direction / reach;
    const float length = reach * (i % 3 == 0 ? 1.0f : random(0.5f, 1.5f));
    CPRay walked = Ray(origin, direction, length);
    CPRay each = walked;
    const bool hit = road.RayTest(walked);
    // The road's box holds every piece's: a segment that misses it misses them.
    bool eachHit = false;
    for (const auto& child : road.GetChildren()) {
      eachHit = child->RayTest(each) || eachHit;
    }
    ASSERT_EQ(hit, eachHit) << "ray " << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(walked.length), std::bit_cast<uint32_t>(each.length))
        << "ray " << i;
    ASSERT_EQ(walked.hitObject, each.hitObject) << "ray " << i;
    ASSERT_EQ(walked.plane, each.plane) << "ray " << i;
    hits += hit ? 1 : 0;
  }
  EXPECT_GT(hits, 1000) << "most rays reach a piece";
}

// A box placed by a mirroring matrix is hit at its near face, with the face's
// outward plane, and holds a ray that starts inside it, as an unmirrored box
// does. The box stands at (5, 0, 0) with half extents (1, 2, 3) in every case.
TEST(GameObjectRayTest, AMirroredBoxIsHitAtItsNearFaceAndHoldsARayFromInside) {
  struct Case {
    const char* name;
    PVector3 scale;
  };
  const Case cases[] = {
      {"plain", {1, 1, 1}},          {"mirrored in x", {-1, 1, 1}},
      {"mirrored in y", {1, -1, 1}}, {"mirrored in z", {1, 1, -1}},
      {"turned half", {-1, -1, 1}},  {"mirrored in all", {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    CPGameObject object("mirror");
    CPBoundingBox box(PVector3(), PVector3(1, 2, 3));
    box.SetLocalMatrix(MatrixScaling(c.scale.x, c.scale.y, c.scale.z) * MatrixTranslation(5, 0, 0));
    object.AddCollisionBox(box);
    object.UpdateTransform();

    CPRay ray = Ray(PVector3(0, 0.5f, 1), PVector3(1, 0, 0), 100);
    ASSERT_TRUE(object.RayTest(ray)) << c.name;
    EXPECT_FLOAT_EQ(ray.length, 4) << c.name;
    EXPECT_LT(ray.plane.a, 0) << c.name << ": the near face's normal points back at the ray";
    EXPECT_NEAR(PlaneDotCoord(ray.plane, PVector3(4, 0, 0)), 0, 1e-4f) << c.name;

    CPRay down = Ray(PVector3(5, 0, 10), PVector3(0, 0, -1), 100);
    ASSERT_TRUE(object.RayTest(down)) << c.name;
    EXPECT_FLOAT_EQ(down.length, 7) << c.name;
    EXPECT_GT(down.plane.c, 0) << c.name << ": the top's normal points up";

    CPRay inside = Ray(PVector3(5.5f, 1, -2), PVector3(0, 1, 0), 100);
    ASSERT_TRUE(object.RayTest(inside)) << c.name;
    EXPECT_EQ(inside.length, 0) << c.name;

    CPRay past = Ray(PVector3(0, 0, 3.5f), PVector3(1, 0, 0), 100);
    EXPECT_FALSE(object.RayTest(past)) << c.name << ": a ray above the box";
  }
}
