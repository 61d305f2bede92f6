// The engine's script functions for objects, drawing and buttons, run from
// scripts against real scene objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "Render/PLight.h"
#include "Render/PRenderBlock.h"
#include "ScriptApiFixture.h"
#include "world/ModelFiles.h"
#include "world/PPartAnimation.h"

namespace {

class ObjectScriptFunctions : public ScriptApiTest {
 protected:
  // root -> a -> b, root -> c -> a (the second "a" comes later in pre-order).
  void SetUp() override {
    ScriptApiTest::SetUp();
    m_root = std::make_unique<CPGameObject>("root");
    m_a = new CPGameObject("a");
    m_b = new CPGameObject("b");
    m_c = new CPGameObject("c");
    m_a2 = new CPGameObject("a");
    m_root->AddChild(m_a);
    m_a->AddChild(m_b);
    m_root->AddChild(m_c);
    m_c->AddChild(m_a2);
    m_root->UpdateTransform();
  }
  void TearDown() override {
    m_root.reset();
    ScriptApiTest::TearDown();
  }

  // Loads the code with the globals root, a, b, c, a2 and stale set.
  CPLuaScript& LoadWithObjects(const std::string& code) {
    CPLuaScript& script = Load(code);
    SetGlobalHandle(script, "root", m_root.get());
    SetGlobalHandle(script, "a", m_a);
    SetGlobalHandle(script, "b", m_b);
    SetGlobalHandle(script, "c", m_c);
    SetGlobalHandle(script, "a2", m_a2);
    SetGlobalHandleValue(script, "stale", StaleHandle());
    return script;
  }
  bool ExecWithObjects(const std::string& code) {
    LoadWithObjects(code);
    Run();
    return !m_script->IsKilled();
  }

  std::unique_ptr<CPGameObject> m_root;
  CPGameObject* m_a = nullptr;
  CPGameObject* m_b = nullptr;
  CPGameObject* m_c = nullptr;
  CPGameObject* m_a2 = nullptr;
};

// A light that counts in the renderer's light list when it is submitted.
CPGameObject* AddLight(CPGameObject& parent, const std::string& name) {
  auto* object = new CPGameObject(name);
  object->SetRenderObject(RENDERKIND_LIGHT, new CPLight());
  parent.AddChild(object);
  return object;
}

}  // namespace

TEST_F(ObjectScriptFunctions, SetPTransformationRotatesThenTranslatesAndUpdatesTheTree) {
  m_a->SetPosition(PVector3(1, 0, 0));
  // A quarter turn about z (the roll), then a move by (1, 2, 3).
  ASSERT_TRUE(ExecWithObjects("SetPTransformation(root, 1, 2, 3, 0, 0, math.pi / 2)"));
  const PVector3 child = m_a->GetWorldMatrix().GetTranslation();
  EXPECT_NEAR(child.x, 1, 1e-5);
  EXPECT_NEAR(child.y, 3, 1e-5);
  EXPECT_NEAR(child.z, 3, 1e-5);
  EXPECT_FALSE(m_root->IsDirty());
  EXPECT_FALSE(m_b->IsDirty());

  // Missing numbers read as 0: back to the identity placement.
  ASSERT_TRUE(ExecWithObjects("SetPTransformation(root)"));
  EXPECT_NEAR(m_a->GetWorldMatrix().GetTranslation().x, 1, 1e-6);
  EXPECT_NEAR(m_a->GetWorldMatrix().GetTranslation().y, 0, 1e-6);

  // A stale, null or non-object handle changes nothing and raises nothing.
  const PMatrix before = m_root->GetParentMatrix();
  ASSERT_TRUE(
      ExecWithObjects("SetPTransformation(stale, 5, 5, 5)\n"
                      "SetPTransformation(nil, 5, 5, 5)\n"
                      "SetPTransformation('root', 5, 5, 5)\n"
                      "SetPTransformation(globalObject, 5, 5, 5)"));
  EXPECT_TRUE(m_root->GetParentMatrix() == before);
}

TEST_F(ObjectScriptFunctions, GetChildObjectSearchesTheTreeInPreOrder) {
  ASSERT_TRUE(
      ExecWithObjects("own = GetChildObject(root, 'root') == root\n"
                      "first = GetChildObject(root, 'a') == a\n"
                      "deep = GetChildObject(root, 'b') == b\n"
                      "below = GetChildObject(c, 'a') == a2\n"
                      "none = GetChildObject(root, 'A')\n"
                      "noneType = type(none)\n"
                      "noneTrue = none and true\n"
                      "staleResult = GetChildObject(stale, 'a')\n"
                      "staleIsNull = staleResult == GetChildObject(root, 'zzz')"));
  EXPECT_EQ(Get("own"), "true");
  EXPECT_EQ(Get("first"), "true");
  EXPECT_EQ(Get("deep"), "true");
  EXPECT_EQ(Get("below"), "true");
  // A missing object is a null handle, not nil, so it tests true.
  EXPECT_EQ(Get("noneType"), "userdata");
  EXPECT_EQ(Get("noneTrue"), "true");
  EXPECT_EQ(Get("staleIsNull"), "true");
  // The collected references are released again.
  EXPECT_EQ(m_a->GetCounter(), 0);

  // The name is a required string.
  EXPECT_FALSE(ExecWithObjects("GetChildObject(root)"));
  EXPECT_FALSE(ExecWithObjects("GetChildObject(root, {})"));
}

// The game's functions carry their names: an argument error names them also
// when a script calls them through pcall, where Lua itself says '?'.
TEST_F(ObjectScriptFunctions, ArgumentErrorsNameTheFunctionThroughPcall) {
  ASSERT_TRUE(
      ExecWithObjects("child = select(2, pcall(GetChildObject, root))\n"
                      "model = select(2, pcall(LoadRenderObject, 'box.rdf'))\n"
                      "name = select(2, pcall(LoadRenderObject, {}, 1))"));
  EXPECT_EQ(Get("child"), "bad argument #2 to 'GetChildObject' (string expected, got no value)");
  EXPECT_EQ(Get("model"), "bad argument #2 to 'LoadRenderObject' (number expected, got no value)");
  EXPECT_EQ(Get("name"), "bad argument #1 to 'LoadRenderObject' (string expected, got table)");
}

TEST_F(ObjectScriptFunctions, VisibleAndCollisionFlagsFollowLuaTruth) {
  struct Case {
    const char* value;
    bool expected;
  };
  for (const Case& c : {Case{"true", true}, Case{"false", false}, Case{"0", true},
                        Case{"nil", false}, Case{"'no'", true}}) {
    m_a->SetVisible(!c.expected);
    m_a->SetCollision(!c.expected);
    ASSERT_TRUE(ExecWithObjects(std::string("SetVisible(a, ") + c.value + ")\nSetCollision(a, " +
                                c.value + ")"));
    EXPECT_EQ(m_a->IsVisible(), c.expected) << c.value;
    EXPECT_EQ(m_a->GetCollision(), c.expected) << c.value;
  }
  ASSERT_TRUE(
      ExecWithObjects("SetVisible(stale, false)\nSetCollision(stale, false)\n"
                      "SetVisible(nil, false)\nSetCollision(12, false)"));
  EXPECT_TRUE(m_a->IsVisible());
  EXPECT_TRUE(m_a->GetCollision());
}

TEST_F(ObjectScriptFunctions, ParentsAndMissingParents) {
  ASSERT_TRUE(
      ExecWithObjects("up = GetParentObject(b) == a\n"
                      "top = GetParentObject(a) == root\n"
                      "rootParent = GetParentObject(root)\n"
                      "rootIsNull = rootParent == GetParentObject(stale)\n"
                      "nilIsNull = GetParentObject() == rootParent\n"
                      "kind = type(rootParent)"));
  EXPECT_EQ(Get("up"), "true");
  EXPECT_EQ(Get("top"), "true");
  EXPECT_EQ(Get("rootIsNull"), "true");
  EXPECT_EQ(Get("nilIsNull"), "true");
  EXPECT_EQ(Get("kind"), "userdata");
}

TEST_F(ObjectScriptFunctions, ActivateAndDeactivate) {
  ASSERT_TRUE(ExecWithObjects("ActivateObject(root, 300.9)"));
  EXPECT_TRUE(m_root->IsActive());
  EXPECT_TRUE(m_b->IsActive());
  ASSERT_TRUE(ExecWithObjects("DeactivateObject(root)"));
  EXPECT_FALSE(m_root->IsActive());
  EXPECT_FALSE(m_b->IsActive());
  ASSERT_TRUE(
      ExecWithObjects("ActivateObject(stale, 1)\nActivateObject()\n"
                      "DeactivateObject(stale)\nDeactivateObject('x')"));
  EXPECT_FALSE(m_root->IsActive());
}

TEST_F(ObjectScriptFunctions, DrawDynamicObjectSubmitsVisibleTrees) {
  AddLight(*m_root, "lamp");
  AddLight(*m_c, "hidden lamp");
  m_root->UpdateTransform();

  ASSERT_TRUE(ExecWithObjects("DrawDynamicObject(root)"));
  EXPECT_EQ(m_render->GetLightCount(), 2);

  // An invisible object submits nothing, and its children go with it.
  m_render->SetLightCount(0);
  m_c->SetVisible(false);
  ASSERT_TRUE(ExecWithObjects("DrawDynamicObject(root)"));
  EXPECT_EQ(m_render->GetLightCount(), 1);
  m_render->SetLightCount(0);
  ASSERT_TRUE(ExecWithObjects("DrawDynamicObject(c)"));
  EXPECT_EQ(m_render->GetLightCount(), 0);

  ASSERT_TRUE(ExecWithObjects("DrawDynamicObject(stale)\nDrawDynamicObject()"));
  EXPECT_EQ(m_render->GetLightCount(), 0);
}

TEST_F(ObjectScriptFunctions, DrawDynamicObjectWithoutARendererDoesNothing) {
  m_render.reset();
  EXPECT_TRUE(ExecWithObjects("DrawDynamicObject(root)"));
}

TEST_F(ObjectScriptFunctions, SetFadeTakesTheNumber) {
  ASSERT_TRUE(Exec("SetFade(0.5)"));
  EXPECT_FLOAT_EQ(m_render->GetFade(), 128.0f);
  ASSERT_TRUE(Exec("SetFade('x')"));
  EXPECT_FLOAT_EQ(m_render->GetFade(), 0.0f);
  ASSERT_TRUE(Exec("SetFade(1)"));
  EXPECT_FLOAT_EQ(m_render->GetFade(), 256.0f);
}

TEST_F(ObjectScriptFunctions, ButtonsOfInterfacesWithoutButtonsAreMissing) {
  ASSERT_TRUE(
      ExecWithObjects("n1 = select('#', LockButton(root, 'ok'))\n"
                      "n2 = select('#', UnlockButton(stale))\n"
                      "LockButton()\nUnlockButton(nil, 5)"));
  EXPECT_EQ(Get("n1"), "0");
  EXPECT_EQ(Get("n2"), "0");
}

TEST_F(ObjectScriptFunctions, LoadRenderObjectKeepsTheModelInTheStore) {
  meshgen::Node box = BoxNode("box");
  box.children.push_back(BoxNode("lid", 0.5f));
  WriteMesh("box.p3d", OneRoot(box));
  WriteModel("box.rdf", "mesh = box.p3d\n\n[box]\neffectfile = simple.fx\n");

  ASSERT_TRUE(
      Exec("model = LoadRenderObject('box.rdf', 19.7)\n"
           "lid = GetChildObject(model, 'lid')\n"
           "lidParent = GetParentObject(lid) == model"));
  EXPECT_EQ(Get("lidParent"), "true");
  ASSERT_EQ(m_store->GetObjectCount(), 1u);
  lua_getglobal(m_script->GetState(), "model");
  auto* model =
      dynamic_cast<CPGameObject*>(FindHandleObject(ScriptHandle(m_script->GetState(), -1)));
  lua_pop(m_script->GetState(), 1);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetName(), "box");

  // Nothing to load (no fallback model either): a null handle, nothing kept.
  ASSERT_TRUE(
      Exec("missing = LoadRenderObject('nothing.rdf', 0)\nkind = type(missing)\n"
           "isNull = missing == GetParentObject(nil)"));
  EXPECT_EQ(Get("kind"), "userdata");
  EXPECT_EQ(Get("isNull"), "true");
  EXPECT_EQ(m_store->GetObjectCount(), 1u);

  // Both arguments are required.
  EXPECT_FALSE(Exec("LoadRenderObject('box.rdf')"));
  EXPECT_FALSE(Exec("LoadRenderObject(nil, 19)"));
  EXPECT_EQ(m_store->GetObjectCount(), 1u);

  // The store deletes its models: the handle goes stale.
  ASSERT_TRUE(Exec("model = LoadRenderObject('box.rdf', 19)"));
  lua_getglobal(m_script->GetState(), "model");
  const void* handle = ScriptHandle(m_script->GetState(), -1);
  lua_pop(m_script->GetState(), 1);
  m_store.reset();
  EXPECT_EQ(FindHandleObject(handle), nullptr);
  m_store = std::make_unique<CScriptObjectStore>();
}

TEST_F(ObjectScriptFunctions, LoadRenderObjectWithoutAStoreLoadsNothing) {
  WriteMesh("box.p3d", OneRoot(BoxNode("box")));
  WriteModel("box.rdf", "mesh = box.p3d\n");
  m_store.reset();
  ASSERT_TRUE(
      Exec("model = LoadRenderObject('box.rdf', 19)\n"
           "isNull = model == GetParentObject(nil)"));
  EXPECT_EQ(Get("isNull"), "true");
}

TEST_F(ObjectScriptFunctions, SetAnimationPlaysVertexAndPartAnimationsByName) {
  // A vertex-animated visual on "a" and a part animation on "b"; the request
  // reaches the whole tree below the object.
  auto* animated = new CPAnimatedObject(m_a);
  animated->AddAnimation("idle", CPSmartPtr<CPAnimation>(new CPAnimation("idle")));
  animated->AddAnimation("wave", CPSmartPtr<CPAnimation>(new CPAnimation("wave")));
  m_a->SetRenderObject(RENDERKIND_ANIMATED, animated);
  auto* part = new CPPartAnimation();
  m_b->AddAnimation("wave", part);

  ASSERT_TRUE(ExecWithObjects("SetAnimation(a, 'wave', 2, 3, 5, root)"));
  EXPECT_EQ(animated->GetCurrentName(), "wave");
  EXPECT_FLOAT_EQ(animated->GetSpeed(), 2.0f);
  EXPECT_EQ(m_b->GetCurrentAnimation(), part);
  // A loop value above 0 plays one pass of a part animation.
  EXPECT_FALSE(part->IsLooping());

  // Without a speed the play stands still; a loop of 0 loops.
  ASSERT_TRUE(ExecWithObjects("SetAnimation(a, 'idle')\nSetAnimation(b, 'wave', 1, 0)"));
  EXPECT_EQ(animated->GetCurrentName(), "idle");
  EXPECT_FLOAT_EQ(animated->GetSpeed(), 0.0f);
  EXPECT_TRUE(part->IsLooping());

  // A missing or non-text name, a missing, stale or wrong-class object, and
  // an unknown name change nothing and end no script.
  ASSERT_TRUE(
      ExecWithObjects("SetAnimation(a)\nSetAnimation(a, 7, 1)\nSetAnimation(nil, 'wave', 1)\n"
                      "SetAnimation(stale, 'wave', 1)\nSetAnimation(a, 'none', 4)\n"
                      "SetAnimation(globalObject, 'wave', 1)"));
  EXPECT_EQ(animated->GetCurrentName(), "idle");
  EXPECT_FLOAT_EQ(animated->GetSpeed(), 0.0f);
}
