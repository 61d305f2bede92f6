// The cost of one 1/150 s step of the demo car on a flat road: the physics
// kit's step with the car's nine sensors per wheel, its controller (wheel
// forces, assists) and the engine's step, beside one step of Bullet's own
// ray-cast vehicle with four wheels on the same road in the same run. The
// last line printed is "car-step ratio: X", our step's processor time over
// Bullet's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "SideBySide.h"
#include "ThreadClock.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "support/BuildPaths.h"
#include "support/BulletReferenceWorld.h"
#include "vehicles/PCar.h"
#include "vehicles/PPhysics.h"
#include "vehicles/RoadMesh.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

constexpr int kColumns = 60;
constexpr int kRows = 6;
constexpr float kCell = 10;
// Throttle flips every this many steps, so both cars go back and forth.
constexpr int kLeg = 300;
constexpr float kMass = 40;

// The demo car as the tests build it: body box, wheels "w0".."w3" and the
// demo description.
std::unique_ptr<CPGameObject> MakeDemoCar() {
  auto car = std::make_unique<CPGameObject>("car");
  auto* data = new CPPhysicData(car.get());
  car->SetPhysicData(data);
  data->SetBox(1.8f, 1.2f, 4, kMass);
  data->AddBox({0, 0, 0.3f}, {}, 1.8f, 0.6f, 4, kMass);
  const PVector3 wheels[4] = {
      {0.9f, -1.3f, 0.35f}, {-0.9f, -1.3f, 0.35f}, {0.9f, 1.3f, 0.35f}, {-0.9f, 1.3f, 0.35f}};
  for (int i = 0; i < 4; ++i) {
    auto* wheel = new CPGameObject("w" + std::to_string(i));
    wheel->SetPosition(wheels[i]);
    car->AddChild(wheel);
  }
  std::ifstream file(std::string(SourceDataDir()) + "/Descriptions/car.xml");
  std::stringstream text;
  text << file.rdbuf();
  car->GetDescription().Parse(text.str().c_str());
  car->SetPosition({0, 0, 0.6f});
  car->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), kPi / 2));
  car->UpdateTransform();
  return car;
}

void BM_CarStepBesideBulletVehicle(benchmark::State& state) {
  g_Settings.weight_div = 1;
  auto road = MakeRoad(-300, -30, kColumns, kRows, kCell);
  CPPhysics physics;
  physics.BuildTerrainGrid(road.get());
  physics.Init();
  auto car = MakeDemoCar();
  physics.RegisterObject(car.get());
  physics.AttachObject(car.get(), true, kMaterialCar);
  CPCar* model = physics.CreateCar(car.get(), false);
  auto reference =
      CreateBulletReferenceVehicle(physics.GetTerrainVertices(), physics.GetTerrainTriangles(),
                                   PVector3(0, 0, -9.8f), {0, 0, 0.8f}, kMass);
  IPhysicsSimulator* simulator = physics.GetSimulator();
  // Settle both on their wheels first.
  for (int i = 0; i < 300; ++i) {
    simulator->Advance(kPhysicsStep, 1);
    reference->Step(kPhysicsStep);
  }
  SideBySide times;
  int64_t step = 0;
  for (auto _ : state) {
    const float throttle = (step / kLeg) % 2 == 0 ? 1.0f : -1.0f;
    if (step % kLeg == 0) {
      model->SetThrottleSteer(throttle, 0);
      reference->SetEngineForce(throttle * 4 * 100);
    }
    ++step;
    const double t0 = ThreadCpuMicroseconds();
    simulator->Advance(kPhysicsStep, 1);
    const double t1 = ThreadCpuMicroseconds();
    reference->Step(kPhysicsStep);
    const double t2 = ThreadCpuMicroseconds();
    times.Add(state, t1 - t0, t2 - t1);
  }
  times.Report(state, "car", "bullet_vehicle");
}

}  // namespace

BENCHMARK(BM_CarStepBesideBulletVehicle)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return RunAndPrintRatio(argc, argv, "car-step");
}
