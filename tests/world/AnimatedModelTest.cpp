// Animated models: one mesh file per vertex animation, each the same node
// tree; the loader builds the tree from the first and adds every later
// file's animation to it; play requests reach every animated node.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "Render/PAnimatedObject.h"
#include "Render/PSprite.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "support/BuildPaths.h"
#include "support/ScriptTestSupport.h"
#include "world/ModelFiles.h"
#include "world/PObjectLoader.h"
#include "world/PPartAnimation.h"
#include "world/PPhysicData.h"

namespace {

// A walker: a body with an arm, `frames` frames moving along x.
meshgen::MeshFile Walker(int frames, float frameTime) {
  // The loaded root's name is checked as "body", so the node named here differs from it only in
  // case. The body's pulse of 0.1 is what widens the animated box that the first test checks.
  meshgen::Node body = BoxNode("Body");
  body.pulse = 0.1f;
  meshgen::Node arm = BoxNode("arm", 0.5f);
  arm.waveAmplitude = 0.2f;
  body.children.push_back(arm);
  meshgen::MeshFile file;
  file.animated = true;
  file.frameCount = frames;
  file.frameTime = frameTime;
  file.roots.push_back(body);
  return file;
}

// This yields null when a node's render object is no CPAnimatedObject, and the tests assert on
// that null before using the result.
CPAnimatedObject* Animated(const CPSmartPtr<CPGameObject>& object) {
  return dynamic_cast<CPAnimatedObject*>(object->GetRenderObject());
}

class AnimatedModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Game time starts at 10 rather than 0, so the play test can restart at 10.1 and step to 10.2
    // and 10.5. TearDown puts it back to 0 for later tests.
    g_GameTime = 10;
    // wrong.rdf, a model with the single root "wrong", is what every bad-file case expects to get
    // back in place of the model it asked for.
    WriteModel("wrong.rdf", "mesh = wrong.p3d\n");
    WriteMesh("wrong.p3d", OneRoot(BoxNode("wrong")));
    // These two files give walk 10 frames and run 4 frames, which the tests read back as the frame
    // counts of those animations.
    WriteMesh("walk.anm", Walker(10, 240));
    WriteMesh("run.anm", Walker(4, 120));
    // This model holds three animations. fly names a file that is never written, so fly is absent
    // while walk and run still load. The sprite "eye" hangs under arm. The sprite "lost" names a
    // parent that does not exist, so it is dropped. The [arm] section gives arm its param
    // "waving".
    WriteModel("walker.rdf",
               "mesh = anim;walk,walk.anm;run,run.anm;fly,missing.anm\n"
               "sprite = eye, 0, 0, 1, 0.2, arm\n"
               "sprite = lost, 0, 0, 1, 0.2, nowhere\n"
               "[arm]\nparam = waving\n");
  }
  void TearDown() override {
    // Each root that Load returned is deleted by hand here. This runs before the members are
    // destroyed, so the manager and loader outlive every tree.
    for (CPGameObject* root : m_roots) {
      delete root;
    }
    g_GameTime = 0;
  }
  CPSmartPtr<CPGameObject> Load(const std::string& name) {
    // Fallback trees are recorded too, because only a null result is left out.
    CPSmartPtr<CPGameObject> root = loader.Load(name, 20);
    if (root) {
      m_roots.push_back(root.Get());
    }
    return root;
  }

  TempDir dir;
  LogCapture log;
  // The manager is built before the loader and outlives it. Animations loaded from files are found
  // through it under keys of the form node&file, such as "arm&run.anm".
  CPAnimationManager manager;
  CPObjectLoader loader;
  std::vector<CPGameObject*> m_roots;
};

}  // namespace

TEST_F(AnimatedModelTest, EveryFileAddsItsAnimationToTheSameTree) {
  CPSmartPtr<CPGameObject> root = Load("walker.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "body");
  EXPECT_EQ(root->GetModelName(), "walker.rdf");
  EXPECT_EQ(root->GetRenderKind(), RENDERKIND_ANIMATED);
  CPSmartPtr<CPGameObject> arm = root->GetChild("arm");
  ASSERT_TRUE(arm);
  EXPECT_EQ(arm->GetParam(), "waving");
  // Both the root and the arm carry their own animated object, and each holds walk and run. The
  // first animation listed in the model, walk, is current after loading.
  for (const CPSmartPtr<CPGameObject>& node : {root, arm}) {
    CPAnimatedObject* animated = Animated(node);
    ASSERT_TRUE(animated);
    ASSERT_TRUE(animated->FindAnimation("walk"));
    ASSERT_TRUE(animated->FindAnimation("run"));
    EXPECT_FALSE(animated->FindAnimation("fly"));
    EXPECT_EQ(animated->GetCurrentAnimation(), animated->FindAnimation("walk"));
    EXPECT_EQ(animated->FindAnimation("walk")->GetFrameCount(), 10);
    EXPECT_EQ(animated->FindAnimation("run")->GetFrameCount(), 4);
  }
  EXPECT_EQ(manager.FindAnimation("arm&run.anm"), Animated(arm)->FindAnimation("run"));
  // No body without a positive mass; the box is the animation's.
  EXPECT_EQ(root->GetPhysicData(), nullptr);
  EXPECT_NEAR(root->GetBoundingBox().GetHalf().x, 0.5 * (1 + 0.1 * 0.9511), 1e-3);
  // Animated-form sprites: hung under a found parent, lost otherwise.
  CPSmartPtr<CPGameObject> eye = arm->GetChild("eye");
  ASSERT_TRUE(eye);
  EXPECT_EQ(eye->GetRenderKind(), RENDERKIND_SPRITE);
  EXPECT_FALSE(eye->IsStatic());
  EXPECT_FALSE(root->FindChild("lost"));

  // A second load shares the frames.
  CPSmartPtr<CPGameObject> again = Load("walker.rdf");
  ASSERT_TRUE(again);
  EXPECT_EQ(Animated(again)->FindAnimation("walk"), Animated(root)->FindAnimation("walk"));
  EXPECT_NE(Animated(again), Animated(root));
}

TEST_F(AnimatedModelTest, ShapesGiveBodyAndBox) {
  meshgen::MeshFile file = Walker(2, 240);
  // A mass of 5 gives the root a body. The arm, left without mass, stays bodyless.
  file.roots[0].physics.a = 1;
  file.roots[0].physics.mass = 5;
  // The sizes 2, 4 and 6 come back as half extents of 1 along x, 3 along y and 2 along z. The box
  // centre sits 2 up in z, which is half its z extent, so its base lies at 0.
  file.roots[0].boxShape = meshgen::Shape{0, 2, 4, 6, {0, 0, 0}, {0, 0, 0, 1}, 0, 1};
  WriteMesh("heavy.anm", file);
  WriteModel("heavy.rdf", "mesh = anim;stand,heavy.anm\n");
  CPSmartPtr<CPGameObject> root = Load("heavy.rdf");
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->GetPhysicData());
  EXPECT_FALSE(root->GetChild("arm")->GetPhysicData());
  EXPECT_FLOAT_EQ(root->GetBoundingBox().GetHalf().x, 1);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().GetHalf().y, 3);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().GetHalf().z, 2);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().GetLocalMatrix().GetTranslation().z, 2);
}

TEST_F(AnimatedModelTest, BadFilesGiveTheFallbackModel) {
  // A later file whose tree names a node the first file lacks.
  meshgen::MeshFile other = Walker(2, 240);
  // Renaming the arm in the second file makes its tree disagree with the first, so the whole model
  // is swapped for the fallback and the mismatch is logged.
  other.roots[0].children[0].name = "leg";
  WriteMesh("other.anm", other);
  WriteModel("mixed.rdf", "mesh = anim;walk,walk.anm;odd,other.anm\n");
  CPSmartPtr<CPGameObject> mixed = Load("mixed.rdf");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->GetName(), "wrong");
  EXPECT_TRUE(log.Contains("names a node the first one lacks"));
  // A cut file, and a model none of whose files can be read.
  std::vector<uint8_t> bytes = meshgen::WriteMeshFile(Walker(3, 240));
  // Cutting 10 bytes off leaves a file that exists but cannot be read in full. That gives the
  // fallback.
  bytes.resize(bytes.size() - 10);
  WriteMeshBytes("cut.anm", bytes);
  WriteModel("cut.rdf", "mesh = anim;walk,cut.anm\n");
  EXPECT_EQ(Load("cut.rdf")->GetName(), "wrong");
  // A missing file is skipped, as fly was. A model whose only file is missing therefore has no
  // tree, and Load gives null rather than the fallback.
  WriteModel("none.rdf", "mesh = anim;walk,nothing.anm\n");
  EXPECT_FALSE(Load("none.rdf"));

  // Frames and shapes with values that are no numbers or lie out of range.
  struct Case {
    const char* what;
    void (*spoil)(meshgen::Node& body);
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case.
  const Case cases[] = {
      {"frame vertex NaN",
       [](meshgen::Node& body) {
         // MakeFrames sets up two frames first, so that indexing one vertex in them is valid.
         body.frames = meshgen::MakeFrames(body, 2);
         body.frames[1].vertices[0].z = std::nanf("");
       }},
      {"frame vertex far",
       [](meshgen::Node& body) {
         body.frames = meshgen::MakeFrames(body, 2);
         // The value 1e12 is finite, yet it still counts as out of range.
         body.frames[0].vertices[2].x = 1e12f;
       }},
      {"box shape size infinite", [](meshgen::Node& body) { body.boxShape.c = INFINITY; }},
      {"physics rotation NaN",
       [](meshgen::Node& body) { body.physics.rotation[3] = std::nanf(""); }},
  };
  WriteModel("odd.rdf", "mesh = anim;walk,odd.anm\n");
  for (const Case& c : cases) {
    meshgen::MeshFile file = Walker(2, 240);
    c.spoil(file.roots[0]);
    // Each case rewrites odd.anm under the same model, and the log is cleared so that each message
    // is checked on its own.
    WriteMesh("odd.anm", file);
    log.Clear();
    EXPECT_EQ(Load("odd.rdf")->GetName(), "wrong") << c.what;
    EXPECT_TRUE(log.Contains("odd.rdf: bad animated mesh file odd.anm")) << c.what;
  }
}

namespace {

class AnimatedPlayTest : public AnimatedModelTest {
 protected:
  void SetUp() override {
    AnimatedModelTest::SetUp();
    // The list file names the walker script, which LoadList must find before GetScript can return
    // it.
    TempDir::WriteFile("data/scripts/list.dat", "walker t_level\n");
    TempDir::WriteFile("data/scripts/walker.lua", "while true do Update() end\n");
    ASSERT_TRUE(scripts.LoadList());
    script = scripts.GetScript("walker");
    // A started script takes commands.
    kernel.AddTask(script.Get());
  }
  // This drains the script's queued commands and renders each as command(first param), for
  // comparison as strings.
  std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    while (script->NextCommand()) {
      commands.push_back(script->GetCurrentCommand()->command + "(" +
                         script->GetCurrentCommand()->params[0] + ")");
    }
    return commands;
  }

  CPScriptManager scripts;
  CPKernel kernel;
  CPSmartPtr<CPLuaScript> script;
};

}  // namespace

TEST_F(AnimatedPlayTest, RequestsPlayOnEveryNodeAndStopsAreSentToTheListener) {
  CPSmartPtr<CPGameObject> root = Load("walker.rdf");
  ASSERT_TRUE(root);
  CPAnimationRequest request;
  request.name = "run";
  request.speed = 2;
  request.loop = 1;
  request.listener = script.Get();
  // Passing false means no force. The request reaches both animated nodes, and each takes the
  // speed and the listener.
  root->PlayAnimation(request, false);
  CPAnimatedObject* arm = Animated(root->GetChild("arm"));
  EXPECT_EQ(Animated(root)->GetCurrentName(), "run");
  EXPECT_EQ(arm->GetCurrentName(), "run");
  EXPECT_EQ(arm->GetSpeed(), 2.0f);
  // The same name without force leaves the play alone; force restarts it.
  g_GameTime = 10.1;
  request.speed = 3;
  root->PlayAnimation(request, false);
  EXPECT_EQ(arm->GetSpeed(), 2.0f);
  root->PlayAnimation(request, true);
  EXPECT_EQ(arm->GetSpeed(), 3.0f);
  // Four frames of 0.05 s at speed 3: one pass ends after 0.0667 s.
  g_GameTime = 10.2;
  manager.Update();
  EXPECT_TRUE(arm->IsStopped());
  const std::string handle = HandleToString(GetObjectHandle(script.Get()));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"animation_stopped(" + handle + ")",
                                                  "animation_stopped(" + handle + ")"}));

  // An object as listener: its script takes the commands, with the object's
  // handle.
  CPGameObject listener("listener");
  listener.SetScript(script);
  request.listener = &listener;
  // Only the arm plays this time, so one stop arrives. It carries the listener object's handle,
  // not the script's.
  root->GetChild("arm")->PlayAnimation(request, true);
  g_GameTime = 10.5;
  manager.Update();
  EXPECT_EQ(Commands(), std::vector<std::string>{"animation_stopped(" +
                                                 HandleToString(GetObjectHandle(&listener)) + ")"});
}

TEST_F(AnimatedPlayTest, CopiesGetAnimatedVisualsOfTheirOwn) {
  CPSmartPtr<CPGameObject> root = Load("walker.rdf");
  ASSERT_TRUE(root);
  CPGameObject copy("copy");
  // The copy gets its own animated object, and that object shares the root's animations.
  copy.CopyFrom(*root);
  ASSERT_EQ(copy.GetRenderKind(), RENDERKIND_ANIMATED);
  CPAnimatedObject* animated = dynamic_cast<CPAnimatedObject*>(copy.GetRenderObject());
  ASSERT_TRUE(animated);
  EXPECT_NE(animated, Animated(root));
  EXPECT_EQ(animated->FindAnimation("run"), Animated(root)->FindAnimation("run"));
  CPAnimationRequest request;
  request.name = "run";
  copy.PlayAnimation(request, false);
  EXPECT_EQ(animated->GetCurrentName(), "run");
  // Loading makes walk current, yet the current name reads empty until a play request names an
  // animation.
  EXPECT_EQ(Animated(root)->GetCurrentName(), "");
  // Its vertices are placed by the copy.
  copy.SetPosition(PVector3(100, 0, 0));
  copy.UpdateTransform();
  std::vector<CPVertex> vertices(size_t(animated->GetVertexCount()));
  std::vector<uint16_t> indices(size_t(animated->GetIndexCount()));
  animated->Fill(vertices.data(), indices.data(), 0, false);
  EXPECT_GT(vertices[0].x, 99.0f);
}

// The demo data wires its animations by name: the flag's vertex animations,
// the crate lid's and the car wheels' part animations.
TEST(DemoAnimationsTest, DemoModelsCarryTheirAnimationsByName) {
  LogCapture log;
  const std::filesystem::path start = std::filesystem::current_path();
  // The demo models load from the built game directory, and the starting directory is restored at
  // the end.
  std::filesystem::current_path(BuiltGameDir());
  {
    CPAnimationManager manager;
    CPObjectLoader loader;
    // The loader hands ownership to the caller. Each tree is deleted when the inner block closes,
    // before the loader and the manager are destroyed.
    std::unique_ptr<CPGameObject> flag(loader.Load("flag.rdf", 20).Get());
    std::unique_ptr<CPGameObject> crate(loader.Load("crate.rdf", 20).Get());
    std::unique_ptr<CPGameObject> car(loader.Load("gaz_3110_main.rdf", 20).Get());
    ASSERT_TRUE(flag && crate && car);
    auto* cloth = dynamic_cast<CPAnimatedObject*>(flag->GetChild("flag")->GetRenderObject());
    ASSERT_TRUE(cloth);
    EXPECT_TRUE(cloth->FindAnimation("wave") && cloth->FindAnimation("calm"));
    EXPECT_TRUE(crate->GetChild("lid")->GetAnimation("open"));
    EXPECT_TRUE(crate->GetChild("lid")->GetAnimation("close"));
    int wheels = 0;
    // The car has 4 children with a wheel_spin part animation, and this counts them.
    for (const auto& child : car->GetChildren()) {
      wheels += child->GetAnimation("wheel_spin") ? 1 : 0;
    }
    EXPECT_EQ(wheels, 4);
  }
  std::filesystem::current_path(start);
}
