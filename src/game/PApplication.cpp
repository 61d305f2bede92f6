#include "game/PApplication.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DynamicSky/Skyscape.h"
#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "Render/PAnimation.h"
#include "Render/PBloom.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "ai/AI_EnemyTable.h"
#include "ai/AI_Task.h"
#include "engine/Encoding.h"
#include "engine/GameStop.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "game/PEndAfterGameTime.h"
#include "game/PFixedFrameClock.h"
#include "game/ShellWatch.h"
#include "level/PLevel.h"
#include "level/PVehicleFactory.h"
#include "particles/PParticlesManager.h"
#include "platform/AppWindow.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/PathResolver.h"
#include "platform/QuitSignal.h"
#include "platform/input/InputScriptPlayer.h"
#include "profile/PProfile.h"
#include "scriptapi/ScriptFunctionTables.h"
#include "scriptapi/ScriptObjectStore.h"
#include "ui/PFont.h"
#include "vehicles/PPhysics.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

CPApplication* CPApplication::s_instance = nullptr;

namespace {

constexpr int32_t kTimerPriority = 10;
constexpr int32_t kMusicPriority = 12;
// After the timer, before the scripts: the animation events of a pass reach
// the scripts in the same pass.
constexpr int32_t kAnimationPriority = 15;
constexpr int32_t kMainScriptPriority = 20;
constexpr int32_t kInputPriority = 12;
// Right after the timer, whose frame time it counts.
constexpr int32_t kEndHookPriority = 11;
constexpr int32_t kRenderPriority = 10000;

}  // namespace

CPApplication::CPApplication() {
  s_instance = this;
}

CPApplication::~CPApplication() {
  if (m_playerFactory) {
    CPLevel::SetPlayerFactory(nullptr);
    CPBloom::SetCarForwardQuery(nullptr);
  }
  CPLuaScript::SetInterruptCheck(nullptr);
  if (m_fixedClock) {
    SetClock(nullptr);
  }
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool CPApplication::CheckGameFolder() {
  if (ResolveDirectory("Data", PathSource::Program)) {
    return true;
  }
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  const std::string program = ProgramFolder();
  std::string reason = "There is no \"Data\" folder in " + here + ": ";
  if (!program.empty() && program != here &&
      std::filesystem::is_directory(std::filesystem::path(program) / "Data", error)) {
    reason += "the game was started outside its folder. Start it in " + program +
              " (there: ./launcher), where its data, settings and log are.";
  } else {
    reason += "the game's data is missing, so it cannot start.";
  }
  std::fprintf(stderr, "%s\n", reason.c_str());
  std::string problem;
  if (AppWindow::CanShowWindows(&problem)) {
    ShowStopMessage(reason, false);
  }
  return false;
}

void CPApplication::Run() {
  // Ctrl+C and SIGTERM close the message boxes too.
  InstallQuitSignalHandlers();
  if (!ClaimGameFolder()) {
    m_exitStatus = 1;
    return;
  }
  CreateServices();
  LoadServiceData();
  if (!MayShowTheGame()) {
    ShutDown(ShutDownFrom::kStartDialog);
    return;
  }
  // Without a window and a renderer there is nothing to run: keep the
  // configuration only.
  if (!StartRenderer()) {
    m_exitStatus = 1;
    ShutDown(ShutDownFrom::kRenderFailed);
    return;
  }
  StartSoundAndClock();
  StartMainScript();
  StartWorldServices();
  if (!StartInput()) {
    ShutDown(ShutDownFrom::kInputFailed);
    return;
  }
  StartShell();
  RunMainLoop();
  ShutDown(ShutDownFrom::kMainLoop);
}

bool CPApplication::ClaimGameFolder() {
  // Before anything is written: settings files and a log in a folder that is
  // no game's would be litter.
  if (!CheckGameFolder()) {
    return false;
  }
  // Before anything is logged: log.txt belongs to a copy that runs already.
  if (m_folderLock.Acquire(".") == InstanceLockResult::kHeldElsewhere) {
    std::fprintf(stderr, "%s\n",
                 "The game already runs in this folder; a second copy would share its settings "
                 "and its log.txt, so this one ends.");
    return false;
  }
  return true;
}

void CPApplication::CreateServices() {
  MountPackFiles();
  CPLog::Instance();
  // A stop recorded before this run is no reason to end it.
  TakeGameStop();

  m_config = std::make_unique<CPConfig>();
  m_kernel = std::make_unique<CPKernel>();
  StartTestClockAndRecords();
  m_scriptManager = std::make_unique<CPScriptManager>();
  InstallScriptFunctionTables(*m_scriptManager);
  m_scriptObjects = std::make_unique<CScriptObjectStore>();
  m_materialManager = std::make_unique<CPMaterialManager>();
  m_objectLoader = std::make_unique<CPObjectLoader>();
  m_audio = std::make_unique<CNAudio>();
  m_animationManager = std::make_unique<CPAnimationManager>();
  m_gameData = std::make_unique<CPGameData>();
  m_profile = std::make_unique<CPProfile>();
  m_enemyTable = std::make_unique<AI_EnemyTable>();
}

void CPApplication::StartTestClockAndRecords() {
  if (const std::optional<double> frame = CPFixedFrameClock::FromEnvironment()) {
    m_fixedClock = std::make_unique<CPFixedFrameClock>(*frame);
    SetClock(m_fixedClock.get());
    m_fixedClock->SetPriority(CPFixedFrameClock::kPriority);
    m_kernel->AddTask(m_fixedClock.get());
  }
  if (const char* trace = std::getenv("MUD_RACE_TRACE_FILE")) {
    CPLevel::SetRaceTraceFile(trace);
  }
  if (const char* counts = std::getenv("MUD_EVENT_COUNTS_FILE")) {
    CPEventCounts::Start(counts);
  }
}

void CPApplication::LoadServiceData() {
  m_scriptManager->LoadList();
  m_config->Load("config.cfg");
  m_gameData->LoadStrings();
  m_gameData->LoadCatalogues();
  m_profile->LoadScores();
  m_enemyTable->Load();
}

bool CPApplication::MayShowTheGame() {
  // A dialog or window nobody can see would wait for ever.
  std::string problem;
  if (!AppWindow::CanShowWindows(&problem)) {
    CPLog::Instance().Write(0,
                            "Cannot start: %s. Start the game on a desktop (DISPLAY or "
                            "WAYLAND_DISPLAY set), or name a video driver in SDL_VIDEODRIVER.\n",
                            problem.c_str());
    m_exitStatus = 1;
    return false;
  }
  // A test whose input cannot be played would wait for nothing.
  if (!StartInputScript()) {
    m_exitStatus = 1;
    return false;
  }
  // Leaving from the start dialog ends the program with nothing written.
  return g_Settings.startmenu == 0 || RunStartDialog();
}

bool CPApplication::StartRenderer() {
  // The levels' skies are made by the sky library, which lies above the renderer.
  RegisterDynamicSky();
  m_render = std::make_unique<CPRender>();
  m_render->SetPriority(kRenderPriority);
  if (!OpenWindowAndRenderer(kTitle)) {
    return false;
  }
  m_render->DrawLoadingScreen(10);
  return true;
}

void CPApplication::StartSoundAndClock() {
  // The music task exists before the audio manager hands it the music volume.
  m_music = std::make_unique<CPMusic>();
  m_music->SetPriority(kMusicPriority);
  m_kernel->AddTask(m_music.get());
  m_render->DrawLoadingScreen(20);
  m_audio->Init(m_window.get());
  m_audio->SetListenerPosition(PVector3(0, 0, 0), PVector3(0, 0, 0));
  m_audio->SetListenerOrientation(PVector3(0, 0, 1), PVector3(0, -1, 0));

  m_timer = std::make_unique<CPGlobalTimer>();
  m_timer->SetPriority(kTimerPriority);
  m_render->DrawLoadingScreen(35);
  m_kernel->AddTask(m_timer.get());
  m_animationManager->GetUpdateTask()->SetPriority(kAnimationPriority);
  m_kernel->AddTask(m_animationManager->GetUpdateTask());
}

void CPApplication::StartMainScript() {
  m_mainScript = m_scriptManager->GetScript("main");
  m_render->DrawLoadingScreen(45);
  if (m_mainScript) {
    m_mainScript->SetPriority(kMainScriptPriority);
    m_kernel->AddTask(m_mainScript);
    return;
  }
  // Nothing would ever run: a black window until the player closes it.
  const char* const reason =
      "The script \"main\" is not in the script list (Data\\Scripts\\list.dat).";
  CPLog::Instance().Write(0, "%s\n", reason);
  RecordGameStop(reason);
}

void CPApplication::StartWorldServices() {
  // Without its tables the manager does not run and takes no particles.
  m_particles = std::make_unique<CPParticlesManager>();
  m_particles->SetPriority(CPParticlesManager::kPriority);
  m_kernel->AddTask(m_particles.get());

  // Without "Data\weapons.dat" the task does not run and no shot flies.
  m_weapons = std::make_unique<CPWeaponsSystem>();
  m_weapons->SetPriority(CPWeaponsSystem::kPriority);
  m_render->DrawLoadingScreen(65);
  m_kernel->AddTask(m_weapons.get());
}

bool CPApplication::StartInput() {
  // The input task needs "Actions.cfg"; without it there is no main loop.
  m_input = std::make_unique<CNInput>();
  m_input->SetPriority(kInputPriority);
  m_physics = std::make_unique<CPPhysics>();
  m_aiTask = std::make_unique<AI_Task>();
  m_playerFactory = std::make_unique<CPVehiclePlayerFactory>();
  CPLevel::SetPlayerFactory(m_playerFactory.get());
  // The motion blur follows the player's car.
  CPBloom::SetCarForwardQuery(&PlayerCarForward);
  m_render->DrawLoadingScreen(75);
  if (!m_kernel->AddTask(m_input.get())) {
    CPLog::Instance().Write(0, "%s\n",
                            "The input task cannot start (\"Actions.cfg\" missing or unreadable, "
                            "or no keyboard or mouse): the game ends.");
    return false;
  }
  if (m_input->GetActionNames().empty()) {
    CPLog::Instance().Write(0, "%s\n",
                            "No action is bound in \"Actions.cfg\": no key or button controls "
                            "the game.");
  }
  return true;
}

void CPApplication::StartShell() {
  m_render->DrawLoadingScreen(85);
  m_fonts = std::make_unique<SPFontManager>();
  m_fonts->LoadFonts();
  m_watch = std::make_unique<CShellWatch>(*m_config, m_input.get(), m_mainScript.Get());
  m_watch->SetPriority(CShellWatch::kPriority);
  m_kernel->AddTask(m_watch.get());
  m_render->DrawLoadingScreen(100);
  m_render->ReleaseLoadingScreen();

  if (const std::optional<double> seconds = CPEndAfterGameTime::FromEnvironment()) {
    m_endHook = std::make_unique<CPEndAfterGameTime>(
        *seconds, [this] { OnWindowMessage({WindowMessageType::kClose}); });
    m_endHook->SetPriority(kEndHookPriority);
    m_kernel->AddTask(m_endHook.get());
  }
}

void CPApplication::RunMainLoop() {
  m_kernel->Run();
  // The last frame's batches belong to render blocks that are going away.
  m_materialManager->ClearBlocks();
  // A player who asked to quit is not held by a message: a script stopped on
  // the way out is no failure of the game.
  if (const std::string& reason = m_watch->GetStopReason(); !reason.empty() && !QuitAsked()) {
    m_exitStatus = 1;
    CPLog::Instance().Write(0, "%s\n",
                            "The game cannot go on; it ends when the player closes the message.");
    ShowStopMessage(reason);
  }
}

bool CPApplication::StartInputScript() {
  const char* path = std::getenv("MUD_INPUT_SCRIPT");
  if (!path) {
    return true;
  }
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  // A script that grows as the game plays, or one read whole.
  std::unique_ptr<InputScriptFollower> follower;
  if (const char* follow = std::getenv("MUD_INPUT_SCRIPT_FOLLOW"); follow && *follow == '1') {
    follower = std::make_unique<InputScriptFollower>(path, &FindKeyCode);
  }
  if (!(follower ? follower->Start(&lines, &errors)
                 : LoadInputScript(path, &FindKeyCode, &lines, &errors))) {
    CPLog::Instance().Write(0, "MUD_INPUT_SCRIPT \"%s\" is refused, so the game ends:\n", path);
    for (const std::string& error : errors) {
      CPLog::Instance().Write(0, "  %s\n", error.c_str());
    }
    return false;
  }
  m_inputScript = std::make_unique<InputScriptPlayer>(
      std::move(lines),
      [](const std::string& line) { CPLog::Instance().Write(0, "%s\n", line.c_str()); });
  if (follower) {
    m_inputScript->Follow(std::move(follower));
  }
  return true;
}

void CPApplication::ShutDown(ShutDownFrom from) {
  if (m_inputScript) {
    CPLog::Instance().Write(0, "%s\n", m_inputScript->Summary().c_str());
  }
  // The fonts go first; then the scripts' last slice ("release_all"), while
  // every other service they may call still exists; deleting the manager
  // deletes the scripts.
  m_fonts.reset();
  m_scriptManager.reset();
  m_mainScript = nullptr;
  if (from == ShutDownFrom::kMainLoop) {
    m_audio->ClearSoundTable();
  }
  FlushDeferredDeletes();

  // The renderer's context must go before the window does; after the main
  // loop the kernel has stopped it already.
  if (from == ShutDownFrom::kInputFailed) {
    m_render->Stop();
  }
  // Written at every exit that got the input task made; it leaves a bindings
  // file alone that exists but could not be read.
  if (from == ShutDownFrom::kMainLoop || from == ShutDownFrom::kInputFailed) {
    m_input->SaveActions();
  }
  // A UTF-16 file the store could not read may hold the player's settings:
  // it stays until a setting changes.
  if (from != ShutDownFrom::kStartDialog &&
      (!m_config->IsFileRefused() || m_config->HasUnsavedChanges())) {
    m_config->Save("config.cfg");
  }
  DeleteServices();
  ReleaseObjectLists();
  CPEventCounts::Finish();
}

void CPApplication::DeleteServices() {
  if (m_kernel) {
    m_kernel->SetMessagePump(nullptr);
    m_kernel->SetWindow(nullptr);
  }
  m_fonts.reset();
  // The level and the scripts' models and screens before the services their
  // visuals and bodies use.
  CPLevel::Destroy();
  m_scriptObjects.reset();
  // Its shots hold materials and sounds; it goes after the kernel's last pass
  // and before the managers those belong to.
  m_weapons.reset();
  m_physics.reset();
  m_aiTask.reset();
  m_input.reset();
  m_timer.reset();
  m_watch.reset();
  m_music.reset();
  m_render.reset();
  m_window.reset();
  m_enemyTable.reset();
  m_profile.reset();
  m_gameData.reset();
  m_audio.reset();
  m_objectLoader.reset();
  // Its animations outlive every object that played them.
  m_animationManager.reset();
  m_materialManager.reset();
  m_scriptManager.reset();
  m_kernel.reset();
  // After the kernel, which held it in its task list.
  m_particles.reset();
  m_config.reset();
  FlushDeferredDeletes();
}

void CPApplication::OnWindowMessage(const WindowMessage& message) {
  CPKernel* kernel = GetKernel();
  const CPSmartPtr<CPTask> timer(CPGlobalTimer::Instance());
  const bool fullScreen = g_Settings.fullScreen != 0;
  switch (message.type) {
    case WindowMessageType::kClose:
      m_quitAsked = true;
      if (m_window) {
        m_window->PostQuit();
      }
      kernel->KillAllTasks();
      break;
    case WindowMessageType::kMinimised:
      kernel->SuspendTask(timer);
      g_AppActive = false;
      break;
    case WindowMessageType::kRestored:
      if (CPRender* render = GetRender()) {
        render->ResetDevice();
      }
      kernel->ResumeTask(timer);
      g_AppActive = true;
      break;
    case WindowMessageType::kActivated:
      if (fullScreen) {
        kernel->ResumeTask(timer);
        if (CPRender* render = GetRender()) {
          render->ResetDevice();
        }
        g_AppActive = true;
      }
      break;
    case WindowMessageType::kDeactivated:
      if (fullScreen) {
        kernel->SuspendTask(timer);
        g_AppActive = false;
      }
      break;
    case WindowMessageType::kCharacter: {
      // Game text is code page 1251; a character it cannot hold is not sent.
      const int code = UnicodeToCp1251(message.codePoint);
      if (code >= 0 && GetScriptManager()) {
        GetScriptManager()->SendCommandToGroup("interface", "key", std::to_string(code));
      }
      break;
    }
  }
}
