/*
 * Checks CPGameObject through gtest cases: a new object's defaults, lookups in its child tree, the
 * world matrices and merged boxes that UpdateTransform computes down the tree, the shadow-grown
 * cull box, and how the object owns and hands out its visual and its children. Each case builds
 * objects through the fixture's Make, which holds them in unique_ptrs. TearDown then releases
 * every object that got a parent, because the tests expect a parent to delete its children.
 * Several cases compare a tree member's world matrix, bit for bit, with that of a fresh parentless
 * object given the same pose and its parent's world matrix, so the plain single-object update is
 * the reference for updates made in a tree.
 */
#include "world/PGameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Render/PAnimatedObject.h"
#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"

namespace {

// Compares each component within 1e-4 so that a rotation by kPi / 2, which leaves rounding near
// zero, still matches; the label tells which vector failed.
void ExpectNear(const PVector3& a, const PVector3& b, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class GameObjectTest : public ::testing::Test {
 protected:
  // The returned raw pointer stays valid while m_objects holds the object, or, once it has been
  // added as a child, while its parent lives.
  CPGameObject* Make(const std::string& name) {
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    return m_objects.back().get();
  }
  void TearDown() override {
    // g_ShadowMatrix is a global that some cases replace; resetting it to the identity keeps one
    // case's shadow out of later cases.
    g_ShadowMatrix = PMatrix();
    // A parent deletes its children: only the roots are deleted here.
    for (auto& object : m_objects) {
      // An object with a parent is released without being deleted, so only its parent deletes it;
      // deleting it here as well would free it twice.
      if (object->GetParent()) {
        (void)object.release();
      }
    }
  }
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

}  // namespace

TEST_F(GameObjectTest, NewObjectDefaults) {
  CPGameObject* object = Make("crate");
  // The class name is the type name joined to the object's own name.
  EXPECT_STREQ(object->GetClassName(), "CPGameObject - crate");
  EXPECT_TRUE(object->IsVisible());
  EXPECT_TRUE(object->IsStatic());
  EXPECT_TRUE(object->CastsShadow());
  // A new object starts dirty and matrix-changed, so its first UpdateTransform computes its
  // matrices.
  EXPECT_TRUE(object->IsDirty());
  EXPECT_TRUE(object->IsMatrixChanged());
  EXPECT_EQ(object->GetRenderKind(), RENDERKIND_NONE);
  // The quaternion is the identity with w stored last.
  EXPECT_EQ(object->GetOrientation(), PQuaternion(0, 0, 0, 1));
  EXPECT_FALSE(object->GetParent());
}

TEST_F(GameObjectTest, TreeLookups) {
  CPGameObject* root = Make("root");
  CPGameObject* body = Make("body");
  CPGameObject* wheel = Make("wheel");
  CPGameObject* wheel2 = Make("wheel");
  CPGameObject* hub = Make("hub");
  root->AddChild(body);
  root->AddChild(wheel);
  root->AddChild(wheel2);  // same name: both children, the later one by name
  body->AddChild(hub);
  EXPECT_EQ(root->GetChildren().size(), 3u);
  // With two children named alike, GetChild returns the one added later, wheel2.
  EXPECT_EQ(root->GetChild("wheel").Get(), wheel2);
  EXPECT_FALSE(root->GetChild("hub")) << "not a direct child";
  // FindChild searches the whole subtree below the object, unlike GetChild, which looks only at
  // direct children.
  EXPECT_EQ(root->FindChild("hub").Get(), hub);
  EXPECT_FALSE(root->FindChild("root")) << "the object itself is not a candidate";
  EXPECT_EQ(hub->GetParent().Get(), body);
  std::vector<CPSmartPtr<CPGameObject>> all;
  // The expected order shows a depth-first walk: the object first, then each child's subtree in
  // the order the children were added.
  root->CollectObjects(all);
  std::vector<std::string> names;
  for (const auto& object : all) {
    names.push_back(object->GetName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"root", "body", "hub", "wheel", "wheel"}));
}

TEST_F(GameObjectTest, TransformUpdateWalksTheTreeAndMergesBoxes) {
  CPGameObject* root = Make("root");
  CPGameObject* arm = Make("arm");
  root->AddChild(arm);
  root->SetCastsShadow(false);
  arm->SetCastsShadow(false);
  root->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)));
  arm->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)));
  arm->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(0.5f, 0.5f, 0.5f)));
  root->SetPosition(PVector3(10, 0, 0));
  // Worked numbers: the root's box spans (9,-1,-1) to (11,1,1) and the arm's box, centred at
  // (10,5,0), spans (9,4,-1) to (11,6,1); their union is the cull box checked below, with centre
  // (10,2.5,0).
  root->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  arm->SetPosition(PVector3(5, 0, 0));
  root->UpdateTransform();
  // The arm's local x is the root's y.
  ExpectNear(arm->GetWorldMatrix().GetTranslation(), PVector3(10, 5, 0));
  EXPECT_FALSE(root->IsDirty());
  EXPECT_FALSE(arm->IsDirty());
  // UpdateTransform leaves the changed flag set; only SetMatrixChanged clears it.
  EXPECT_TRUE(arm->IsMatrixChanged());
  ExpectNear(root->GetCullBox().min, PVector3(9, -1, -1));
  ExpectNear(root->GetCullBox().max, PVector3(11, 6, 1));
  ExpectNear(root->GetCullBox().centre, PVector3(10, 2.5f, 0));
  // The root has no collision boxes, so the query box is the arm's half-size box alone, around
  // (10,5,0).
  ExpectNear(root->GetQueryBox().min, PVector3(9.5f, 4.5f, -0.5f));
  ExpectNear(root->GetQueryBox().max, PVector3(10.5f, 5.5f, 0.5f));

  // Nothing is recomputed until something is marked dirty again.
  root->SetMatrixChanged(false);
  root->UpdateTransform();
  EXPECT_FALSE(root->IsMatrixChanged());
  root->SetPosition(PVector3(0, 0, 0));
  EXPECT_FALSE(root->IsMatrixChanged()) << "a pose setter clears the changed flag";
  root->UpdateTransform();
  // With the root at the origin, the arm's rotated offset (0,5,0) is its whole world position.
  ExpectNear(arm->GetWorldMatrix().GetTranslation(), PVector3(0, 5, 0));
}

// A child carried by a moving parent keeps its local matrix; each way of
// changing the child's own pose shows at the next update, to the bit of a
// child built fresh with the same pose.
TEST_F(GameObjectTest, AChildsOwnPoseChangeShowsWhileItsParentMoves) {
  // This rotation is applied to the child before every frame's root movement, so the child's
  // cached local matrix differs from the identity.
  const PQuaternion turn = QuaternionRotationAxis(PVector3(0.3f, 0.4f, 0.866f), 0.7f);
  const PMatrix lift = MatrixTranslation(0, 0, 0.25f);
  const struct {
    const char* name;
    // Each entry changes one part of the child's pose; it is applied only on frame 2.
    void (*change)(CPGameObject&);
  } kChanges[] = {
      {"position", [](CPGameObject& o) { o.SetPosition(PVector3(1.5f, -2, 0.5f)); }},
      {"orientation",
       [](CPGameObject& o) { o.SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 1.1f)); }},
      {"animation matrix", [](CPGameObject& o) { o.SetAnimationMatrix(MatrixRotationX(0.4f)); }},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    CPGameObject* root = Make("root");
    CPGameObject* child = Make("child");
    root->AddChild(child);
    child->SetPosition(PVector3(0.5f, 1, 2));
    child->SetOrientation(turn);
    child->SetAnimationMatrix(lift);
    CPGameObject* fresh = Make("fresh");
    // Frames 0 and 1 check the cached local matrix under a moving root, frame 2 checks the change,
    // and frame 3 checks the frame after it.
    for (int frame = 0; frame < 4; ++frame) {
      root->SetPosition(PVector3(float(frame) * 3.1f, 0.2f, 1));
      root->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), float(frame) * 0.3f));
      if (frame == 2) {
        change.change(*child);
      }
      root->UpdateTransform();
      fresh->SetPosition(child->GetPosition());
      fresh->SetOrientation(child->GetOrientation());
      fresh->SetAnimationMatrix(child->GetAnimationMatrix());
      // The fresh object has no parent; the root's world matrix is given as its parent matrix, so
      // its world matrix is computed from scratch.
      fresh->SetParentMatrix(root->GetWorldMatrix());
      fresh->UpdateTransform();
      EXPECT_EQ(child->GetWorldMatrix(), fresh->GetWorldMatrix()) << "frame " << frame;
    }
  }
}

// The update keeps what did not change (a child's local matrix, a moved
// object's rotation rows): after every kind of change, anywhere in a tree
// four levels deep, each object's world matrix is the one an object built
// fresh with its pose and its parent's world matrix gets, to the bit.
TEST_F(GameObjectTest, EveryChangeInADeepTreeShowsAtTheNextUpdate) {
  CPGameObject* root = Make("root");
  CPGameObject* arm = Make("arm");
  CPGameObject* hand = Make("hand");
  CPGameObject* finger = Make("finger");
  CPGameObject* other = Make("other");
  root->AddChild(arm);
  arm->AddChild(hand);
  hand->AddChild(finger);
  root->AddChild(other);
  // Every level gets the same offset and tilt, so each level adds both rotation and translation to
  // its children.
  for (CPGameObject* object : {arm, hand, finger, other}) {
    object->SetPosition(PVector3(0.5f, 1.25f, -0.75f));
    object->SetOrientation(QuaternionRotationAxis(PVector3(0.6f, 0, 0.8f), 0.4f));
  }
  const PQuaternion turn = QuaternionRotationAxis(PVector3(0, 0.6f, 0.8f), 1.3f);
  // Each change is followed by the update of the object changed, as the
  // game's callers do.
  const struct {
    const char* name;
    // The change returns the object whose UpdateTransform is called next, as the comment above
    // says callers do.
    std::function<CPGameObject*()> change;
  } kSteps[] = {
      {"the root moves",
       [&] {
         root->SetPosition(PVector3(4, -3, 0.5f));
         return root;
       }},
      {"a middle object moves",
       [&] {
         hand->SetPosition(PVector3(1, 2, 3));
         return hand;
       }},
      {"and again",
       [&] {
         hand->SetPosition(PVector3(-1, 2.5f, 3));
         return hand;
       }},
      {"it turns",
       [&] {
         hand->SetOrientation(turn);
         return hand;
       }},
      {"it moves after the turn",
       [&] {
         hand->SetPosition(PVector3(0.25f, 0, 1));
         return hand;
       }},
      {"the same turn again, and a move",
       [&] {
         // Setting an unchanged orientation and then moving checks that a move with no real turn
         // still matches a fresh build.
         arm->SetOrientation(arm->GetOrientation());
         arm->SetPosition(PVector3(2, 0, 0));
         return arm;
       }},
      {"a turn by a negative zero",
       [&] {
         // This quaternion equals the identity in value but not in bits, because its x is a
         // negative zero.
         finger->SetOrientation(PQuaternion(-0.0f, 0, 0, 1));
         return finger;
       }},
      {"an animation matrix",
       [&] {
         finger->SetAnimationMatrix(MatrixRotationX(0.7f));
         return finger;
       }},
      {"a move under it",
       [&] {
         finger->SetPosition(PVector3(0, 0, 2));
         return finger;
       }},
      {"the animation matrix back to the identity",
       [&] {
         finger->SetAnimationMatrix(PMatrix());
         return finger;
       }},
      {"a move after it",
       [&] {
         finger->SetPosition(PVector3(0, 1, 2));
         return finger;
       }},
      {"the root placed from outside",
       [&] {
         // The root has no parent, so an outside placement comes only through its parent matrix,
         // which check uses for the root.
         root->SetParentMatrix(MatrixTranslation(0, 0, 9));
         return root;
       }},
      {"the root turns with a leaf",
       [&] {
         root->SetOrientation(turn);
         // The leaf gets no update of its own; the root's update must carry its new position,
         // since check covers other too.
         other->SetPosition(PVector3(3, 3, 3));
         return root;
       }},
      {"a leaf moves and turns as a body would",
       [&] {
         finger->SetPosition(PVector3(0.5f, 0.5f, 0));
         finger->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 0.2f));
         return finger;
       }},
  };
  const auto check = [](CPGameObject& object, const PMatrix& parentWorld) {
    CPGameObject fresh("fresh");
    fresh.SetPosition(object.GetPosition());
    fresh.SetOrientation(object.GetOrientation());
    fresh.SetAnimationMatrix(object.GetAnimationMatrix());
    fresh.SetParentMatrix(parentWorld);
    fresh.UpdateTransform();
    // memcmp compares every byte, so a rounding difference or a zero of the other sign fails,
    // where a float comparison might pass.
    EXPECT_EQ(std::memcmp(&object.GetWorldMatrix(), &fresh.GetWorldMatrix(), sizeof(PMatrix)), 0)
        << object.GetName();
  };
  // A full first update leaves the tree clean before the steps begin.
  root->UpdateTransform();
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.change()->UpdateTransform();
    check(*root, root->GetParentMatrix());
    for (CPGameObject* object : {arm, hand, finger, other}) {
      check(*object, object->GetParent()->GetWorldMatrix());
    }
  }
  // A copy, into an object placed before, keeps no part of its source's
  // local matrix that a turn since the source's last update made stale.
  CPGameObject* copy = Make("copy");
  // The copy is updated once before CopyFrom, so it already holds a local matrix of its own.
  copy->UpdateTransform();
  // The hand is turned but not updated, so its cached local matrix is stale when it is copied.
  hand->SetOrientation(QuaternionRotationAxis(PVector3(0, 1, 0), 0.9f));
  copy->CopyFrom(*hand);
  copy->SetPosition(PVector3(7, 7, 7));
  copy->UpdateTransform();
  check(*copy, copy->GetParentMatrix());
  // The first child is the copy's child taken from the hand; it must follow the copy's new world
  // matrix.
  check(*copy->GetChildren().front(), copy->GetWorldMatrix());
}

// The merged boxes, all four rows of each, to the bit of the plain merge:
// the own extent or the collision boxes first, then a Union with each child's
// box, the shadow grown from the half and centre that leaves, and the cull
// box's centre made last. A query box with neither boxes nor children keeps
// its half and centre.
TEST_F(GameObjectTest, MergedBoxesAreThePlainMergeToTheBit) {
  // A slanted light onto the plane z = 0 shifts shadows in x and y, so growing the cull box for
  // the shadow changes more than its z range.
  g_ShadowMatrix = MatrixShadow(PVector4(0.3f, 0.2f, -1, 0), PPlane(0, 0, -1, 0));
  CPGameObject* root = Make("root");
  CPGameObject* lone = Make("lone");
  CPGameObject* boxed = Make("boxed");
  CPGameObject* shaded = Make("shaded");
  CPGameObject* leaf = Make("leaf");
  root->AddChild(lone);
  root->AddChild(boxed);
  root->AddChild(shaded);
  shaded->AddChild(leaf);
  root->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 1), PVector3(1, 2, 1)));
  boxed->SetBoundingBox(CPBoundingBox(PVector3(0.5f, 0, 0), PVector3(0.25f, 0.5f, 3)));
  boxed->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)));
  boxed->AddCollisionBox(CPBoundingBox(PVector3(2, -1, 0.5f), PVector3(0.5f, 0.5f, 0.5f)));
  leaf->AddCollisionBox(CPBoundingBox(PVector3(0, 0, -0.5f), PVector3(0.1f, 0.1f, 0.1f)));
  lone->SetCastsShadow(false);
  boxed->SetCastsShadow(false);
  root->SetPosition(PVector3(-3, 2, 0.5f));
  root->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), 0.6f));
  // A negative-zero coordinate has to reach the boxes the same way in the update and in the plain
  // merge rebuilt below.
  lone->SetPosition(PVector3(-0.0f, 4, 0));
  boxed->SetPosition(PVector3(2, 0, 0));
  shaded->SetPosition(PVector3(0, -2, 1));
  shaded->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 0.3f));
  leaf->SetPosition(PVector3(0, 0, 2));
  const auto same = [](const CPAxisBox& a, const CPAxisBox& b) {
    return std::memcmp(&a, &b, sizeof(CPAxisBox)) == 0;
  };
  // The second pass lifts the root by 1 in z, so the update starts from boxes that already hold
  // values; before keeps those values, since the comment above says an empty query box keeps its
  // old half and centre.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<std::pair<CPAxisBox, CPAxisBox>> before;
    for (CPGameObject* object : {leaf, lone, boxed, shaded, root}) {
      before.emplace_back(object->GetQueryBox(), object->GetCullBox());
    }
    root->SetPosition(PVector3(-3, 2, 0.5f + float(pass)));
    root->UpdateTransform();
    size_t index = 0;
    for (CPGameObject* object : {leaf, lone, boxed, shaded, root}) {
      SCOPED_TRACE(object->GetName());
      CPAxisBox query = before[index].first;
      CPAxisBox cull = before[index].second;
      ++index;
      // The cull box starts from the object's own extent and the query box from its collision
      // boxes, and each child's box is then added.
      cull.FromBoundingBox(object->GetBoundingBox());
      query.FromBoxes(object->GetCollisionBoxes());
      for (const auto& child : object->GetChildren()) {
        query.Union(child->GetQueryBox());
        cull.Union(child->GetCullBox());
      }
      // Only objects that cast a shadow get their cull box grown; lone and boxed have this turned
      // off.
      if (object->CastsShadow()) {
        cull.Transform();
      }
      // The centre is recomputed last, after the unions and the shadow growth have moved the
      // bounds.
      cull.UpdateCentre();
      EXPECT_TRUE(same(object->GetQueryBox(), query));
      EXPECT_TRUE(same(object->GetCullBox(), cull));
    }
  }
}

TEST_F(GameObjectTest, ShadowCasterCullBoxCoversItsShadow) {
  // A light straight down onto z = 0 projects the box spanning z 9 to 11 onto z = 0, so the cull
  // box spans z 0 to 11, centre 5.5, and x and y stay unchanged.
  g_ShadowMatrix = MatrixShadow(PVector4(0, 0, -1, 0), PPlane(0, 0, -1, 0));
  CPGameObject* object = Make("pole");
  object->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 1, 1)));
  object->SetPosition(PVector3(0, 0, 10));
  object->UpdateTransform();
  ExpectNear(object->GetCullBox().min, PVector3(-1, -1, 0));
  ExpectNear(object->GetCullBox().centre, PVector3(0, 0, 5.5f));
}

TEST_F(GameObjectTest, MeshGetsTheWorldMatrixAndDiesWithItsObject) {
  auto object = std::make_unique<CPGameObject>("crate");
  // The mesh is built with its game object passed in; the object takes it over through
  // SetRenderObject.
  auto* mesh = new CPRenderObject(object.get());
  object->SetRenderObject(RENDERKIND_OBJECT, mesh);
  object->SetPosition(PVector3(1, 2, 3));
  object->UpdateTransform();
  EXPECT_EQ(mesh->GetWorldMatrix(), MatrixTranslation(1, 2, 3));
  // The handle is kept as an opaque pointer so that liveness can be asked after deletion without
  // touching the freed mesh.
  const void* handle = GetObjectHandle(mesh);
  EXPECT_TRUE(IsLiveObject(handle));
  object.reset();
  EXPECT_FALSE(IsLiveObject(handle));
}

TEST_F(GameObjectTest, TheVisualSeenAsRenderableAndMeshFollowsEachNewVisual) {
  CPGameObject* object = Make("lamp");
  auto* mesh = new CPRenderObject(object);
  auto* sprite = new CPSprite(1.0f);
  auto* light = new CPLight();
  auto* animated = new CPAnimatedObject(object);
  struct Step {
    // Per step: the kind set, the visual passed, and what GetRenderable and GetMesh are expected
    // to return for it.
    CPRenderKind kind;
    CPObject* visual;
    CPRenderable* renderable;
    CPRenderObject* asMesh;
  };
  // Each visual replaces (and deletes) the one before.
  const Step steps[] = {
      {RENDERKIND_OBJECT, mesh, mesh, mesh},
      {RENDERKIND_SPRITE, sprite, sprite, nullptr},
      {RENDERKIND_LIGHT, light, nullptr, nullptr},
      {RENDERKIND_ANIMATED, animated, animated, nullptr},
      {RENDERKIND_NONE, nullptr, nullptr, nullptr},
  };
  // GetMesh returns the visual only for RENDERKIND_OBJECT, and a light is not seen as renderable
  // at all.
  for (const Step& step : steps) {
    object->SetRenderObject(step.kind, step.visual);
    EXPECT_EQ(object->GetRenderKind(), step.kind);
    EXPECT_EQ(object->GetRenderObject(), step.visual);
    EXPECT_EQ(object->GetRenderable(), step.renderable);
    EXPECT_EQ(object->GetMesh(), step.asMesh);
  }
  // A mesh deleted behind the object's back is no longer handed out.
  auto* gone = new CPRenderObject(object);
  object->SetRenderObject(RENDERKIND_OBJECT, gone);
  // The object is not told of this deletion, yet both getters must notice that the mesh is gone.
  delete gone;
  EXPECT_EQ(object->GetRenderable(), nullptr);
  EXPECT_EQ(object->GetMesh(), nullptr);
  // The update runs with the dead mesh still set, so handing the world matrix to the mesh must
  // skip it too.
  object->UpdateTransform();
}

TEST_F(GameObjectTest, DestroyedObjectsLeaveTheTreeAndTakeTheirSubtree) {
  CPGameObject* root = Make("root");
  auto* child = new CPGameObject("child");
  auto* grandchild = new CPGameObject("grandchild");
  // The handle is taken before the tree is deleted, because the grandchild's pointer is dangling
  // afterwards.
  const void* grandchildHandle = GetObjectHandle(grandchild);
  root->AddChild(child);
  child->AddChild(grandchild);
  // Deleting the child directly both removes it from the root's list and deletes its own subtree.
  delete child;
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_FALSE(root->GetChild("child"));
  EXPECT_FALSE(IsLiveObject(grandchildHandle)) << "a parent owns its children";
}
