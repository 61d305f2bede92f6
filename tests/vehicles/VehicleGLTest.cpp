// The demo car loaded from the built game directory as the player's vehicle,
// settled on a flat road and drawn with its ground shadow on the real OpenGL
// device. The frame is written to "vehicle_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "RoadMesh.h"
#include "support/GLSceneTest.h"
#include "support/TestSun.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class VehicleGLTest : public GLSceneTest {
 protected:
  VehicleGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    g_Settings.weight_div = 1;
    std::filesystem::current_path(MUD_GAME_DIR);
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    m_render->SetAmbient(0xFF404040, 0.25f, 0.25f, 0.25f);
    m_render->SetDefaultStates();
    AimMainCamera(m_camera, PVector3(2, -9, 3), PVector3(2, 0, 0.5f), 0.9f, 500, 0.5f);
    m_render->SetLayerCamera(19, &m_camera);
    m_sun = MakeSun(Vec3Normalize(PVector3(-0.3f, 0.6f, -0.7f)));

    auto road = MakeRoad(-50, -20, 20, 4, 10);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    m_physics.Init();
  }

  void TearDown() override {
    m_vehicle.reset();
    m_physics.Shutdown();
    GLSceneTest::TearDown();
  }

  // The level loader's steps for the player's car.
  CPVehicle* MakePlayer(const PVector3& position) {
    CPSmartPtr<CPGameObject> model = m_loader.Load("gaz_3110_main.rdf", 20);
    EXPECT_TRUE(model);
    if (!model) {
      return nullptr;
    }
    m_vehicle = std::make_unique<CPVehicle>();
    m_vehicle->CopyFrom(*model);
    delete model.Get();
    m_vehicle->modelName = "car";
    m_vehicle->SetFlags(kVehiclePlayer | kVehicleLightSide);
    m_vehicle->SetPosition(position);
    m_vehicle->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
    m_vehicle->UpdateTransform();
    m_physics.RegisterObject(m_vehicle.get());
    m_physics.AttachObject(m_vehicle.get(), true, kMaterialCar);
    m_physics.CreateCar(m_vehicle.get(), true);
    m_vehicle->CreateShadow();
    return m_vehicle.get();
  }

  CPObjectLoader m_loader;
  CPGameData m_gameData;
  CPPhysics m_physics;
  std::unique_ptr<CPGameObject> m_sun;
  std::unique_ptr<CPVehicle> m_vehicle;
};

TEST_F(VehicleGLTest, DemoCarSettlesOnItsWheelsAndIsDrawnWithItsShadow) {
  CPVehicle* vehicle = MakePlayer({2, 0, 1.0f});
  ASSERT_TRUE(vehicle);
  CPCar* car = vehicle->GetCar();
  ASSERT_TRUE(car);
  EXPECT_EQ(car->GetTuning().shadowName, "car_shadow.tga");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(car->GetWheel(i).model) << "w" << i;
  }
  ASSERT_TRUE(vehicle->GetShadow());
  g_FrameTime = 1.0f / 60;
  for (int frame = 0; frame < 90; ++frame) {
    ++g_FrameCount;
    vehicle->Update();
    m_physics.Update();
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(car->GetWheel(i).touching) << "w" << i;
  }
  EXPECT_GT(vehicle->GetPosition().z, 0.05f);
  EXPECT_LT(vehicle->GetTilt(), 0.05f);

  ++g_FrameCount;
  CPRenderBlock& block = *m_render->GetRenderBlock();
  block.AddObject(m_sun.get());
  vehicle->Draw(&block, m_camera, m_physics);
  auto* shadow = dynamic_cast<CPRenderObject*>(vehicle->GetShadow()->GetRenderObject());
  ASSERT_TRUE(shadow);
  EXPECT_FALSE(shadow->GetLocalVertices().empty()) << "laid over the road";
  m_render->RenderFrame();
  const std::vector<uint32_t> pixels = ReadFrame();
  // The body's flank is the car's red.
  const uint32_t body = At(pixels, vehicle->GetPosition() + PVector3(0, -0.9f, 0.6f));
  EXPECT_GT(Red(body), 2 * Green(body)) << std::hex << body;
  SavePicture(pixels, m_startDir / "vehicle_scene.tga");
}

TEST_F(VehicleGLTest, BlinkingVehicleSkipsOneFrameInFour) {
  CPVehicle* vehicle = MakePlayer({2, 0, 0.6f});
  ASSERT_TRUE(vehicle);
  vehicle->UpdateTransform();
  CPRenderBlock& block = *m_render->GetRenderBlock();
  int drawn = 0;
  for (const float blink : {0.0f, 1.0f}) {
    vehicle->blinkTimer = blink;
    drawn = 0;
    for (int frame = 1; frame <= 8; ++frame) {
      g_FrameCount = frame;
      vehicle->Draw(&block, m_camera, m_physics);
      drawn += block.GetFrameBatches().empty() ? 0 : 1;
      block.EndFrame();
    }
    EXPECT_EQ(drawn, blink > 0 ? 6 : 8) << "blink " << blink;
  }
}

}  // namespace
