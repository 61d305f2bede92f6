// A flame set on an object (`CPGameObject::AttachFlame`): the object of a
// flame type gets a "flame" child drawing a clone of that flame as a kernel
// task, once; the walk goes on through every child, also below an object
// without a flame type.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/PEventCounts.h"
#include "engine/PKernel.h"
#include "particles/PParticleSystem.h"
#include "particles/PParticlesManager.h"
#include "support/TempDir.h"
#include "world/PGameObject.h"

namespace {

class GameObjectFlameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir::WriteFile("Data/particles.dat", "fire fire.tga a.fx 1 1 0 0 3\n");
    TempDir::WriteFile("Data/spots.dat", "");
    TempDir::WriteFile("Data/particlesystems.dat",
                       "fire_flame fire 0.8 0.4 0.2 1 1.5 20 0 0 1 0 0 0.5 0.2 0.2 0\n");
    TempDir::WriteFile("Data/flames.dat", "fire_flame;0.05;6;1\n");
    ASSERT_TRUE(m_particles.Start());
  }

  // The flames the object has, as its children named "flame".
  static std::vector<CPGameObject*> Flames(const CPGameObject& object) {
    std::vector<CPGameObject*> flames;
    for (const auto& child : object.GetChildren()) {
      if (child->GetName() == "flame") {
        flames.push_back(child.Get());
      }
    }
    return flames;
  }

  bool Runs(const CPTask* task) const {
    const CPKernel::TaskList tasks = m_kernel.GetRunningTasks();
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
  }

  TempDir m_dir;
  CPKernel m_kernel;
  CPParticlesManager m_particles;
};

TEST_F(GameObjectFlameTest, ObjectsOfAFlameTypeBurnOnceAndTheWalkReachesEveryChild) {
  CPEventCounts::Start("counts.txt");
  CPGameObject crate("crate");
  crate.SetFlameType(0);
  crate.SetPosition(PVector3(4, 5, 6));
  auto* lid = new CPGameObject("lid");
  auto* plank = new CPGameObject("plank");
  plank->SetFlameType(0);
  lid->AddChild(plank);
  crate.AddChild(lid);
  crate.UpdateTransform();

  crate.AttachFlame();
  const std::vector<CPGameObject*> flames = Flames(crate);
  ASSERT_EQ(flames.size(), 1u);
  const CPGameObject* flame = flames[0];
  EXPECT_EQ(flame->GetRenderKind(), RENDERKIND_PSYSTEM);
  const auto* system = dynamic_cast<const CPParticleSystem*>(flame->GetRenderObject());
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(Runs(system));
  EXPECT_EQ(system->GetPriority(), 200);
  EXPECT_EQ(crate.GetFlameType(), -1);
  // The object's pose is applied again: the flame stands where it does.
  EXPECT_FLOAT_EQ(flame->GetWorldMatrix().m[3][0], 4);
  EXPECT_FLOAT_EQ(flame->GetWorldMatrix().m[3][2], 6);
  // No flame type: nothing of its own, but its child burns.
  EXPECT_TRUE(Flames(*lid).empty());
  EXPECT_EQ(Flames(*plank).size(), 1u);

  // A second call attaches nothing.
  crate.AttachFlame();
  EXPECT_EQ(Flames(crate).size(), 1u);
  EXPECT_EQ(Flames(*plank).size(), 1u);
  EXPECT_EQ(CPEventCounts::Snapshot().at("flame.attached"), 2);
  CPEventCounts::Finish();
}

TEST_F(GameObjectFlameTest, AFlameTypeBeyondTheTableAttachesNothing) {
  CPGameObject crate("crate");
  crate.SetFlameType(5);
  crate.AttachFlame();
  EXPECT_TRUE(Flames(crate).empty());
  EXPECT_EQ(crate.GetFlameType(), -1);
}

}  // namespace
