// The program's frame: creates the services in their fixed order, shows the
// start-up dialogs, opens the main window, runs the main loop and shuts the
// services down again, writing the configuration back. Every way out of Run
// deletes every service it created, in reverse order of creation, after the
// scripts had their last slice. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/PSmartPtr.h"
#include "platform/InstanceLock.h"

class AppWindow;
class CNAudio;
class CPAnimationManager;
class CPConfig;
class CPEndAfterGameTime;
class CPFixedFrameClock;
class AI_EnemyTable;
class CPGameData;
class CPProfile;
class CPPhysics;
class AI_Task;
class CPGlobalTimer;
class CNInput;
class CPRender;
class CPKernel;
class CPLuaScript;
class CPMaterialManager;
class CPMusic;
class CPObjectLoader;
class CPParticlesManager;
class CPScriptManager;
class CPVehiclePlayerFactory;
class CPWeaponsSystem;
class CScriptObjectStore;
class SPFontManager;
class CShellWatch;
class InputScriptPlayer;
struct WindowMessage;

class CPApplication {
 public:
  CPApplication();
  virtual ~CPApplication();
  CPApplication(const CPApplication&) = delete;
  CPApplication& operator=(const CPApplication&) = delete;

  static CPApplication* Instance() { return s_instance; }

  // The game's title: the main window's caption, and the message box's.
  static constexpr const char* kTitle = "Rumbledrome";

  // The whole life of the program; returns when it should exit.
  void Run();
  // The program's exit status after Run: 1 when no window could be shown or
  // the game could not go on.
  int GetExitStatus() const { return m_exitStatus; }

  // The main window's messages: close, minimise and restore, activation,
  // typed characters.
  void OnWindowMessage(const WindowMessage& message);

 private:
  // The start dialog and its options page; true for "Start Game". "OK" on the
  // options page writes "config.cfg" at once.
  bool RunStartDialog();
  // Tells the player why the game cannot go on (the log's line, or when
  // nothing was logged the whole reason) in a message box like the start
  // dialog's; returns when the player closed it.
  void ShowStopMessage(const std::string& reason, bool logged = true);
  // A folder without the game's "Data" is no game folder: started there the
  // game would find nothing and leave its settings and log behind. Then it
  // says why (standard error and a message box) and where its folder is, and
  // answers false; nothing is written.
  bool CheckGameFolder();

  // Opens the main window in the configured video mode and starts the
  // renderer on it. A mode that does not open, or is larger than the desktop,
  // gives way to a windowed 1024x768, then to the desktop's size (modes larger
  // than the desktop are not tried); the mode that opened is left in the
  // settings (and so written to "config.cfg"). False, with the configured
  // mode kept, when none opens.
  bool OpenWindowAndRenderer(const char* title);
  bool OpenWindowIn(const char* title, int width, int height, bool windowed);

  // Where shut-down begins: after the main loop, after a failed start of the
  // input task (no fonts and no loop then), after a failed renderer start or
  // without a window (only the configuration is written then), or from the
  // start dialog (nothing written).
  enum class ShutDownFrom { kMainLoop, kInputFailed, kRenderFailed, kNoWindow, kStartDialog };
  void ShutDown(ShutDownFrom from);
  // Whether the player asked to quit: closed the window (also while a script
  // was stuck), or sent SIGINT or SIGTERM.
  bool QuitAsked() const;
  // Deletes every service still alive, newest first.
  void DeleteServices();
  // The steps of Run, in their order. A step that answers false has logged
  // why; Run then shuts down from where it stands.
  // The game's folder, held against a second copy.
  bool ClaimGameFolder();
  // The log, the pack files and the services that read the game's data.
  void CreateServices();
  // The test hooks asked for by the environment: a fixed frame length, the
  // race trace and the event counts.
  void StartTestClockAndRecords();
  void LoadServiceData();
  // Whether a window can be shown, the input script (if any) is sound and
  // the player left the start dialog with "Start Game".
  bool MayShowTheGame();
  bool StartRenderer();
  void StartSoundAndClock();
  void StartMainScript();
  void StartWorldServices();
  bool StartInput();
  // The fonts, the settings watch and the end hook (if asked for).
  void StartShell();
  // The kernel's loop; a stop the game could not go on from is shown to the
  // player after it.
  void RunMainLoop();
  // The test hook MUD_INPUT_SCRIPT: starts playing the script it names.
  // False, with a log line for each malformed line, when the script is
  // refused: the game then ends before it shows anything.
  bool StartInputScript();

  static CPApplication* s_instance;

  std::unique_ptr<CPConfig> m_config;
  std::unique_ptr<CPKernel> m_kernel;
  std::unique_ptr<CPScriptManager> m_scriptManager;
  // The models and the camera the script functions make for the scripts.
  std::unique_ptr<CScriptObjectStore> m_scriptObjects;
  std::unique_ptr<CPMaterialManager> m_materialManager;
  std::unique_ptr<CPObjectLoader> m_objectLoader;
  std::unique_ptr<CPAnimationManager> m_animationManager;
  std::unique_ptr<CNAudio> m_audio;
  std::unique_ptr<CPGameData> m_gameData;
  std::unique_ptr<CPProfile> m_profile;
  std::unique_ptr<AI_EnemyTable> m_enemyTable;
  std::unique_ptr<CPParticlesManager> m_particles;
  // Owns the shot prototypes, pools and live shots.
  std::unique_ptr<CPWeaponsSystem> m_weapons;
  // Made at start-up; a level adds it to the kernel.
  std::unique_ptr<CPPhysics> m_physics;
  std::unique_ptr<AI_Task> m_aiTask;
  // Makes the level's player car a driven vehicle.
  std::unique_ptr<CPVehiclePlayerFactory> m_playerFactory;
  // The test hook that ends the game after a game time; null unless asked for.
  std::unique_ptr<CPEndAfterGameTime> m_endHook;
  // The test hook that gives every frame the same length; null unless asked
  // for.
  std::unique_ptr<CPFixedFrameClock> m_fixedClock;
  // The test hook that plays a script of a player's input; null unless
  // asked for.
  std::unique_ptr<InputScriptPlayer> m_inputScript;
  // One copy of the game per game folder.
  InstanceLock m_folderLock;
  std::unique_ptr<AppWindow> m_window;
  std::unique_ptr<CPRender> m_render;
  std::unique_ptr<CPMusic> m_music;
  std::unique_ptr<CPGlobalTimer> m_timer;
  std::unique_ptr<CNInput> m_input;
  // Made once the input task runs; deleted first at shut-down.
  std::unique_ptr<SPFontManager> m_fonts;
  // Writes the settings files as they change and stops a game that cannot go on.
  std::unique_ptr<CShellWatch> m_watch;
  // Owned by the script manager.
  CPSmartPtr<CPLuaScript> m_mainScript;
  int m_exitStatus = 0;
  // The player closed the main window.
  bool m_quitAsked = false;
};
