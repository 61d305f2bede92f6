// The game's services as the program makes them before the demo's main script
// calls "InitLevel", on the null device and without window, audio, input or
// scripts: the settings of a game directory's "config.cfg" (the build's
// game directory unless another is given), the kernel,
// the material manager, the object loader, the game data, the renderer with
// the demo sky, the animation manager, the particle manager, the physics world and the vehicle
// player factory, with the demo's car as the player's. Frames are stepped by hand in the kernel's
// order.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "DynamicSky/Skyscape.h"
#include "Render/PAnimation.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "level/PLevel.h"
#include "level/PVehicleFactory.h"
#include "particles/PParticlesManager.h"
#include "platform/gfx/NullDevice.h"
#include "profile/PProfile.h"
#include "support/BuildPaths.h"
#include "vehicles/PPhysics.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

class DemoLevelScene {
 public:
  static constexpr float kFrameSeconds = 1.0f / 60;
  static constexpr const char* kDemoCarName = "gaz_3110_main";

  explicit DemoLevelScene(const std::filesystem::path& gameDir = BuiltGameDir()) {
    CPLog::Instance().SetEchoToStderr(false);
    std::filesystem::current_path(gameDir);
    g_Settings = CPSettings();
    m_config = std::make_unique<CPConfig>();
    m_config->Load("config.cfg");
    g_FrameTime = 0;
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    RegisterDynamicSky();
    m_kernel = std::make_unique<CPKernel>();
    m_materials = std::make_unique<CPMaterialManager>();
    m_loader = std::make_unique<CPObjectLoader>();
    m_gameData = std::make_unique<CPGameData>();
    // The car the demo's main script gives the player; without it the level
    // would make the loader's stand-in box.
    m_profile = std::make_unique<CPProfile>();
    m_profile->SetPlayerCarName(kDemoCarName);
    m_animations = std::make_unique<CPAnimationManager>();
    m_render = std::make_unique<CPRender>();
    m_ready = m_render->Start() && m_system && m_system->lastDevice;
    m_particles = new CPParticlesManager();
    m_particles->SetPriority(CPParticlesManager::kPriority);
    m_kernel->AddTask(m_particles);
    m_physics = new CPPhysics();
    CPLevel::SetPlayerFactory(&m_factory);
    CPLevel::ResetObstaclePasses();
  }

  ~DemoLevelScene() {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    CPLevel::SetPlayerFactory(nullptr);
    m_kernel.reset();
    delete m_physics;
    m_render.reset();
    delete m_particles;
    FlushDeferredDeletes();
    m_profile.reset();
    m_gameData.reset();
    m_loader.reset();
    m_animations.reset();
    m_materials->ClearBlocks();
    m_materials.reset();
    m_config.reset();
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
    g_FrameTime = 0;
    CPLog::Instance().SetEchoToStderr(true);
  }

  DemoLevelScene(const DemoLevelScene&) = delete;
  DemoLevelScene& operator=(const DemoLevelScene&) = delete;

  // Whether the renderer started on the null device.
  bool Ready() const { return m_ready; }

  // What "InitLevel" and "StartLevel" do, called by a script in a kernel
  // pass whose frame time the timer has set.
  CPLevel* LoadAndStart(const std::string& name = "level1") {
    g_FrameTime = kFrameSeconds;
    CPLevel* level = CPLevel::Create();
    if (!level->Load(name)) {
      return nullptr;
    }
    level->Start();
    return level;
  }

  // One kernel pass, split where the priorities put the level's step and
  // the renderer: the timer's frame time (1/60 s unless said) and the
  // animations, the physics world, the level step (which submits the visible
  // objects), the particles, the frame drawn from the submissions, the
  // deferred deletes.
  void StartPass(float frameSeconds = kFrameSeconds) {
    ++g_FrameCount;
    g_FrameTime = frameSeconds;
    m_animations->Update();
  }
  void UpdatePhysics() { m_physics->Update(); }
  void UpdateLevel() { GetLevel()->Update(); }
  void UpdateParticles() { m_particles->Update(); }
  void RenderFrame() { m_render->RenderFrame(); }
  void EndPass() {
    FlushDeferredDeletes();
    // The null device keeps a line for every call, which would grow for ever.
    m_system->lastDevice->ClearRecord();
  }
  void Pass() {
    StartPass();
    UpdatePhysics();
    UpdateLevel();
    UpdateParticles();
    RenderFrame();
    EndPass();
  }

  CNullDevice& Device() { return *m_system->lastDevice; }

 private:
  CNullGfxSystem* m_system = nullptr;
  bool m_ready = false;
  std::unique_ptr<CPConfig> m_config;
  std::unique_ptr<CPKernel> m_kernel;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPObjectLoader> m_loader;
  std::unique_ptr<CPGameData> m_gameData;
  std::unique_ptr<CPProfile> m_profile;
  std::unique_ptr<CPAnimationManager> m_animations;
  std::unique_ptr<CPRender> m_render;
  // Tasks are reference counted by the kernel; they are deleted here after it.
  CPParticlesManager* m_particles = nullptr;
  CPPhysics* m_physics = nullptr;
  CPVehiclePlayerFactory m_factory;
};
