// Part animations: the key walk of the task, the blend that moves its owner,
// part-animation files and the "animation" key of node sections.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "partanim/PartAnimWriter.h"
#include "support/ScriptTestSupport.h"
#include "world/ModelFiles.h"
#include "world/PObjectLoader.h"
#include "world/PPartAnimation.h"

namespace {

// Counts the notifications of its part animations.
class CountingObject : public CPGameObject {
 public:
  CountingObject() : CPGameObject("part") {}
  void OnAnimationEnd() override { ++ends; }
  int ends = 0;
};

PMatrix Moved(float x) {
  return MatrixTranslation(x, 0, 0);
}

// `count` keys moving by 10 in x each, with the durations.
CPPartAnimation* Keys(const std::vector<float>& durations, bool loop) {
  auto* animation = new CPPartAnimation();
  std::vector<PMatrix> keys;
  for (size_t i = 0; i < durations.size(); ++i) {
    keys.push_back(Moved(10.0f * float(i)));
  }
  animation->SetKeys(keys, durations);
  animation->SetLoop(loop);
  return animation;
}

class PartAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { g_FrameTime = 0.25f; }
  void TearDown() override { g_FrameTime = 0; }
  CountingObject owner;
};

}  // namespace

// Four keys of 1 s at 0.25 s a pass: keys 0 and 1 are walked, the ninth
// pass reaches key 2 and ends a pass through the list.
TEST_F(PartAnimationTest, KeysAreWalkedAndThePassEndsAtTheKeyBeforeLast) {
  for (bool loop : {true, false}) {
    CountingObject object;
    CPPartAnimation* animation = Keys({1, 1, 1, 1}, loop);
    animation->SetOwner(&object);
    object.AddAnimation("run", animation);
    const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 0};
    for (int pass = 0; pass < 9; ++pass) {
      animation->Update();
      if (loop || pass < 8) {
        EXPECT_EQ(animation->GetIndex(), expected[pass]) << pass;
      }
      EXPECT_EQ(object.ends, pass == 8 ? 1 : 0) << pass;
    }
    EXPECT_EQ(animation->IsKilled(), !loop);
    EXPECT_FLOAT_EQ(animation->GetElapsed(), 0.25f);
  }
}

TEST_F(PartAnimationTest, BlendMovesTheOwnerAndItsChildren) {
  CPGameObject root("root");
  CPSmartPtr<CPGameObject> part = new CPGameObject("lid");
  CPSmartPtr<CPGameObject> handle = new CPGameObject("handle");
  handle->SetPosition(PVector3(0, 1, 0));
  part->AddChild(handle);
  part->SetPosition(PVector3(0, 0, 5));
  root.AddChild(part);
  root.UpdateTransform();
  auto* animation = Keys({1, 1, 0}, true);
  animation->SetOwner(part.Get());
  part->AddAnimation("slide", animation);
  g_FrameTime = 0.25f;
  animation->Update();
  // A quarter of the way from key 0 to key 1, before the part's own pose.
  EXPECT_FLOAT_EQ(part->GetWorldMatrix().GetTranslation().x, 2.5f);
  EXPECT_FLOAT_EQ(part->GetWorldMatrix().GetTranslation().z, 5.0f);
  EXPECT_FLOAT_EQ(handle->GetWorldMatrix().GetTranslation().x, 2.5f);
  EXPECT_FLOAT_EQ(handle->GetWorldMatrix().GetTranslation().y, 1.0f);
  EXPECT_FLOAT_EQ(animation->GetBlend().m[3][0], 2.5f);
}

// One long frame: each completed pass is one notification; the time left
// over is the remainder, however long the frame.
TEST_F(PartAnimationTest, LongFramesWalkByTheRemainder) {
  CPPartAnimation* animation = Keys({1, 1, 1, 1}, true);
  animation->SetOwner(&owner);
  owner.AddAnimation("run", animation);
  g_FrameTime = 5.25f;
  animation->Update();
  // Two passes of 2 s, then 1.25 s: a quarter into key 1.
  EXPECT_EQ(owner.ends, 2);
  EXPECT_EQ(animation->GetIndex(), 1);
  EXPECT_NEAR(animation->GetElapsed(), 0.25f, 1e-5f);
  // Hours in one frame: notifications are capped, the walk stays short.
  owner.ends = 0;
  g_FrameTime = 36000.5f;
  animation->Update();
  EXPECT_EQ(owner.ends, CPPartAnimation::kMaxPassesPerUpdate);
  EXPECT_LT(animation->GetElapsed(), 1.0f);
}

// Short lists and lists whose pass takes no time never index outside their
// keys and never hang.
TEST_F(PartAnimationTest, ShortAndTimelessListsEndSafely) {
  const struct {
    const char* what;
    std::vector<float> durations;
    bool loop;
    int ends;
    bool killed;
    float x;
  } table[] = {
      {"no keys, once", {}, false, 1, true, 0},
      {"no keys, looping", {}, true, 0, false, 0},
      {"one key, once", {1}, false, 1, true, 0},
      {"one key, looping", {1}, true, 0, false, 0},
      {"two keys, once", {1, 1}, false, 1, true, 10},
      {"two keys, looping", {1, 1}, true, 2, false, 5},
      {"zero durations, looping", {0, 0, 0, 0}, true, 0, false, 0},
      {"zero durations, once", {0, 0, 0, 0}, false, 1, true, 0},
      {"negative durations, looping", {-1, -2, 1, 1}, true, 0, false, 0},
  };
  for (const auto& row : table) {
    CountingObject object;
    CPPartAnimation* animation = Keys(row.durations, row.loop);
    animation->SetOwner(&object);
    object.AddAnimation("run", animation);
    g_FrameTime = 0.5f;
    for (int pass = 0; pass < 5; ++pass) {
      animation->Update();
      if (animation->IsKilled()) {
        break;
      }
    }
    EXPECT_EQ(object.ends, row.ends) << row.what;
    EXPECT_EQ(animation->IsKilled(), row.killed) << row.what;
    EXPECT_FLOAT_EQ(object.GetWorldMatrix().GetTranslation().x, row.x) << row.what;
  }
}

TEST(PartAnimationFileTest, RecordsBecomeTasksByLowerCaseName) {
  TempDir dir;
  LogCapture log;
  std::vector<partanim::NodeKeys> nodes(3);
  nodes[0].name = "Lid";
  nodes[0].keys = {{0.5f, MatrixTranslation(1, 2, 3)}};
  nodes[1].name = "wheel";
  nodes[1].keys = {{0.25f, PMatrix()}, {0.75f, MatrixTranslation(5, 6, 7)}};
  nodes[2].name = "lid";
  nodes[2].keys = {{2.0f, MatrixTranslation(5, 6, 7)}};
  TempDir::WriteFile("data/animations/parts.pan", partanim::WritePartAnimationFile(nodes));
  CPObjectLoader loader;
  CPObjectLoader::PartAnimations map;
  loader.LoadPartAnimations("parts.pan", map);
  ASSERT_EQ(map.size(), 2u);
  // The second record of a name replaces the first.
  ASSERT_EQ(map["lid"]->GetKeys().size(), 1u);
  EXPECT_FLOAT_EQ(map["lid"]->GetDurations()[0], 2.0f);
  EXPECT_EQ(map["lid"]->GetKeys()[0], MatrixTranslation(5, 6, 7));
  EXPECT_EQ(map["wheel"]->GetKeys()[0], PMatrix());
  EXPECT_FLOAT_EQ(map["wheel"]->GetDurations()[1], 0.75f);

  // The stored floats 1 0 0 5, 0 1 0 6, 0 0 1 7 are columns: translation
  // (5, 6, 7) in the fourth row.
  std::vector<uint8_t> bytes;
  partanim::WriteKey(bytes, {1.0f, MatrixTranslation(5, 6, 7)});
  float floats[13];
  std::memcpy(floats, bytes.data(), sizeof(floats));
  const float expected[13] = {1, 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(floats[i], expected[i]) << i;
  }

  CPObjectLoader::PartAnimations missing;
  loader.LoadPartAnimations("none.pan", missing);
  EXPECT_TRUE(missing.empty());
}

TEST(PartAnimationFileTest, MalformedFilesAddNothing) {
  TempDir dir;
  LogCapture log;
  std::vector<partanim::NodeKeys> nodes(2);
  nodes[0].name = "a";
  nodes[0].keys = {{1, PMatrix()}, {1, PMatrix()}};
  nodes[1].name = "b";
  nodes[1].keys = {{1, PMatrix()}};
  const std::vector<uint8_t> good = partanim::WritePartAnimationFile(nodes);
  auto patched = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  // The first key of "a" starts at 13 (count, name length, "a", key count):
  // its duration, then the columns of 4 floats, the translation last in each.
  auto patchedFloat = [&](size_t offset, float value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"huge node count", patched(0, 0x7FFFFFFF)},
      {"name beyond the file", patched(4, 1 << 30)},
      {"key count beyond the file", patched(9, 1000)},
      {"negative key count", patched(9, -4)},
      {"duration NaN", patchedFloat(13, std::nanf(""))},
      {"turn element infinite", patchedFloat(17, INFINITY)},
      {"scale element 1e5", patchedFloat(17, 1e5f)},
      {"translation 1e20", patchedFloat(29, 1e20f)},
  };
  CPObjectLoader loader;
  for (const auto& c : cases) {
    TempDir::WriteFile("data/animations/bad.pan", c.bytes);
    CPObjectLoader::PartAnimations map;
    loader.LoadPartAnimations("bad.pan", map);
    EXPECT_TRUE(map.empty()) << c.what;
  }
  EXPECT_TRUE(log.Contains("bad.pan: bad part-animation file"));
  // A node count of 0 or less adds nothing and is no fault.
  TempDir::WriteFile("data/animations/none.pan", patched(0, -1));
  CPObjectLoader::PartAnimations map;
  loader.LoadPartAnimations("none.pan", map);
  EXPECT_TRUE(map.empty());
}

namespace {

// An "idle" animation given to an object that is already active waits for
// its next activation, as any current animation does.
TEST_F(PartAnimationTest, IdleAddedToAnActiveObjectStartsAtTheNextActivation) {
  CPKernel kernel;
  CountingObject object;
  object.Activate(200);
  CPPartAnimation* idle = Keys({1, 1}, false);
  idle->SetOwner(&object);
  object.AddAnimation("idle", idle);
  EXPECT_EQ(object.GetCurrentAnimation(), idle);
  EXPECT_TRUE(idle->IsLooping());
  EXPECT_FALSE(idle->IsStarted());
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
  object.Deactivate();
  object.Activate(150);
  EXPECT_TRUE(idle->IsStarted());
  EXPECT_EQ(idle->GetPriority(), 150);
  object.Deactivate();
  kernel.RemoveTask(idle);
}

// A crate with a lid and a second node also called "lid" under it, the
// "animation" key on the crate's section.
class SectionAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteModel("wrong.rdf", "mesh = wrong.p3d\n");
    WriteMesh("wrong.p3d", OneRoot(BoxNode("wrong")));
    meshgen::Node crate = BoxNode("crate");
    crate.children.push_back(BoxNode("lid"));
    crate.children.push_back(BoxNode("handle"));
    crate.children.back().children.push_back(BoxNode("lid"));
    WriteMesh("crate.p3d", OneRoot(crate));
    WriteModel("crate.rdf", "mesh = crate.p3d\n[crate]\nanimation = open,lid.pan;idle,idle.pan\n");
    std::vector<partanim::NodeKeys> open(1);
    open[0].name = "lid";
    open[0].keys = {
        {1, PMatrix()}, {0, MatrixTranslation(0, 0, 2)}, {0, MatrixTranslation(0, 0, 2)}};
    TempDir::WriteFile("data/animations/lid.pan", partanim::WritePartAnimationFile(open));
    std::vector<partanim::NodeKeys> idle(1);
    idle[0].name = "handle";
    idle[0].keys = {{1, PMatrix()}, {1, MatrixTranslation(1, 0, 0)}, {0, PMatrix()}};
    TempDir::WriteFile("data/animations/idle.pan", partanim::WritePartAnimationFile(idle));
    TempDir::WriteFile("data/scripts/list.dat", "crate t_level\n");
    TempDir::WriteFile("data/scripts/crate.lua", "while true do Update() end\n");
    ASSERT_TRUE(scripts.LoadList());
  }
  std::vector<std::string> Commands(CPLuaScript& script) {
    std::vector<std::string> commands;
    while (script.NextCommand()) {
      commands.push_back(script.GetCurrentCommand()->command + "(" +
                         script.GetCurrentCommand()->params[0] + ")");
    }
    return commands;
  }

  TempDir dir;
  LogCapture log;
  CPScriptManager scripts;
  CPKernel kernel;
  CPObjectLoader loader;
};

}  // namespace

TEST_F(SectionAnimationTest, NodesOfTheFileGetTasksOfTheirOwn) {
  CPSmartPtr<CPGameObject> root = loader.Load("crate.rdf", 20);
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  CPSmartPtr<CPGameObject> inner = root->GetChild("handle")->GetChild("lid");
  CPPartAnimation* open = lid->GetAnimation("open");
  ASSERT_TRUE(open);
  ASSERT_TRUE(inner->GetAnimation("open"));
  EXPECT_NE(open, inner->GetAnimation("open"));
  EXPECT_EQ(open->GetOwner(), lid.Get());
  EXPECT_EQ(inner->GetAnimation("open")->GetOwner(), inner.Get());
  EXPECT_FALSE(root->GetAnimation("open"));
  EXPECT_FALSE(lid->IsStatic());
  EXPECT_TRUE(root->IsStatic());
  // "idle" is current and loops.
  CPSmartPtr<CPGameObject> handle = root->GetChild("handle");
  ASSERT_TRUE(handle->GetCurrentAnimation());
  EXPECT_TRUE(handle->GetCurrentAnimation()->IsLooping());
  EXPECT_FALSE(lid->GetCurrentAnimation());

  // A copy has tasks of its own, owned by the copy.
  CPGameObject copy("copy");
  copy.CopyFrom(*root);
  CPPartAnimation* copied = copy.GetChild("lid")->GetAnimation("open");
  ASSERT_TRUE(copied);
  EXPECT_NE(copied, open);
  EXPECT_EQ(copied->GetOwner(), copy.GetChild("lid").Get());
  EXPECT_EQ(copied->GetKeys().size(), 3u);
  delete root.Get();
}

// Activation runs "idle"; a play request by name runs "open" once on every
// lid of the tree.
TEST_F(SectionAnimationTest, PlayRequestRunsPartAnimationsByName) {
  CPSmartPtr<CPGameObject> root = loader.Load("crate.rdf", 20);
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  root->Activate(200);
  CPPartAnimation* idle = root->GetChild("handle")->GetCurrentAnimation();
  EXPECT_TRUE(idle->IsStarted());
  CPAnimationRequest request;
  request.name = "open";
  request.loop = 1;
  root->PlayAnimation(request, false);
  CPPartAnimation* open = lid->GetCurrentAnimation();
  ASSERT_EQ(open, lid->GetAnimation("open"));
  EXPECT_TRUE(open->IsStarted());
  EXPECT_FALSE(open->IsLooping());
  g_FrameTime = 0.3f;
  RunPasses(kernel, 5);
  g_FrameTime = 0;
  EXPECT_FLOAT_EQ(lid->GetWorldMatrix().GetTranslation().z, 2.0f);
  EXPECT_FLOAT_EQ(root->GetChild("handle")->GetChild("lid")->GetWorldMatrix().GetTranslation().z,
                  2.0f);
  EXPECT_TRUE(open->IsKilled());
  // Played again, it starts over.
  root->PlayAnimation(request, false);
  EXPECT_TRUE(open->IsStarted());
  EXPECT_EQ(open->GetIndex(), 0);
  EXPECT_FLOAT_EQ(open->GetElapsed(), 0.0f);
  delete root.Get();
}

TEST_F(SectionAnimationTest, EndOfAPassIsSentToTheObjectsScript) {
  CPSmartPtr<CPLuaScript> script = scripts.GetScript("crate");
  kernel.AddTask(script.Get());
  CPGameObject lid("lid");
  lid.SetScript(script);
  lid.OnAnimationEnd();
  EXPECT_EQ(Commands(*script), std::vector<std::string>{
                                   "animation_end(" + HandleToString(GetObjectHandle(&lid)) + ")"});
}
