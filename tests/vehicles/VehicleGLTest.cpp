// The demo car loaded from the built game directory as the player's vehicle,
// settled on a flat road and drawn with its ground shadow on the real OpenGL
// device: a body with a cabin, arches over round wheels with hubs. The frame
// is written to "vehicle_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "RoadMesh.h"
#include "support/BuildPaths.h"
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
    std::filesystem::current_path(BuiltGameDir());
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
    m_vehicle->SetModelName("car");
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
  SavePicture(pixels, "vehicle_scene.tga");
  // It reads as a car from the side: its red flank, the dark glass of the
  // cabin above it and the red roof on top (points in the car's own space;
  // the camera sees its left, -x).
  const auto atCar = [&](const PVector3& p) {
    return At(pixels, Vec3TransformCoord(p, vehicle->GetWorldMatrix()));
  };
  const uint32_t flank = atCar(PVector3(-0.9f, 0, 0.3f));
  EXPECT_GT(Red(flank), 2 * Green(flank)) << std::hex << flank;
  const uint32_t glass = atCar(PVector3(-0.78f, 0.3f, 0.72f));
  EXPECT_GT(Blue(glass), Red(glass)) << std::hex << glass;
  EXPECT_LT(Brightness(glass), 200) << std::hex << glass;
  const uint32_t roof = atCar(PVector3(-0.6f, 0.6f, 1.0f));
  EXPECT_GT(Red(roof), 2 * Green(roof)) << std::hex << roof;
  // The near wheels are whole: a light hub ringed by dark tyre above and
  // below it (not only the lower half of a ring), under the red arch that
  // joins wheel and body (seen from a little above: its top).
  for (int i : {1, 3}) {
    SCOPED_TRACE(i);
    const CPGameObject* wheel = car->GetWheel(i).model.Get();
    ASSERT_TRUE(wheel);
    const PVector3 centre = Vec3TransformCoord(PVector3(-0.13f, 0, 0), wheel->GetWorldMatrix());
    const uint32_t hub = At(pixels, centre);
    const uint32_t above = At(pixels, centre + PVector3(0, 0, 0.21f));
    const uint32_t below = At(pixels, centre + PVector3(0, 0, -0.21f));
    const uint32_t arch = At(pixels, centre + PVector3(0, 0, 0.42f));
    EXPECT_GT(Brightness(hub), Brightness(above) + 150) << std::hex << hub << " " << above;
    EXPECT_GT(Brightness(hub), Brightness(below) + 150) << std::hex << hub << " " << below;
    EXPECT_GT(Red(arch), 2 * Green(arch)) << std::hex << arch;
  }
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
