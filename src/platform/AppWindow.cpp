#include "platform/AppWindow.h"

#include <SDL.h>

#include <string>

#include "platform/PlatformReport.h"
#include "platform/QuitSignal.h"
#include "platform/Utf8.h"
#include "platform/input/InputScriptPlayer.h"

AppWindow* AppWindow::s_instance = nullptr;

namespace {

// SDL falls back to a driver that shows nothing when the display's own one
// fails to start (an unreachable or busy X server): such a driver counts only
// when SDL_VIDEODRIVER asks for it.
bool StartsWithoutDisplay(const std::string& driver) {
  return driver == "offscreen" || driver == "dummy";
}

bool DriverRequested() {
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  return requested && *requested;
}

}  // namespace

bool AppWindow::StartVideo(std::string* problem) {
  constexpr int kTries = 3;
  for (int attempt = 1;; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *problem = std::string("no video driver can open a window (") + SDL_GetError() + ")";
      return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string driver = current ? current : "";
    if (DriverRequested() || !StartsWithoutDisplay(driver)) {
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (attempt == kTries) {
      *problem = std::string("no display: the only video driver that starts is \"") + driver +
                 "\", which shows nothing";
      return false;
    }
    SDL_Delay(200);
  }
}

std::vector<uint32_t> DrawWindowIcon(int size) {
  // A tyre seen from the side: a dark treaded ring around a grey rim and hub.
  std::vector<uint32_t> pixels(size_t(size) * size, 0);
  const float centre = (size - 1) / 2.0f;
  const float outer = size / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = x - centre, dy = y - centre;
      const float r = SDL_sqrtf(dx * dx + dy * dy) / outer;
      uint32_t color = 0;
      if (r > 1.0f) {
        color = 0;  // transparent outside the tyre
      } else if (r > 0.62f) {
        // The tread: dark blocks around the ring.
        const float angle = SDL_atan2f(dy, dx);
        const bool block = int((angle + 3.1415927f) * 12 / 3.1415927f) % 2 == 0;
        color = block ? 0xFF202020 : 0xFF383838;
      } else if (r > 0.25f) {
        color = 0xFFA8A8A8;  // the rim
      } else {
        color = 0xFF606060;  // the hub
      }
      pixels[size_t(y) * size + x] = color;
    }
  }
  return pixels;
}

AppWindow::AppWindow() {
  s_instance = this;
}

AppWindow::~AppWindow() {
  if (m_window) {
    SDL_DestroyWindow(m_window);
  }
  if (m_videoInitialised) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool AppWindow::CanShowWindows(std::string* problem) {
  if (!StartVideo(problem)) {
    return false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

bool AppWindow::GetDesktopSize(int* width, int* height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  SDL_DisplayMode mode{};
  const bool read = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (read) {
    *width = mode.w;
    *height = mode.h;
  }
  return read;
}

bool AppWindow::Create(const std::string& title, int width, int height, bool windowed) {
  if (!m_videoInitialised) {
    // A window on a driver that shows nothing would leave the game running
    // unseen.
    std::string problem;
    if (!StartVideo(&problem)) {
      ReportPlatformFailure("engine\\AppWindow", __LINE__, "SDL_InitSubSystem", problem.c_str());
      return false;
    }
    m_videoInitialised = true;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (windowed) {
    flags |= SDL_WINDOW_RESIZABLE;
  } else {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  // The device draws into a back buffer of its own and copies only its
  // colour into the window, so the window's depth buffer would go unused.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // At the top-left corner of the screen, as the game always opened.
  m_window = SDL_CreateWindow(title.c_str(), 0, 0, width, height, flags);
  if (!m_window) {
    ReportPlatformFailure("engine\\AppWindow", __LINE__, "SDL_CreateWindow", SDL_GetError());
    return false;
  }
  std::vector<uint32_t> icon = DrawWindowIcon(kWindowIconSize);
  if (SDL_Surface* surface =
          SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kWindowIconSize, kWindowIconSize, 32,
                                             kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(m_window, surface);
    SDL_FreeSurface(surface);
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

void AppWindow::GetClientSize(int* width, int* height) const {
  *width = *height = 0;
  if (m_window) {
    SDL_GetWindowSize(m_window, width, height);
  }
}

void AppWindow::AddRawEventListener(RawEventListener listener) {
  m_rawListeners.push_back(std::move(listener));
}

bool AppWindow::Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      m_pending.push_back({WindowMessageType::kClose});
      return true;
    case SDL_TEXTINPUT:
      for (char32_t cp : DecodeUtf8(event.text.text)) {
        m_pending.push_back({WindowMessageType::kCharacter, static_cast<uint32_t>(cp)});
      }
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          m_pending.push_back({WindowMessageType::kClose});
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          m_pending.push_back({WindowMessageType::kMinimised});
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          m_pending.push_back({WindowMessageType::kRestored});
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          m_pending.push_back({WindowMessageType::kActivated});
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          m_pending.push_back({WindowMessageType::kDeactivated});
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

PumpResult AppWindow::PumpOne() {
  if (m_quitPosted) {
    m_quitPosted = false;
    return PumpResult::kQuit;
  }
  if (QuitSignalled() && !m_quitSignalTaken) {
    m_quitSignalTaken = true;
    m_pending.push_back({WindowMessageType::kClose});
  }
  // A test's input goes where the window system puts a player's.
  if (InputScriptPlayer* script = InputScriptPlayer::Playing()) {
    script->PlayGameLines(m_window);
  }
  // Input events are drained as they come so they cannot pile up behind the
  // one-window-message-per-pass rule.
  SDL_Event event;
  while (m_pending.empty() && SDL_PollEvent(&event)) {
    if (!Translate(event)) {
      for (auto& listener : m_rawListeners) {
        listener(event);
      }
    }
  }
  if (m_pending.empty()) {
    return PumpResult::kNone;
  }
  const WindowMessage message = m_pending.front();
  m_pending.pop_front();
  if (m_handler) {
    m_handler(message);
  }
  return PumpResult::kDispatched;
}

bool AppWindow::CloseRequestedWhileBusy() {
  if (QuitSignalled()) {
    return true;
  }
  // Looking at the queue costs a round trip to the display: not more often
  // than this.
  constexpr Uint32 kIntervalMs = 20;
  const Uint32 now = SDL_GetTicks();
  if (m_busyChecked && now - m_lastBusyCheck < kIntervalMs) {
    return false;
  }
  m_busyChecked = true;
  m_lastBusyCheck = now;
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) {
    return true;
  }
  SDL_Event events[32];
  const int count = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i) {
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) {
      return true;
    }
  }
  return false;
}

void AppWindow::WaitForMessage(int timeoutMs) {
  if (m_pending.empty()) {
    SDL_WaitEventTimeout(nullptr, timeoutMs);
  }
}
