// The demo car loaded from the built game directory as the player's vehicle,
// settled on a flat road and drawn with its ground shadow on the real OpenGL
// device. The frame is written to "vehicle_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PLight.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "RoadMesh.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "platform/AppWindow.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestPicture.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class VehicleGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_Settings.screenWidth = kWidth;
    g_Settings.screenHeight = kHeight;
    g_Settings.weight_div = 1;
    g_FrameCount = 0;
    std::filesystem::current_path(MUD_GAME_DIR);
    ASSERT_TRUE(m_window.Create("test", kWidth, kHeight, true));
    m_kernel.SetWindow(&m_window);
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start()) << m_log.Text();
    m_render->SetAmbient(0xFF404040, 0.25f, 0.25f, 0.25f);
    m_render->SetDefaultStates();
    m_camera.SetEye(PVector3(2, -9, 3));
    m_camera.SetTarget(PVector3(2, 0, 0.5f));
    m_camera.SetUp(PVector3(0, 0, 1));
    m_camera.SetFov(0.9f);
    m_camera.SetNear(0.5f);
    m_camera.SetFar(500);
    m_camera.Update();
    g_MainCamera = &m_camera;
    m_render->SetLayerCamera(19, &m_camera);
    m_sun = std::make_unique<CPGameObject>("sun");
    auto* light = new CPLight();
    light->GetRecord().type = LIGHT_DIRECTIONAL;
    light->GetRecord().direction = Vec3Normalize(PVector3(-0.3f, 0.6f, -0.7f));
    light->GetRecord().diffuse = {1, 1, 1, 1};
    m_sun->SetRenderObject(RENDERKIND_LIGHT, light);

    auto road = MakeRoad(-50, -20, 20, 4, 10);
    ASSERT_TRUE(m_physics.BuildTerrainGrid(road.get()));
    m_physics.Init();
  }

  void TearDown() override {
    m_vehicle.reset();
    m_physics.Shutdown();
    m_render->SetLayerCamera(19, nullptr);
    g_MainCamera = nullptr;
    m_render.reset();
    m_materials.reset();
    g_Settings = CPSettings();
    g_FrameTime = 0;
    std::filesystem::current_path(m_dir.Path());
  }

  // The level loader's steps for the player's car.
  CPVehicle* MakePlayer(const PVector3& position) {
    CPSmartPtr<CPGameObject> model = m_loader.Load("car.rdf", 20);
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

  std::pair<int, int> Project(const PVector3& p) const {
    const PVector3 ndc = Vec3TransformCoord(p, m_camera.GetViewProjection());
    return {int((ndc.x + 1) * kWidth / 2), int((1 - ndc.y) * kHeight / 2)};
  }

  std::filesystem::path m_startDir = std::filesystem::current_path();
  TempDir m_dir;
  LogCapture m_log;
  AppWindow m_window;
  CPKernel m_kernel;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPObjectLoader m_loader;
  CPGameData m_gameData;
  CPPhysics m_physics;
  CPPerspectiveCamera m_camera;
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
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_EQ(g_Device->ReadPixels(&pixels, &width, &height), kGfxOk);
  // The body's flank is the car's red.
  const auto [x, y] = Project(vehicle->GetPosition() + PVector3(0, -0.9f, 0.6f));
  ASSERT_TRUE(x >= 0 && y >= 0 && x < kWidth && y < kHeight);
  const uint32_t body = pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
  EXPECT_GT((body >> 16) & 0xFF, 2 * ((body >> 8) & 0xFF)) << std::hex << body;
  SaveTestPicture(pixels, kWidth, kHeight, m_startDir / "vehicle_scene.tga");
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
