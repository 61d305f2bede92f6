// The program's frame: creates the services in their fixed order, shows the
// start-up dialogs, opens the main window, runs the main loop and shuts the
// services down again, writing the configuration back. Every way out of Run
// deletes every service it created, in reverse order of creation, after the
// scripts had their last slice. Main thread only.
#pragma once

#include <memory>

#include "engine/PSmartPtr.h"

class AppWindow;
class CNAudio;
class CPAnimationManager;
class CPConfig;
class CPGameData;
class CPPhysics;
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
class CScriptObjectStore;
class SPFontManager;
struct WindowMessage;

class CPApplication {
 public:
  CPApplication();
  virtual ~CPApplication();
  CPApplication(const CPApplication&) = delete;
  CPApplication& operator=(const CPApplication&) = delete;

  static CPApplication* Instance() { return s_instance; }

  // The whole life of the program; returns when it should exit.
  void Run();
  // The program's exit status after Run: 1 when no window could be shown.
  int GetExitStatus() const { return m_exitStatus; }

  // The main window's messages: close, minimise and restore, activation,
  // typed characters.
  void OnWindowMessage(const WindowMessage& message);

 private:
  // The start dialog and its options page; true for "Start Game".
  bool RunStartDialog();

  // Opens the main window in the configured video mode and starts the
  // renderer on it. A mode that does not open gives way to a windowed
  // 1024x768, then to the desktop's size; the mode that opened is left in the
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
  // Deletes every service still alive, newest first.
  void DeleteServices();

  static CPApplication* s_instance;

  CPConfig* m_config = nullptr;
  CPKernel* m_kernel = nullptr;
  CPScriptManager* m_scriptManager = nullptr;
  // The models and the camera the script functions make for the scripts.
  CScriptObjectStore* m_scriptObjects = nullptr;
  CPMaterialManager* m_materialManager = nullptr;
  CPObjectLoader* m_objectLoader = nullptr;
  CPAnimationManager* m_animationManager = nullptr;
  CNAudio* m_audio = nullptr;
  CPGameData* m_gameData = nullptr;
  CPParticlesManager* m_particles = nullptr;
  // Made at start-up; a level adds it to the kernel.
  CPPhysics* m_physics = nullptr;
  // Makes the level's player car a driven vehicle.
  std::unique_ptr<CPVehiclePlayerFactory> m_playerFactory;
  std::unique_ptr<AppWindow> m_window;
  CPRender* m_render = nullptr;
  CPMusic* m_music = nullptr;
  CPGlobalTimer* m_timer = nullptr;
  CNInput* m_input = nullptr;
  // Made once the input task runs; deleted first at shut-down.
  SPFontManager* m_fonts = nullptr;
  // Owned by the script manager.
  CPSmartPtr<CPLuaScript> m_mainScript;
  int m_exitStatus = 0;
};
