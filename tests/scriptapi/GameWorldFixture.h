// The script world with a game around it: the fixture level with the
// vehicle factory's player car (the demo car) on a real physics simulator,
// the game data and the profile, the input task on a fake device with a few
// bindings, the audio manager with a sound table of a sound ("tone") and a
// positioned one ("spot"), the music task and the frame timer on a clock that
// moves only when the test says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Input/NInput.h"
#include "ScriptApiFixture.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "Sound/SoundFixtures.h"
#include "level/LevelFixture.h"
#include "level/PVehicleFactory.h"
#include "profile/PProfile.h"
#include "support/BuildPaths.h"
#include "support/FakeClock.h"
#include "support/FakeInputDevice.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

class GameWorldTest : public ScriptApiTest {
 protected:
  static constexpr const char* kBindings =
      "accelerate;Accelerate;Up;false\r\nbrake;Brake;Down;false\r\nnitro;Nitro;LShift;false\r\n";

  void SetUp() override {
    ScriptApiTest::SetUp();
    g_Settings.weight_div = 1;
    CPLevel::ResetObstaclePasses();
    levelfixture::WriteModels();
    levelfixture::CopyDemoCar(BuiltGameDir());
    levelfixture::WriteLevel("fixture", levelfixture::EveryKind());
    WriteTone("data/sounds/tone.wav", 4000);
    TempDir::WriteFile("data/sounds/sounds.dat", "tone;tone.wav\nspot;tone.wav;3d\n");
    TempDir::WriteFile("Actions.cfg", kBindings);
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    CPLevel::SetPlayerFactory(&m_factory);
    ASSERT_TRUE(m_audio.Init(nullptr));
    m_input = std::make_unique<CNInput>(std::make_unique<FakeInputDevice>());
    ASSERT_EQ(m_input->LoadActions("Actions.cfg"), S_OK);
  }
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    CPLevel::SetPlayerFactory(nullptr);
    m_input.reset();
    ScriptApiTest::TearDown();
  }

  // The fixture level, loaded and started; null when that failed.
  CPLevel* StartFixtureLevel() {
    CPLevel* level = CPLevel::Create();
    if (!level->Load("fixture")) {
      return nullptr;
    }
    level->Start();
    return level;
  }
  CPVehicle* Player() const {
    return GetLevel() ? dynamic_cast<CPVehicle*>(GetLevel()->GetPlayerObject()) : nullptr;
  }

  // One kernel pass: every running task once in its order, killed ones
  // stopped and removed, then the deferred deletions.
  void RunPass(float frameTime) {
    g_FrameTime = frameTime;
    ++g_FrameCount;
    m_clock.AdvanceMilliseconds(uint32_t(frameTime * 1000));
    // Held so that a task deleted during the pass reads null.
    const CPKernel::TaskList listed = m_kernel->GetRunningTasks();
    const std::vector<CPSmartPtr<CPTask>> tasks(listed.begin(), listed.end());
    for (const CPSmartPtr<CPTask>& held : tasks) {
      CPTask* task = held.Get();
      if (!task) {
        continue;
      }
      if (task->IsKilled()) {
        task->Stop();
        m_kernel->RemoveTask(task);
      } else {
        task->Update();
      }
    }
    FlushDeferredDeletes();
  }

  FakeClock m_clock;
  CPPhysics m_physics;
  CPVehiclePlayerFactory m_factory;
  CPGameData m_gameData;
  CPProfile m_profile;
  CNAudio m_audio;
  CPMusic m_music;
  CPGlobalTimer m_timer;
  std::unique_ptr<CNInput> m_input;
};
