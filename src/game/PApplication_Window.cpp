// The main window and the renderer's start, with the fallback video modes.
#include <algorithm>
#include <string>
#include <vector>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"
#include "engine/script/PLuaScript.h"
#include "game/PApplication.h"
#include "platform/AppWindow.h"
#include "platform/QuitSignal.h"

namespace {

struct WindowMode {
  int width, height, fullScreen;
  friend bool operator==(const WindowMode&, const WindowMode&) = default;
};

// The demo's own mode, which any machine that runs the game can open.
constexpr WindowMode kDemoMode = {1024, 768, 0};

std::string Describe(const WindowMode& mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height) +
         (mode.fullScreen != 0 ? " full screen" : " in a window");
}

// The window's close seen while a script was stuck in one slice; the close
// message itself may never be dispatched, as the stopped script ends the game.
bool g_closeSeenWhileBusy = false;

// A script stuck in one slice is stopped once the window is closed or a quit
// signal came.
bool QuitRequestedWhileBusy() {
  AppWindow* window = AppWindow::Instance();
  g_closeSeenWhileBusy = g_closeSeenWhileBusy || (window && window->CloseRequestedWhileBusy());
  return g_closeSeenWhileBusy;
}

}  // namespace

bool CPApplication::QuitAsked() const {
  return m_quitAsked || g_closeSeenWhileBusy || QuitSignalled();
}

bool CPApplication::OpenWindowIn(const char* title, int width, int height, bool windowed) {
  m_window = std::make_unique<AppWindow>();
  if (m_window->Create(title, width, height, windowed)) {
    m_window->SetHandler([this](const WindowMessage& message) { OnWindowMessage(message); });
    m_kernel->SetWindow(m_window.get());
    m_kernel->SetMessagePump(m_window.get());
    if (m_kernel->AddTask(m_render.get())) {
      CPLuaScript::SetInterruptCheck(&QuitRequestedWhileBusy);
      return true;
    }
    m_kernel->SetMessagePump(nullptr);
    m_kernel->SetWindow(nullptr);
  }
  m_window.reset();
  return false;
}

bool CPApplication::OpenWindowAndRenderer(const char* title) {
  const WindowMode configured = {g_Settings.screenWidth, g_Settings.screenHeight,
                                 g_Settings.fullScreen};
  std::vector<WindowMode> modes = {configured, kDemoMode};
  int desktopWidth = 0, desktopHeight = 0;
  const bool desktopKnown = AppWindow::GetDesktopSize(&desktopWidth, &desktopHeight);
  if (desktopKnown) {
    modes.push_back({desktopWidth, desktopHeight, 0});
  }
  std::vector<WindowMode> seen, tried;
  for (const WindowMode& mode : modes) {
    if (std::find(seen.begin(), seen.end(), mode) != seen.end()) {
      continue;
    }
    seen.push_back(mode);
    // A window larger than the screen shows only part of the game, and the
    // mode would be kept for every later start.
    if (desktopKnown && (mode.width > desktopWidth || mode.height > desktopHeight)) {
      CPLog::Instance().Write(0, "The video mode %s is larger than the desktop (%dx%d).\n",
                              Describe(mode).c_str(), desktopWidth, desktopHeight);
      continue;
    }
    if (!tried.empty()) {
      CPLog::Instance().Write(0, "The video mode %s cannot be opened; trying %s.\n",
                              Describe(tried.back()).c_str(), Describe(mode).c_str());
    }
    tried.push_back(mode);
    g_Settings.screenWidth = mode.width;
    g_Settings.screenHeight = mode.height;
    g_Settings.fullScreen = mode.fullScreen;
    if (OpenWindowIn(title, mode.width, mode.height, mode.fullScreen == 0)) {
      if (!(mode == configured)) {
        CPLog::Instance().Write(0, "Running in %s in place of %s; \"config.cfg\" keeps %s.\n",
                                Describe(mode).c_str(), Describe(configured).c_str(),
                                Describe(mode).c_str());
      }
      return true;
    }
  }
  CPLog::Instance().Write(0, "No video mode can be opened (the last tried: %s).\n",
                          tried.empty() ? "none" : Describe(tried.back()).c_str());
  g_Settings.screenWidth = configured.width;
  g_Settings.screenHeight = configured.height;
  g_Settings.fullScreen = configured.fullScreen;
  return false;
}
