// The running level: start, the per-frame step, obstacle streaming, the
// camera modes and stop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "DynamicSky/SkyGlobals.h"
#include "Render/PBaseCamera.h"
#include "Render/PQuadTree.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Sound/NAudio.h"
#include "Sound/NSound.h"
#include "ai/AI_Task.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PObjUpdater.h"
#include "engine/script/PScriptManager.h"
#include "level/PCamera.h"
#include "level/PCheckpointPointer.h"
#include "level/PLevel.h"
#include "level/PRaceTrace.h"
#include "particles/PParticlesManager.h"
#include "platform/Clock.h"
#include "ui/PLensFlare.h"
#include "vehicles/PPhysics.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PLevelBranch.h"
#include "world/PPhysicData.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Start loads m_countdown with this, and AdvanceClocks takes g_FrameTime off it on every step.
constexpr float kStartCountdown = 600;
// Kernel task priorities: the physics task gets 400, the level's per-frame updater 500, and the
// player, the level model and each streamed-in prop are activated with 200.
constexpr int32_t kPhysicsPriority = 400;
constexpr int32_t kLevelStepPriority = 500;
constexpr int32_t kObjectPriority = 200;
// The view camera is bound to layer 16, which also gets the sun's shadow matrix, the far camera to
// 120, and layer 17 gets the identity matrix.
constexpr int32_t kViewLayer = 16;
constexpr int32_t kFarLayer = 120;
constexpr int32_t kIdentityLayer = 17;
// The streaming window along x (behind, ahead) and in height.
constexpr float kBehind = 30;
constexpr float kAhead = 75;
constexpr float kHeightWindow = 30;
// Compared with a squared distance, so a bonus is taken within about 3.46 units of the player.
constexpr float kBonusReachSquared = 12;
// Counted in g_FrameTime per hidden bonus, so a taken bonus shows again once its timer reaches
// this.
constexpr float kBonusHiddenSeconds = 5;
// Given to the rigid body of each prop as it streams in, before its bounding info is refreshed.
constexpr int32_t kStreamedCollisionId = 1;
// The checkpoint pointer hovers this high over its checkpoint and turns at
// this rate (radians per second of the level clock).
constexpr float kPointerHeight = 1.5f;
constexpr float kPointerTurn = 2.0f;

// The angle brought into [0, turn) by whole turns (fmod, so that no value
// loops for long).
float WrapTurns(float angle, float turn = kTwoPi) {
  // fmod keeps the sign of its input, so a negative rest needs one more turn: -1 gives -1, then
  // 5.283.
  float wrapped = std::fmod(angle, turn);
  if (wrapped < 0) {
    wrapped += turn;
  }
  return wrapped;
}

// dx > 0 means the player is past the prop along x. With the player at x = 100, a prop at 80 (dx
// 20 < 30) or at 170 (-dx 70 < 75) is inside, if within 30 in height; a touched prop never is.
bool InsideWindow(const CPGameObject& player, const CPGameObject& prop) {
  const float dx = player.GetPosition().x - prop.GetPosition().x;
  const float dz = player.GetPosition().z - prop.GetPosition().z;
  return !prop.IsTouched() && std::fabs(dz) < kHeightWindow &&
         ((dx > 0 && dx < kBehind) || (-dx > 0 && -dx < kAhead));
}

}  // namespace

// Starts the level once it is loaded and stopped. It adds the physics, updater and AI tasks to the
// kernel, sets up the camera layers, activates the player and the level model, and resets the
// checkpoint and the countdown.
void CPLevel::Start() {
  // A running level keeps its updater: a second one would replace the task
  // the kernel still runs.
  if (!m_loaded || !m_stopped) {
    return;
  }
  g_FrameTime = 0;
  // The level clock counts from here: the time the level took to load is no
  // part of it (the start shot's orbit would jump by it).
  m_lastClock = ClockMilliseconds();
  CPKernel* kernel = GetKernel();
  if (CPPhysics* physics = GetPhysics()) {
    physics->SetPriority(kPhysicsPriority);
    if (kernel) {
      kernel->AddTask(physics);
    }
  }
  // The view layer's matrix is built from the sun's direction (w = 0, a light without position)
  // and the ground plane z = 0.
  m_camera->BindViewCamera(kViewLayer);
  m_camera->BindFarCamera(kFarLayer);
  if (CPRender* render = GetRender()) {
    render->SetLayerWorldMatrix(PMatrix(), kIdentityLayer);
    const PVector3& sun = m_sunLight.direction;
    render->SetLayerWorldMatrix(MatrixShadow(PVector4(sun.x, sun.y, sun.z, 0), PPlane(0, 0, -1, 0)),
                                kViewLayer);
  }
  // The updater runs Update on each kernel tick. Stop stops it and hands it to DeferDelete.
  m_updater = std::make_unique<CPObjUpdater>([this] { Update(); }, TASK_LEVEL);
  m_updater->SetPriority(kLevelStepPriority);
  if (kernel) {
    kernel->AddTask(m_updater.get());
  }
  if (AI_Task* ai = GetAITask(); ai && kernel) {
    ai->SetPriority(AI_Task::kPriority);
    kernel->AddTask(ai);
  }
  if (!s_raceTraceFile.empty()) {
    m_raceTrace = std::make_unique<CPRaceTrace>(s_raceTraceFile, g_GameTime);
    if (CPPhysics* physics = GetPhysics()) {
      // The hook reaches m_raceTrace through this, so Stop clears the hook before it resets the
      // trace.
      physics->SetStepHook([this] { m_raceTrace->OnStep(*this); });
    }
  }
  // Cleared only after the tasks are added, so the guard above turns away a second Start until
  // Stop sets it again.
  m_stopped = false;
  if (m_player) {
    m_player->Activate(kObjectPriority);
  }
  if (m_levelModel) {
    m_levelModel->Activate(kObjectPriority);
  }
  m_currentCheckpoint = 0;
  m_countdown = kStartCountdown;
  CPGameData* data = GetGameData();
  if (CPScriptManager* scripts = GetScriptManager()) {
    char money[64];
    // Two decimals; with no game data the script gets "0.00".
    std::snprintf(money, sizeof(money), "%.2f", data ? double(data->GetMoney()) : 0.0);
    scripts->SendCommandToScript("gamemenu", "set_money", money);
    scripts->SendCommandToScript("gamemenu", "init_game_interface", "");
  }
  if (data) {
    // The round list holds a fixed number of rounds: a counter beyond it
    // stores nothing.
    CPRoundRecord& rounds = data->roundRecord;
    // currentRound counts from 1: round 3 writes roundTimes[2], while 0 or a round past the list's
    // end writes nothing.
    if (rounds.currentRound >= 1 && size_t(rounds.currentRound) <= rounds.roundTimes.size()) {
      rounds.roundTimes[size_t(rounds.currentRound - 1)] = data->roundTime;
    }
    for (auto& entry : data->playersPanel) {
      entry.second.fill(data->roundTime);
    }
  }
}

// One frame's work. Cars are driven before radar, path node and finish are read, so those use this
// frame's positions. The camera is set before DrawFrame, whose culling uses its view.
void CPLevel::Update() {
  AdvanceClocks();
  LaunchWaitingExplosions();
  // Every third call flips the sign, so streaming out and streaming in take turns, each once per
  // six calls.
  if (++s_obstaclePass >= 3) {
    s_obstaclePass = 0;
    s_obstacleSign = -s_obstacleSign;
    UpdateObstacles(s_obstacleSign);
  }
  CPGameObject* player = m_player.Get();
  DriveCars(player);
  WriteRadarPositions();
  TrackPlayerNode();
  if (m_raceTrace) {
    m_raceTrace->CheckFinish(GetRaceCars(), m_finishLow, m_finishHigh, g_GameTime);
  }
  CheckPlayerFinish(player);
  if (player) {
    FollowPlayer(*player);
  }
  if (m_checkpointPointer) {
    // The turn is the level clock times 2, wrapped: at 4 s, 8 rad becomes about 1.717.
    m_checkpointPointer->Update(kPointerHeight, WrapTurns(m_levelClock * kPointerTurn));
  }
  DrawFrame();
  UpdateLensFlare();
}

// Two time bases: the countdown and levelTime use g_FrameTime, and levelTime grows only while the
// race runs. m_levelClock uses wall-clock milliseconds.
void CPLevel::AdvanceClocks() {
  m_countdown -= g_FrameTime;
  const uint32_t now = ClockMilliseconds();
  // Unsigned difference: right across the 32-bit wrap as well.
  const float dt = float(now - m_lastClock) * 0.001f;
  m_lastClock = now;
  if (m_raceRunning) {
    if (CPGameData* data = GetGameData()) {
      data->levelTime += g_FrameTime;
    }
  }
  m_levelClock += dt;
}

void CPLevel::DriveCars(CPGameObject* player) {
  CPPlayerFactory& factory = GetPlayerFactory();
  // With m_rolling set the player's car is not updated here.
  if (player && !m_rolling) {
    factory.Update(*player);
  }
  // The computer cars (with "rolling" the player's among them) drive what
  // their controllers ask.
  for (auto& car : m_cars) {
    if (car) {
      factory.Update(*car);
      // Each car's aim is set after its own update, and only while its trigger is held.
      AimAtPlayer(*car);
    }
  }
}

// The finish is the player's x inside [m_finishLow, m_finishHigh], ends included. m_finished makes
// the scripts hear of it only once.
void CPLevel::CheckPlayerFinish(const CPGameObject* player) {
  if (!player || m_finished) {
    return;
  }
  const float x = player->GetPosition().x;
  if (x >= m_finishLow && x <= m_finishHigh) {
    m_finished = true;
    m_raceRunning = false;
    if (CPScriptManager* scripts = GetScriptManager()) {
      scripts->SendCommandToScript("jeep", "game_over", "");
      scripts->SendCommandToScript("game_interface", "show_message", "finish!");
    }
  }
}

// back is the car's -y axis in world space, up its z axis. The tilt grows with speed over the
// angle divisor.
void CPLevel::FollowPlayer(const CPGameObject& player) {
  const PMatrix m = MatrixRotationQuaternion(player.GetOrientation());
  const PVector3 back = Vec3TransformNormal(PVector3(0, -1, 0), m);
  const PVector3 up = Vec3TransformNormal(PVector3(0, 0, 1), m);
  const float speed = GetPlayerFactory().GetSpeed(player);
  m_playerSpeed = speed;
  m_camera->SetTilt(speed / m_currentAngleDivisor + m_currentAngle);
  // The speed term is capped at a quarter of the base: base 10, divisor 5, speed 20 gives min(4,
  // 2.5) + 10 = 12.5.
  const float distance =
      std::min(speed / m_currentDistanceDivisor, 0.25f * m_currentDistance) + m_currentDistance;
  // Behaviour 1 focuses at two thirds of the height. Camera modes 0 and 1 focus at the full
  // height, and any other case sets no distance or focus here.
  if (m_cameraBehaviour == 1) {
    m_camera->ApproachDistance(distance);
    m_camera->SetFocus(player.GetPosition() + PVector3(0, 0, m_currentHeight * 2 / 3));
  } else if (m_cameraMode == 0 || m_cameraMode == 1) {
    m_camera->ApproachDistance(distance);
    m_camera->SetFocus(player.GetPosition() + PVector3(0, 0, m_currentHeight));
  }
  // The clamp keeps acos from NaN when rounding pushes a value past ±1. The sign of back.y gives
  // the half turn: back (0, -1, 0) gives -π/2.
  float heading = std::acos(std::clamp(back.x, -1.0f, 1.0f));
  if (back.y < 0) {
    heading = -heading;
  }
  // Upright (up.z = 1) gives 0. Once up.z drops below 0 the angle, then over π/2, is negated.
  float roll = std::acos(std::clamp(up.z, -1.0f, 1.0f));
  if (up.z < 0) {
    roll = -roll;
  }
  m_camera->SetRoll(roll);
  // Reset on every frame, so IsPlayerMovingBackwards measures the heading from world angle 0.
  m_referenceAngle = 0;
  // TurnCamera gets this frame's heading before it is stored in m_heading.
  TurnCamera(player, heading, back, up);
  m_heading = heading;
  // The start shot circles the car by the orbit's yaw; the chase keeps the
  // eye beside the track.
  m_camera->SetOrbitAngle(m_cameraBehaviour == 1 ? std::optional(m_camera->GetYaw())
                                                 : std::nullopt);
  m_camera->Update();
}

// Camera mode 2 is checked first and sets a fixed pose from the third settings. Otherwise the
// behaviour picks the yaw: 1 orbits with the level clock, 2 aims at the heading plus half a turn,
// 0 and 3 at the heading. Any other behaviour leaves the yaw as it is.
void CPLevel::TurnCamera(const CPGameObject& player, float heading, const PVector3& back,
                         const PVector3& up) {
  if (m_cameraMode == 2) {
    const CameraSettings& third = m_cameraSettings[kCameraSettings3];
    const PVector3 eye = player.GetPosition() + up * third.height + back * third.distance;
    m_camera->SetFixedPose(eye, eye + back, up);
    m_camera->SetYaw(heading);
  } else if (m_cameraBehaviour == 1) {
    // 0.3 rad per second of level clock, unwrapped: after 10 s the yaw is 3 rad times the sign.
    m_camera->SetYaw(m_orbitSign * m_levelClock * 0.3f);
  } else if (m_cameraBehaviour == 2) {
    // Heading 1 gives 1 - π = -2.14, wrapped to 4.14.
    m_camera->SetYawTarget(WrapTurns(heading - kPi));
  } else if (m_cameraBehaviour == 0 || m_cameraBehaviour == 3) {
    m_camera->SetYawTarget(WrapTurns(heading));
  }
}

// The flare shows only when the sun projects inside the screen, is above z = 0, and the view looks
// less than 90° away from it (dot ≥ 0). With no renderer the point (-1, -1) is off-screen, so it
// hides.
void CPLevel::UpdateLensFlare() {
  CPLensFlare* flare = m_lensFlare;
  CPRender* render = GetRender();
  if (!flare || g_Settings.lensflare == 0) {
    return;
  }
  const PVector3 sun = g_SunPosition;
  const PVector3 screen = render ? render->WorldToScreen(sun) : PVector3(-1, -1, 0);
  const bool onScreen = screen.x >= 0 && screen.x < float(g_Settings.screenWidth) &&
                        screen.y >= 0 && screen.y < float(g_Settings.screenHeight);
  if (onScreen && sun.z > 0) {
    flare->SetSun(int32_t(screen.x), int32_t(screen.y));
    const CPPerspectiveCamera* view = m_camera->GetViewCamera().Get();
    const PVector3 look = view->GetTarget() - view->GetEye();
    flare->SetShown(Vec3Dot(Vec3Normalize(sun), Vec3Normalize(look)) >= 0);
  } else {
    flare->SetShown(false);
  }
  flare->Update();
}

void CPLevel::ReleaseLensFlare() {
  if (CPLensFlare* flare = m_lensFlare) {
    // Cleared before the deferred delete, so m_lensFlare never points at a flare queued for
    // deletion.
    m_lensFlare = nullptr;
    DeferDelete(flare);
  }
}

// Fills the render block for this frame. Bonus pickup is handled here too, so a bonus is taken
// only in a frame that draws.
void CPLevel::DrawFrame() {
  CPRender* render = GetRender();
  CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
  CPPerspectiveCamera* view = m_camera->GetViewCamera().Get();
  CPGameObject* player = m_player.Get();
  if (block && m_terrain && g_Settings.plane != 0) {
    block->AddObject(m_terrain.Get());
  }
  // Each active or extra object is added only if its cull box is in the view camera.
  const auto submit = [&](const CPSmartPtr<CPGameObject>& object) {
    const CPAxisBox& box = object ? object->GetCullBox() : CPAxisBox();
    if (block && object && view->IsBoxVisible(box.min, box.max)) {
      block->AddObjectTree(object.Get());
    }
  };
  std::for_each(m_activeObjects.begin(), m_activeObjects.end(), submit);
  std::for_each(m_extraObjects.begin(), m_extraObjects.end(), submit);
  for (size_t i = 0; i < m_bonuses.size(); ++i) {
    CPGameObject* bonus = m_bonuses[i].Get();
    if (!bonus) {
      continue;
    }
    if (bonus->IsVisible()) {
      const PVector3 d = player ? bonus->GetPosition() - player->GetPosition() : PVector3();
      if (player && Vec3LengthSq(d) <= kBonusReachSquared) {
        GetPlayerFactory().TakeBonus(*player);
        if (CNAudio* audio = GetAudio()) {
          audio->PlaySoundByName("bonus_fast", false);
        }
        bonus->SetVisible(false);
      } else if (block && view->IsBoxVisible(bonus->GetCullBox().min, bonus->GetCullBox().max)) {
        block->AddObjectTree(bonus);
      }
    } else {
      // m_bonusTimers is indexed like m_bonuses and must be at least as long.
      m_bonusTimers[i] += g_FrameTime;
      if (m_bonusTimers[i] >= kBonusHiddenSeconds) {
        m_bonusTimers[i] = 0;
        bonus->SetVisible(true);
      }
    }
  }
  // When rolling, the player's car is drawn in the loop over m_cars instead.
  if (block && player && !m_rolling) {
    GetPlayerFactory().Draw(*player, *block);
  }
  for (auto& car : m_cars) {
    if (block && car) {
      GetPlayerFactory().Draw(*car, *block);
    }
  }
  if (block && m_checkpointPointer) {
    m_checkpointPointer->Draw(*block);
  }
  // The quadtree wins over the level tree and draws into the static block when there is one. The
  // tree is handed the static block even when it is null.
  if (block && m_quadTree) {
    m_quadTree->Draw(*view, m_staticBlock ? m_staticBlock.Get() : block.Get());
  } else if (block && m_tree) {
    m_tree->Draw(*view, *block, m_staticBlock.Get());
  }
  // The cables, as lines through their sagging points.
  if (render) {
    for (const CPWire& wire : render->GetWires()) {
      const auto& vertices = wire.GetVertices();
      // A wire of n vertices gives n - 1 lines. With fewer than two it adds none.
      for (size_t i = 1; i < vertices.size(); ++i) {
        const CPVertex& a = vertices[i - 1];
        const CPVertex& b = vertices[i];
        render->AddLine(wire.GetColor(), PVector3(a.x, a.y, a.z), PVector3(b.x, b.y, b.z));
      }
    }
  }
}

// sign < 1 moves props out of the active list into the passive one. Any other sign moves passive
// props that are back in the window into the active one. Null entries are dropped from whichever
// list is walked.
void CPLevel::UpdateObstacles(int sign) {
  CPGameObject* player = m_player.Get();
  if (!player) {
    return;
  }
  CPPhysics* physics = GetPhysics();
  if (sign < 1) {
    for (auto it = m_activeObjects.begin(); it != m_activeObjects.end();) {
      CPGameObject* prop = it->Get();
      if (!prop) {
        it = m_activeObjects.erase(it);
        continue;
      }
      const float dx = player->GetPosition().x - prop->GetPosition().x;
      const float dz = player->GetPosition().z - prop->GetPosition().z;
      // The reverse of InsideWindow, with bounds included: player at x = 100, prop at 60 gives dx
      // 40 ≥ 30, so it goes out. Touched props always go.
      if (prop->IsTouched() || std::fabs(dz) >= kHeightWindow || dx >= kBehind || -dx >= kAhead) {
        if (physics) {
          physics->UnregisterObject(prop);
        }
        m_passiveObjects.push_back(*it);
        it = m_activeObjects.erase(it);
        if (CPPhysicData* data = prop->GetPhysicData()) {
          data->Detach();
        }
        prop->Deactivate();
      } else {
        ++it;
      }
    }
    return;
  }
  for (auto it = m_passiveObjects.begin(); it != m_passiveObjects.end();) {
    CPGameObject* prop = it->Get();
    if (!prop) {
      it = m_passiveObjects.erase(it);
      continue;
    }
    if (!InsideWindow(*player, *prop)) {
      ++it;
      continue;
    }
    CPPhysicData* data = prop->GetPhysicData();
    if (data && prop->GetName() != "tunnel") {
      const std::string& name = prop->GetName();
      // barrel gets 2, wreck 5, any other name 4. A tunnel gets no Attach but is still registered
      // and activated.
      data->Attach(name == "barrel" ? 2 : name == "wreck" ? 5 : 4);
      IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
      if (simulator && data->GetRigidBody()) {
        simulator->SetCollisionID(data->GetRigidBody(), kStreamedCollisionId);
        simulator->UpdateBoundingInfo(data->GetRigidBody());
      }
    }
    if (physics) {
      physics->RegisterObject(prop);
    }
    m_activeObjects.push_back(*it);
    it = m_passiveObjects.erase(it);
    prop->Activate(kObjectPriority);
  }
}

// A prop is queued only once: after SetTouched, later hits return early. Its explosion waits for
// the next Update, and being touched it is streamed out and never back in.
void CPLevel::OnExplosiveHit(CPGameObject* obstacle) {
  if (!obstacle || obstacle->IsTouched()) {
    return;
  }
  obstacle->SetTouched(true);
  m_waitingExplosions.push_back(obstacle);
}

// Each queued prop is hidden, jolts the camera, and gets a "rocket_exp4" shot at its position
// pointing up. The queue is emptied afterwards.
void CPLevel::LaunchWaitingExplosions() {
  for (const CPSmartPtr<CPGameObject>& obstacle : m_waitingExplosions) {
    CPGameObject* blown = obstacle.Get();
    if (!blown) {
      continue;
    }
    // Blown to pieces: it is seen no more, before streaming takes it away.
    blown->SetVisible(false);
    if (m_camera) {
      m_camera->Jolt(1.0f);
    }
    if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
      weapons->CreateShot("rocket_exp4", blown->GetPosition(), PVector3(0, 0, 1), -1.0f, {}, 0);
    }
  }
  m_waitingExplosions.clear();
}

// The mode is stored even when it is out of range or there is no camera; then nothing else
// changes. Mode 1 reads the second settings, modes 0 and 2 the first, and mode 2 takes its blur
// from the third.
void CPLevel::SetCameraMode(int mode) {
  m_cameraMode = mode;
  if (mode < 0 || mode > 2 || !m_camera) {
    return;
  }
  const CameraSettings& settings =
      m_cameraSettings[mode == 1 ? kCameraSettings2 : kCameraSettings1];
  m_currentHeight = settings.height;
  m_currentDistance = settings.distance;
  m_currentAngleDivisor = settings.angleDivisor;
  m_currentDistanceDivisor = settings.distanceDivisor;
  m_currentAngle = settings.angle;
  m_camera->SetFixed(mode == 2);
  const float blur = mode == 2 ? m_cameraSettings[kCameraSettings3].blur : settings.blur;
  CPRender* render = GetRender();
  if (render && g_Settings.blur != 0) {
    // Blur 0 puts the centre mid-screen; blur 0.2 moves it to 0.6 of the height. Each grid point
    // gets the unit vector from the centre.
    const PVector2 centre(float(g_Settings.screenWidth) * 0.5f,
                          (blur + 1) * float(g_Settings.screenHeight) * 0.5f);
    for (CPBlurPoint& point : render->GetBlurGrid()) {
      const PVector2 d(point.position.x - centre.x, point.position.y - centre.y);
      const float length = std::sqrt(d.x * d.x + d.y * d.y);
      // A point on the centre has no direction.
      point.direction = length > 0 ? PVector2(d.x / length, d.y / length) : PVector2(0, 0);
    }
  }
  if (mode != 2 && m_player) {
    m_camera->SetYaw(HeadingOf(m_player->GetOrientation()));
  }
}

// Tears down what Start set up: props, cars, AI, trace hook, physics, sounds, trees, updater and
// particles. Afterwards m_stopped allows a new Start.
void CPLevel::Stop() {
  if (m_levelModel) {
    m_levelModel->Deactivate();
  }
  m_raceRunning = false;
  for (auto& prop : m_activeObjects) {
    if (prop) {
      prop->Deactivate();
    }
  }
  m_activeObjects.clear();
  m_passiveObjects.clear();
  for (auto& car : m_cars) {
    if (car) {
      car->Deactivate();
    }
  }
  m_cars.clear();
  if (AI_Task* ai = GetAITask()) {
    ai->ReleaseAll();
    ai->Stop();
  }
  m_playerNode = nullptr;
  if (m_raceTrace) {
    if (CPPhysics* physics = GetPhysics()) {
      physics->SetStepHook({});
    }
    m_raceTrace.reset();
  }
  if (m_player) {
    m_player->Deactivate();
  }
  if (CPPhysics* physics = GetPhysics()) {
    physics->Stop();
  }
  for (CNSound* sound : CNSound::GetSoundList()) {
    sound->Stop();
  }
  if (m_tree) {
    m_tree->DeactivateAll();
    m_tree.reset();
  }
  // The scenery is drawn until the level stops, through either tree.
  m_quadTree.reset();
  if (m_updater) {
    m_updater->Stop();
    DeferDelete(m_updater.release());
  }
  m_stopped = true;
  m_player = nullptr;
  ReleaseLensFlare();
  if (CPParticlesManager* particles = GetParticlesManager()) {
    particles->ClearAll();
  }
  if (CPGameData* data = GetGameData()) {
    data->levelStarted = false;
    data->carPositions.clear();
  }
}

void CPLevel::ResetOpponents() {
  // The second controller list is enabled only if a controller exists at index kListSize.
  if (AI_Task* ai = GetAITask(); ai && ai->GetController(AI_Task::kListSize)) {
    ai->EnableSecondList(true);
  }
  // Only cars from index 5 on are reset: made collidable and visible, and placed at height 3 over
  // their x and y.
  for (size_t i = 5; i < m_cars.size(); ++i) {
    CPGameObject* car = m_cars[i].Get();
    if (!car) {
      continue;
    }
    car->SetCollision(true);
    car->SetVisible(true);
    const PVector3 position(car->GetPosition().x, car->GetPosition().y, 3.0f);
    // Setting the position moves the body as well.
    car->SetPosition(position);
    car->UpdateTransform();
  }
}

// Appends the sun to the renderer's light array. When the array is full it is not added.
void CPLevel::SubmitSunLight() {
  CPRender* render = GetRender();
  if (render && render->GetLightCount() < CPRender::kMaxLights) {
    render->GetLights()[size_t(render->GetLightCount())] = m_sunLight;
    render->SetLightCount(render->GetLightCount() + 1);
  }
}

bool CPLevel::IsPlayerMovingBackwards() const {
  // True when the heading is between about a quarter and three quarters of a turn from the
  // reference. Heading -2 wraps to 4.283, so true; heading 1 gives false.
  const float reference = WrapTurns(m_referenceAngle);
  const float c = WrapTurns(m_heading - reference, 6.283f);
  return c > 1.57f && c < 4.713f;
}
