// The checkpoint pointer, the level's sun light and a second start.
#include "level/PCheckpointPointer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DynamicSky/Skyscape.h"
#include "DynamicSky/SunLightTarget.h"
#include "LevelFixture.h"
#include "Render/PRenderQueue.h"
#include "engine/PKernel.h"
#include "platform/gfx/NullDevice.h"
#include "world/PGameData.h"

using namespace levelfixture;

namespace {

// A pointer model: the pointer with a glow under it.
void WritePointerModel() {
  meshgen::MeshFile file = BoxModel("pointer", 1, -1);
  meshgen::Node glow;
  glow.name = "glow";
  glow.AddBox(0, 0, -1, 2, 2, 0.1f, 0xFFFFFF00);
  file.roots[0].children.push_back(glow);
  WriteMesh("pointer.msh", file);
  WriteModel("pointer.rdf", "mesh = pointer.msh\n");
}

class CheckpointPointerTest : public LevelTestBase {
 protected:
  void SetUp() override {
    LevelTestBase::SetUp();
    SetGfxSystemFactory([] { return std::make_unique<CNullGfxSystem>(); });
    ASSERT_TRUE(m_render.Start());
  }
  void TearDown() override {
    LevelTestBase::TearDown();
    SetGfxSystemFactory(nullptr);
  }

  CPGameData m_gameData;
  CPKernel m_kernel;
};

}  // namespace

TEST(CheckpointPointer, ATargetShowsBothPartsAndMakesPartAActive) {
  struct Case {
    bool withTarget;
    bool aVisible;
    bool bVisible;
    bool aActive;
  };
  // Without a target part A keeps whatever it showed, part B is hidden.
  for (const Case& c : {Case{true, true, true, true}, Case{false, false, false, false}}) {
    CPGameObject a("a"), b("b"), target("target");
    a.SetVisible(false);
    b.SetVisible(false);
    CPCheckpointPointer pointer(&a, &b);
    pointer.SetTarget(c.withTarget ? &target : nullptr);
    EXPECT_EQ(a.IsVisible(), c.aVisible);
    EXPECT_EQ(b.IsVisible(), c.bVisible);
    EXPECT_EQ(pointer.GetActivePart(), c.aActive ? &a : nullptr);
    EXPECT_EQ(pointer.GetTarget(), c.withTarget ? &target : nullptr);
  }
  CPGameObject a("a"), b("b"), target("target");
  CPCheckpointPointer pointer(&a, &b);
  pointer.SetTarget(&target);
  pointer.SetTarget(nullptr);
  EXPECT_TRUE(a.IsVisible());
  EXPECT_FALSE(b.IsVisible());
  EXPECT_EQ(pointer.GetActivePart(), nullptr);
  // Parts may be missing: the pointer then only holds its target.
  CPCheckpointPointer bare(nullptr, nullptr);
  bare.SetTarget(&target);
  bare.Update(1, 0);
  EXPECT_EQ(bare.GetTarget(), &target);
}

TEST_F(CheckpointPointerTest, ShowCheckPointAimsThePointerOverTheShownMarker) {
  WritePointerModel();
  CPLevel* level = CPLevel::Create();
  WriteLevel("fixture", EveryKind());
  ASSERT_TRUE(level->Load("fixture"));
  CPCheckpointPointer* pointer = level->GetCheckpointPointer();
  ASSERT_NE(pointer, nullptr);
  ASSERT_NE(pointer->GetPartA(), nullptr);
  ASSERT_NE(pointer->GetPartB(), nullptr);
  EXPECT_EQ(pointer->GetPartB()->GetName(), "glow");
  EXPECT_FALSE(pointer->GetPartA()->IsVisible());
  level->Start();
  level->ShowCheckPoint();
  CPGameObject* marker = level->GetShownCheckpoint();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(pointer->GetTarget(), marker);
  EXPECT_EQ(pointer->GetActivePart(), pointer->GetPartA());
  EXPECT_TRUE(pointer->GetPartA()->IsVisible());

  // The level step hovers the pointer 1.5 over the marker's top (the
  // fixture's arch has its box as a collision box: 3 high).
  g_FrameTime = 0.02f;
  level->Update();
  const PVector3& at = pointer->GetPartA()->GetPosition();
  EXPECT_FLOAT_EQ(at.x, marker->GetPosition().x);
  EXPECT_FLOAT_EQ(at.y, marker->GetPosition().y);
  EXPECT_FLOAT_EQ(at.z, std::max(marker->GetCullBox().max.z, marker->GetQueryBox().max.z) + 1.5f);
  // The marker moves: so does the pointer.
  EXPECT_FLOAT_EQ(at.z, marker->GetPosition().z + 4.5f);
  marker->SetPosition(PVector3(120, 5, 0));
  marker->UpdateTransform();
  level->Update();
  EXPECT_FLOAT_EQ(pointer->GetPartA()->GetPosition().x, 120);
}

TEST_F(CheckpointPointerTest, WithoutAPointerModelThePointerOnlyHoldsTheMarker) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  CPCheckpointPointer* pointer = level->GetCheckpointPointer();
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->GetPartA(), nullptr);
  level->Start();
  level->ShowCheckPoint();
  EXPECT_EQ(pointer->GetTarget(), level->GetShownCheckpoint());
  // A level without checkpoints has no pointer.
  levelgen::LevelFile bare = EveryKind();
  std::erase_if(bare.objects, [](const levelgen::ObjectRecord& record) {
    return record.name.rfind("chk", 0) == 0;
  });
  CPLevel* plain = LoadLevel("bare", bare);
  EXPECT_EQ(plain->GetCheckpointPointer(), nullptr);
}

TEST_F(CheckpointPointerTest, TheSkyLightsTheLevelAndTheLevelSubmitsIt) {
  // No level: the sky puts its own light on the device.
  SetSunLight(PVector3(0, 0, -2), PVector4(1, 1, 1, 1));
  EXPECT_FLOAT_EQ(m_render.GetMainLight().direction.z, -1);
  EXPECT_EQ(m_render.GetMainLight().range, 0);
  CPLevel* level = LoadLevel("fixture", EveryKind());
  EXPECT_EQ(GetSunLightTarget(), level);
  const PVector3 direction = Vec3Normalize(PVector3(1, 0, -1));
  SetSunLight(PVector3(1, 0, -1), PVector4(0.5f, 1, 0, 1));
  const PLight& sun = level->GetSunLight();
  EXPECT_FLOAT_EQ(sun.direction.x, direction.x);
  EXPECT_FLOAT_EQ(sun.direction.z, direction.z);
  EXPECT_FLOAT_EQ(sun.diffuse.g, 255.0f / 256.0f);
  EXPECT_EQ(sun.diffuse, sun.specular);
  EXPECT_EQ(sun.range, 10000) << "the level's own fields stay";
  // The level's light is what went into the frame's light list.
  EXPECT_FLOAT_EQ(m_render.GetMainLight().direction.x, direction.x);
  EXPECT_EQ(m_render.GetMainLight().range, 10000);
  // A full light list drops it for the frame.
  m_render.SetLightCount(CPRender::kMaxLights);
  level->SubmitSunLight();
  EXPECT_EQ(m_render.GetLightCount(), CPRender::kMaxLights);
  m_render.SetLightCount(0);

  // Started after a sky frame, the level's shadow layer follows the sun.
  level->Start();
  const CPRenderLayer* layer = m_render.GetRenderQueue().FindLayer(16);
  ASSERT_NE(layer, nullptr);
  const PMatrix shadow =
      MatrixShadow(PVector4(direction.x, direction.y, direction.z, 0), PPlane(0, 0, -1, 0));
  EXPECT_TRUE(layer->worldMatrix == shadow);
  CPLevel::Destroy();
  EXPECT_EQ(GetSunLightTarget(), nullptr);
}

TEST_F(CheckpointPointerTest, ASecondStartKeepsTheRunningUpdater) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  const size_t tasks = m_kernel.GetRunningTasks().size();
  level->Start();
  EXPECT_EQ(m_kernel.GetRunningTasks().size(), tasks);
  level->Stop();
  level->Start();
  EXPECT_FALSE(level->IsStopped());
}
