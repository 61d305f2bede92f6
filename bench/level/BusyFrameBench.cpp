// The busy frame: one kernel pass of a crowded race on the demo level, on
// one thread and the null device, its parts in the kernel's order: 50
// scripts each handed one command and resumed, 200 (then 800) live
// projectiles of eight kinds (MixedProjectiles.h), the physics world with 8 demo cars (its fixed
// steps of 1/150 s: five for a frame of 1/60 s), the level step with the
// chase camera and the drawing submissions (the 8 cars included), 2000
// particles, and the frame the renderer draws from the submissions.
//
// The reference, in the same run: each part alone in a pass of its own (the
// renderer drawing the same submissions as in the busy pass, made untimed
// just before). Printed: the busy frame, each part in it and alone, the sum
// of the parts alone, the frame over that sum, and whether the frame meets
// its goal: 1 ms with 200 projectiles, 1.5 ms with 800. Times are this
// thread's processor time. The null device's record of every call, a test
// double's work that no game frame does, is off while timing; the draws are
// counted in a pass of their own.
//
// Each pass ends with the shots still flying recalled to their pools
// (CPWeaponsSystem::RecallShots), as shots that finish go back in a race, so
// that the next pass's launches and the blasts its shots set off come from
// the pools without an allocation.
//
// The cars are driven by the physics world alone on fixed inputs (full
// throttle forward, then back, by turns of two seconds), not by computer-car
// controllers, so every pass does the same physics work. The seven beside the
// player's car are not in the level's car list, so the shots do not see them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandHandlerScript.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "SideBySide.h"
#include "ThreadClock.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "level/PCamera.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/MixedProjectiles.h"
#include "weapons/ShotLevelScene.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int kCars = 8;
constexpr int kScripts = 50;
// The projectiles of a busy frame and of one in a heavy fight, and each
// frame's goal.
constexpr struct {
  int projectiles;
  double goalMicroseconds;
} kShotLoads[] = {{200, 1000}, {800, 1500}};
constexpr int kParticles = 2000;
// The demo's car, which its main script gives the player.
constexpr const char* kCarKey = DemoLevelScene::kDemoCarName;
constexpr int kModelLayer = 20;
constexpr int kObjectPriority = 200;
// Busy passes per leg of the fixed inputs: two seconds of physics, which
// runs in the busy pass and in its own.
constexpr int kLegPasses = 60;
// Ahead of the player's car, in two files.
constexpr float kCarSpacing = 12;
constexpr float kFileOffset = 3;

// One particle type of the demo's table per share of the particles.
const std::array<const char*, 8> kParticleTypes = {"smoke",  "spark",      "dust",      "fire",
                                                   "iskra3", "iskra3blue", "smoke3car", "pil2"};

// The parts of a pass in the kernel's order.
enum class Part { kScripts, kShots, kPhysics, kLevel, kParticles, kRender };
constexpr int kPartCount = 6;
const std::array<const char*, kPartCount> kPartNames = {"scripts", "shots",     "physics",
                                                        "level",   "particles", "render"};

class BusyScene {
 public:
  explicit BusyScene(int projectiles)
      : m_shots(MixedProjectiles::kPrototypes), m_projectileCount(projectiles) {}

  ~BusyScene() {
    // The cars the level does not own go before the level and the physics
    // world.
    for (CPVehicle* car : m_others) {
      DeferDelete(car);
    }
    FlushDeferredDeletes();
  }
  BusyScene(const BusyScene&) = delete;
  BusyScene& operator=(const BusyScene&) = delete;

  // The level with the demo car, settled, the seven other cars beside it,
  // settled too, the scripts, the particles and the projectiles' launches.
  bool Start(benchmark::State& state) {
    m_level = m_shots.Start(state);
    if (!m_level) {
      return false;
    }
    m_player = dynamic_cast<CPVehicle*>(m_level->GetPlayerObject());
    if (!m_player) {
      state.SkipWithError("the player's car is not the demo car");
      return false;
    }
    Settle(60);
    for (int i = 1; i < kCars; ++i) {
      const float side = i % 2 == 0 ? -kFileOffset : kFileOffset;
      CPVehicle* car = MakeCar(PVector3(kCarSpacing * float(i), side, 0.5f));
      if (!car) {
        state.SkipWithError("the demo car's model did not load");
        return false;
      }
      m_others.push_back(car);
    }
    Settle(120);
    m_shots.scene.Device().SetRecording(false);
    MakeScripts();
    m_projectiles = std::make_unique<MixedProjectiles>(*m_player, m_projectileCount,
                                                       DemoLevelScene::kFrameSeconds);
    return true;
  }

  // Full throttle forward or back on every car; the player's vehicle passes
  // it to its car in the level step, the others' are set on their cars.
  void SetThrottle(float throttle) {
    m_player->SetDriveInput(throttle, 0);
    for (CPVehicle* car : m_others) {
      car->SetDriveInput(throttle, 0);
      GetPhysics()->DriveCar(car, throttle, 0);
    }
  }

  // A pass of every part; each part's span is added to `spans`, and the
  // whole returned.
  double BusyPass(std::array<double, kPartCount>& spans) {
    BeginPass(true);
    const double frame = TimedParts(spans);
    m_liveShots = m_shots.weapons.GetLiveShots().size();
    m_shots.weapons.RecallShots();
    m_shots.scene.EndPass();
    return frame;
  }

  // A pass in which only the part is timed. The renderer draws the same
  // submissions as in the busy pass, made first; the other parts' passes
  // end with a frame drawn untimed, so that nothing they submitted is left
  // for the next pass.
  double AlonePass(Part part) {
    const bool shots = part == Part::kShots || part == Part::kRender;
    BeginPass(shots);
    if (part == Part::kRender) {
      Run(Part::kShots);
      Run(Part::kLevel);
      Run(Part::kParticles);
    }
    const double t0 = ThreadCpuMicroseconds();
    Run(part);
    const double t1 = ThreadCpuMicroseconds();
    if (part != Part::kRender) {
      m_shots.scene.RenderFrame();
    }
    if (shots) {
      m_shots.weapons.RecallShots();
    }
    m_shots.scene.EndPass();
    return t1 - t0;
  }

  // The draws of a busy pass's frame, from a pass made with the device's
  // record on, untimed.
  size_t CountDraws() {
    CNullDevice& device = m_shots.scene.Device();
    device.SetRecording(true);
    BeginPass(true);
    for (int part = 0; part < kPartCount; ++part) {
      Run(Part(part));
    }
    const size_t draws = device.Draws().size();
    m_shots.weapons.RecallShots();
    m_shots.scene.EndPass();
    device.SetRecording(false);
    return draws;
  }

  // The particles of the last busy pass: the standing ones and what its
  // shots emitted.
  size_t GetParticleCount() const { return m_particleCount; }
  // The projectiles still flying at the end of the last busy pass.
  size_t GetLiveShots() const { return m_liveShots; }
  float GetPlayerSpeed() const { return m_level->GetPlayerSpeed(); }

 private:
  // The busy pass's timed parts, in the kernel's order. A function of its
  // own, so that a profiler can count the busy frame alone
  // (valgrind --toggle-collect='*TimedParts*').
  [[gnu::noinline]] double TimedParts(std::array<double, kPartCount>& spans) {
    const double start = ThreadCpuMicroseconds();
    double t = start;
    for (int part = 0; part < kPartCount; ++part) {
      Run(Part(part));
      if (Part(part) == Part::kParticles) {
        m_particleCount = GetParticlesManager()->GetParticleCount();
      }
      const double now = ThreadCpuMicroseconds();
      spans[size_t(part)] += now - t;
      t = now;
    }
    return t - start;
  }

  // Every pass starts from the same particles: the standing ones alone (what
  // earlier passes' shots emitted is gone, or the shots launched in three
  // passes out of seven would pile up several times the particles of a
  // frame), then the projectiles when the pass has them.
  void BeginPass(bool launch) {
    GetParticlesManager()->ClearAll();
    MakeParticles();
    if (launch) {
      m_projectiles->LaunchAll(m_shots.weapons, m_player);
    }
    m_shots.scene.StartPass();
  }

  void Settle(int passes) {
    for (int i = 0; i < passes; ++i) {
      m_shots.scene.Pass();
    }
  }

  // A demo car as the player's is made, but a computer's: ahead of the
  // player's car by the offset in world axes, turned as it is.
  CPVehicle* MakeCar(const PVector3& offset) {
    CPSmartPtr<CPGameObject> source =
        GetObjectLoader()->Load(std::string(kCarKey) + ".rdf", kModelLayer);
    if (!source) {
      return nullptr;
    }
    auto* car = new CPVehicle();
    car->CopyFrom(*source);
    delete source.Get();
    car->SetModelName(kCarKey);
    car->SetFlags(kVehicleDarkSide);
    car->SetPosition(m_player->GetPosition() + offset);
    car->SetOrientation(m_player->GetOrientation());
    car->UpdateTransform();
    car->SetStatic(false);
    car->Activate(kObjectPriority);
    CPPhysics* physics = GetPhysics();
    physics->RegisterObject(car);
    physics->AttachObject(car, true, kMaterialCar);
    physics->CreateCar(car, false);
    car->CreateShadow();
    return car;
  }

  void MakeScripts() {
    for (int i = 0; i < kScripts; ++i) {
      auto script = std::make_unique<CPLuaScript>();
      script->LoadText("busy" + std::to_string(i), kCommandHandlerScript,
                       sizeof(kCommandHandlerScript) - 1);
      script->Start();
      // Runs to its first "Update", from where it takes commands.
      script->Update();
      m_scripts.push_back(std::move(script));
    }
  }

  // Standing in the view, over the 60 metres ahead of the player's car, alive
  // for the whole run.
  void MakeParticles() {
    const PVector3 at = m_player->GetPosition();
    for (int i = 0; i < kParticles; ++i) {
      CPParticleEmitInfo request;
      request.typeName = kParticleTypes[size_t(i) % kParticleTypes.size()];
      request.position =
          at + PVector3(float(i % 60), float(i / 60 % 12) - 6, 0.5f + float(i / 720) * 0.8f);
      request.startSize = 0.3f;
      request.lifetime = 1e9f;
      request.fade = i % 2 == 0;
      GetParticlesManager()->AddParticle(request);
    }
  }

  void Run(Part part) {
    switch (part) {
      case Part::kScripts:
        // The input task's commands (queued as the script manager's senders
        // queue them), then the scripts' slices.
        for (const auto& script : m_scripts) {
          if (script->AcceptsCommands()) {
            script->PushCommand("mouse_move", "320,240");
          }
        }
        for (const auto& script : m_scripts) {
          script->Update();
        }
        break;
      case Part::kShots:
        m_shots.weapons.Update();
        break;
      case Part::kPhysics:
        m_shots.scene.UpdatePhysics();
        break;
      case Part::kLevel:
        m_shots.scene.UpdateLevel();
        DrawOtherCars();
        break;
      case Part::kParticles:
        m_shots.scene.UpdateParticles();
        break;
      case Part::kRender:
        m_shots.scene.RenderFrame();
        break;
    }
  }

  // As the level draws the player's car.
  void DrawOtherCars() {
    CPSmartPtr<CPRenderBlock> block = GetRender()->GetRenderBlock();
    CPCamera* camera = m_level->GetCameraObject();
    if (!block || !camera || !camera->GetViewCamera()) {
      return;
    }
    for (CPVehicle* car : m_others) {
      car->Draw(block.Get(), *camera->GetViewCamera(), *GetPhysics());
    }
  }

  ShotLevelScene m_shots;
  // What the level and the shots send to scripts goes through it, as in the
  // game; the benchmark's scripts are fed directly.
  CPScriptManager m_manager;
  std::vector<std::unique_ptr<CPLuaScript>> m_scripts;
  CPLevel* m_level = nullptr;
  CPVehicle* m_player = nullptr;
  std::vector<CPVehicle*> m_others;
  int m_projectileCount;
  std::unique_ptr<MixedProjectiles> m_projectiles;
  size_t m_liveShots = 0;
  size_t m_particleCount = 0;
};

// The last busy frame measured with each load of projectiles, for the
// closing lines; 0 where that load was not run.
double g_lastFrameMicros[std::size(kShotLoads)] = {};

void BM_BusyFrameBesideItsParts(benchmark::State& state) {
  const size_t load = size_t(state.range(0));
  state.SetLabel("8 cars on fixed inputs, " + std::to_string(kShotLoads[load].projectiles) +
                 " projectiles");
  BusyScene scene(kShotLoads[load].projectiles);
  if (!scene.Start(state)) {
    return;
  }
  SideBySide times;
  std::array<double, kPartCount> busy{};
  std::array<double, kPartCount> alone{};
  int64_t pass = 0;
  float fastest = 0;
  for (auto _ : state) {
    if (pass % kLegPasses == 0) {
      scene.SetThrottle((pass / kLegPasses) % 2 == 0 ? 1.0f : -1.0f);
    }
    ++pass;
    const double frame = scene.BusyPass(busy);
    double parts = 0;
    for (int part = 0; part < kPartCount; ++part) {
      const double span = scene.AlonePass(Part(part));
      alone[size_t(part)] += span;
      parts += span;
    }
    times.Add(state, frame, parts);
    fastest = std::max(fastest, std::fabs(scene.GetPlayerSpeed()));
  }
  times.Report(state, "frame", "parts_alone");
  const double passes = double(std::max<int64_t>(pass, 1));
  for (int part = 0; part < kPartCount; ++part) {
    state.counters[std::string(kPartNames[size_t(part)]) + "_us"] = busy[size_t(part)] / passes;
    state.counters[std::string(kPartNames[size_t(part)]) + "_alone_us"] =
        alone[size_t(part)] / passes;
  }
  g_lastFrameMicros[load] = SideBySide::LastFigureMicros();
  state.counters["goal_us"] = kShotLoads[load].goalMicroseconds;
  state.counters["under_goal"] =
      SideBySide::LastFigureMicros() < kShotLoads[load].goalMicroseconds ? 1 : 0;
  state.counters["live_shots"] = double(scene.GetLiveShots());
  state.counters["particles"] = double(scene.GetParticleCount());
  state.counters["draws"] = double(scene.CountDraws());
  state.counters["top_speed"] = fastest;
  // The physics world is fed twice the frame time.
  state.counters["physics_steps"] =
      std::floor(2 * DemoLevelScene::kFrameSeconds / kPhysicsStep + 0.001f);
}

}  // namespace

BENCHMARK(BM_BusyFrameBesideItsParts)
    ->DenseRange(0, int(std::size(kShotLoads)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!RunBenchmarks(argc, argv)) {
    return 1;
  }
  for (size_t load = 0; load < std::size(kShotLoads); ++load) {
    if (g_lastFrameMicros[load] > 0) {
      std::printf(
          "busy frame (8 cars on fixed inputs, %d projectiles): %.0f us, goal under %.0f us\n",
          kShotLoads[load].projectiles, g_lastFrameMicros[load], kShotLoads[load].goalMicroseconds);
    }
  }
  PrintRatio("busy-frame/sum-of-parts");
  return 0;
}
