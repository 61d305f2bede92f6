/*
 * Tests CPPhysicData against FakeWorld, a physics-world link that builds its bodies on a recording
 * simulator, which logs each simulator call as a text line in `calls`. FakeWorld makes itself the
 * global link for the fixture's lifetime, so every Attach, Detach and destruction of physic data
 * in a test reaches it. There it is counted, and detaches drop the data's bodies. Each test builds
 * an object, gives it physic data with SetBox before Attach, and then checks recorded calls, body
 * handles and counters. TearDown resets g_Settings, because one test changes weight_div.
 */
#include "world/PPhysicData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/PConfig.h"
#include "support/RecordingSimulator.h"
#include "world/PGameObject.h"
#include "world/PPhysicsWorldLink.h"

namespace {

// A world that builds bare bodies the way the physics world does (animated
// for a negative mass) on a recording simulator.
class FakeWorld : public CPPhysicsWorldLink {
 public:
  FakeWorld()
      : m_simulator(CreateRecordingSimulator(
            CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)), &calls)) {
    // The destructor clears the link again, so a later fixture never reaches a destroyed world.
    CPPhysicsWorldLink::Set(this);
  }
  ~FakeWorld() { CPPhysicsWorldLink::Set(nullptr); }

  // The sign of the mass picks the body: negative gives an animated body, zero or positive a rigid
  // one. The bool and material arguments are ignored.
  void AttachObject(CPGameObject* object, bool, int32_t material) override {
    CPPhysicData* data = object->GetPhysicData();
    ++attaches;
    if (data->GetMass() < 0) {
      data->SetAnimatedBody(m_simulator->CreateAnimatedBody());
    } else {
      data->SetRigidBody(m_simulator->CreateRigidBody());
    }
  }
  void DetachObject(CPPhysicData* data) override {
    ++detaches;
    data->ForgetBodies();
  }
  // This only detaches data that still has a body, so destroying an attached object counts exactly
  // one detach.
  void ForgetPhysicData(CPPhysicData* data) override {
    forgotten.push_back(data);
    if (data->HasBody()) {
      DetachObject(data);
    }
  }
  IPhysicsSimulator* GetSimulator() const override { return m_simulator.get(); }
  void RegisterObject(CPGameObject*) override {}
  void UnregisterObject(CPGameObject*) override {}

  std::vector<std::string> calls;
  int attaches = 0;
  int detaches = 0;
  std::vector<CPPhysicData*> forgotten;

 private:
  std::unique_ptr<IPhysicsSimulator> m_simulator;
};

class PhysicDataTest : public ::testing::Test {
 protected:
  void TearDown() override { g_Settings = CPSettings(); }

  // The calls recorded since the body was made, from its damping on.
  std::vector<std::string> CallsFrom(const std::string& first) const {
    // If `first` was never recorded, the result is empty, and the comparison shows the whole
    // expected list.
    const auto start = std::find(m_world.calls.begin(), m_world.calls.end(), first);
    return {start, m_world.calls.end()};
  }

  FakeWorld m_world;
};

TEST_F(PhysicDataTest, BodySetUpFollowsTheDescription) {
  struct Case {
    int32_t weightDiv;
    float mass;
    float expectedMass;
  };
  // A divisor of 0 leaves the mass alone instead of dividing by zero.
  const Case cases[] = {{0, 6, 6}, {1, 6, 6}, {2, 6, 3}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "weight_div " << c.weightDiv << " mass " << c.mass);
    g_Settings.weight_div = c.weightDiv;
    CPGameObject object("crate");
    object.SetPosition({1, 2, 3});
    object.SetOrientation({0, 0, 2, 0});  // not normalised
    auto* data = new CPPhysicData(&object);
    object.SetPhysicData(data);
    data->SetBox(1, 2, 3, c.mass);
    EXPECT_FLOAT_EQ(data->GetMass(), c.expectedMass);
    // Clearing here and starting at the damping call skips whatever creating the body logged.
    m_world.calls.clear();
    data->Attach(2);
    const std::string h = std::to_string(data->GetRigidBody());
    std::vector<std::string> expected = {"SetLinearDamping " + h + " 0.001",
                                         "SetAngularDamping " + h + " 0.0025"};
    // A zero mass expects no SetInertiaTensor line, only SetMass 0.
    if (c.expectedMass > 0) {
      // The inertia box is (B, C, A).
      const PVector3 inertia = BoxInertiaTensor({2, 3, 1}, c.expectedMass);
      char line[128];
      std::snprintf(line, sizeof line, "SetInertiaTensor %s %g %g %g", h.c_str(), inertia.x,
                    inertia.y, inertia.z);
      expected.push_back(line);
    }
    char mass[64];
    std::snprintf(mass, sizeof mass, "SetMass %s %g", h.c_str(), c.expectedMass);
    expected.push_back(mass);
    expected.push_back("SetPos " + h + " 1 2 3");
    // The orientation given as (0, 0, 2, 0) must arrive normalised.
    expected.push_back("SetRotation " + h + " 0 0 1 0");
    expected.push_back("UpdateBoundingInfo " + h);
    EXPECT_EQ(CallsFrom("SetLinearDamping " + h + " 0.001"), expected);
  }
}

TEST_F(PhysicDataTest, AttachOnceDetachWhenAttached) {
  CPGameObject object("crate");
  auto* data = new CPPhysicData(&object);
  object.SetPhysicData(data);
  data->SetBox(1, 1, 1, 1);
  // Detaching data that has no body returns 0 and never reaches the world.
  EXPECT_EQ(data->Detach(), 0);
  EXPECT_EQ(m_world.detaches, 0);
  data->Attach(1);
  const PBodyHandle body = data->GetRigidBody();
  // A second Attach keeps the first body and does not call the world again.
  data->Attach(1);
  EXPECT_EQ(m_world.attaches, 1);
  EXPECT_EQ(data->GetRigidBody(), body);
  EXPECT_EQ(data->Detach(), 0);
  EXPECT_EQ(m_world.detaches, 1);
  EXPECT_FALSE(data->HasBody());
}

TEST_F(PhysicDataTest, PosesGoToTheAnimatedBodyElseTheRigidOne) {
  for (const float mass : {-1.0f, 5.0f}) {
    SCOPED_TRACE(mass);
    CPGameObject object("prop");
    auto* data = new CPPhysicData(&object);
    object.SetPhysicData(data);
    data->SetBox(1, 1, 1, mass);
    data->Attach(3);
    // Mass -1 gives only an animated body and mass 5 only a rigid one; the other handle stays 0.
    const PBodyHandle body = mass < 0 ? data->GetAnimatedBody() : data->GetRigidBody();
    ASSERT_NE(body, 0u);
    EXPECT_EQ(mass < 0 ? data->GetRigidBody() : data->GetAnimatedBody(), 0u);
    object.SetPosition({4, 5, 6});
    object.SetOrientation(QuaternionRotationAxis({0, 0, 1}, 1));
    IPhysicsSimulator* simulator = m_world.GetSimulator();
    // The new pose shows on the body without any Advance. A turn of 1 rad about z has quaternion z
    // = sin(0.5).
    EXPECT_EQ(simulator->GetPos(body), PVector3(4, 5, 6));
    EXPECT_NEAR(simulator->GetRotationQ(body).z, std::sin(0.5f), 1e-6f);
    if (mass < 0) {
      // CreateBody leaves an animated body alone.
      m_world.calls.clear();
      data->CreateBody();
      EXPECT_TRUE(m_world.calls.empty());
    }
  }
}

TEST_F(PhysicDataTest, DestroyingTheObjectTakesItsBodyOut) {
  CPPhysicData* data = nullptr;
  {
    CPGameObject object("crate");
    data = new CPPhysicData(&object);
    object.SetPhysicData(data);
    data->AddBox({0, 0, 0.5f}, {}, 1, 2, 3, 9);
    data->AddCylinder({1, 0, 0}, {0, 0, 0, 1}, 0.5f, 2, 9);
    data->SetBox(1, 1, 1, 1);
    data->Attach(1);
    ASSERT_EQ(data->GetGeometries().size(), 2u);
    EXPECT_EQ(data->GetGeometries()[1].kind, GEOMETRY_CYLINDER);
    EXPECT_EQ(data->GetGeometries()[0].boxSize, PVector3(1, 2, 3));
  }
  // Leaving the scope destroyed the object, and with it the world was told to forget this data
  // once.
  EXPECT_EQ(m_world.forgotten, std::vector<CPPhysicData*>{data});
  EXPECT_EQ(m_world.detaches, 1);
}

TEST_F(PhysicDataTest, PoseDriveSetsVelocityAndMomentumEveryStep) {
  CPGameObject object("enemy");
  auto* data = new CPPhysicData(&object);
  object.SetPhysicData(data);
  data->SetBox(1, 1, 1, 2);
  // Mass 2 over a unit box gives an inertia of 2·(1+1)/12 = 1/3 about z, so a momentum of 1/3
  // means 1 rad/s. One damping step of 0.0025 leaves 0.9975.
  data->SetPoseDrive({1, 0, 0}, {0, 0, 2.0f / 6});
  data->Attach(1);
  IPhysicsSimulator* simulator = m_world.GetSimulator();
  for (int i = 0; i < 3; ++i) {
    simulator->Advance(1.0f / 150, 1);
  }
  // Set before each step, then one step of damping and gravity.
  EXPECT_NEAR(simulator->GetVelocity(data->GetRigidBody()).x, 0.999f, 1e-5f);
  // Gravity acts along z, so only damping changes x: 1 · (1 − 0.001) = 0.999.
  EXPECT_NEAR(simulator->GetAngularVelocity(data->GetRigidBody()).z, 0.9975f, 1e-5f);
  data->ClearPoseDrive();
  simulator->Advance(1.0f / 150, 1);
  // Without the drive, nothing resets the velocity before the step, so damping takes it below
  // 0.999.
  EXPECT_LT(simulator->GetVelocity(data->GetRigidBody()).x, 0.999f);
}

}  // namespace
