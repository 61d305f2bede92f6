// The game's main window and its message queue.
//
// SDL's events are translated into the few window messages the application
// handles (close, minimise, restore, activation, typed character) and handed to
// one handler, at most one message per pass of the main loop. Input events
// (keys, mouse, joystick) are not window messages: they are handed to the raw
// event listeners of the platform's input layer as they are taken. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessagePump.h"

// The window's icon, drawn in code: size x size ARGB pixels, row by row, with
// a transparent background.
constexpr int kWindowIconSize = 32;
std::vector<uint32_t> DrawWindowIcon(int size);

union SDL_Event;
struct SDL_Window;

enum class WindowMessageType {
  kClose,        // the user closed the window
  kMinimised,    // the window was minimised or hidden
  kRestored,     // the window was restored or resized (not minimised)
  kActivated,    // the window gained the input focus
  kDeactivated,  // the window lost the input focus
  kCharacter,    // a character was typed: codePoint holds it
};

struct WindowMessage {
  WindowMessageType type;
  uint32_t codePoint = 0;  // Unicode, for kCharacter
};

class AppWindow final : public IMessagePump {
 public:
  using Handler = std::function<void(const WindowMessage&)>;
  // Platform-internal: SDL events that are not window messages.
  using RawEventListener = std::function<void(const SDL_Event&)>;

  AppWindow();
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  static AppWindow* Instance() { return s_instance; }

  // Whether SDL's video starts on a driver that shows its windows to someone.
  // A driver that draws nowhere ("offscreen", "dummy") counts only when the
  // environment asked for it through SDL_VIDEODRIVER. Otherwise false with the
  // reason in *problem.
  static bool CanShowWindows(std::string* problem);
  // Starts SDL's video subsystem as CanShowWindows judges drivers, giving a
  // display that did not answer two more tries (SDL otherwise falls back to
  // a driver that shows nothing); the caller quits it. False, with the reason
  // in *problem, when no driver that shows windows starts.
  static bool StartVideo(std::string* problem);
  // The desktop's size on the first display; false when it cannot be read.
  static bool GetDesktopSize(int* width, int* height);

  // Opens and shows the window at the screen's top-left corner with a client
  // area of width x height and the game's icon, as a desktop-sized full-screen
  // window when windowed is false. The system cursor
  // is hidden over it. False (with a log line) when it cannot be created.
  bool Create(const std::string& title, int width, int height, bool windowed);
  bool IsCreated() const { return m_window != nullptr; }
  SDL_Window* GetSdlWindow() const { return m_window; }
  void GetClientSize(int* width, int* height) const;

  void SetHandler(Handler handler) { m_handler = std::move(handler); }
  void AddRawEventListener(RawEventListener listener);
  // The next PumpOne answers kQuit (the window's close posts this).
  void PostQuit() { m_quitPosted = true; }

  // Whether the user asked to close the window (or SIGINT or SIGTERM came)
  // while the main loop is stuck in one pass; the request stays queued for
  // PumpOne. For a watchdog inside long work, so the queue is looked at only
  // every few milliseconds.
  bool CloseRequestedWhileBusy();

  // A quit signal (see platform/QuitSignal.h) gives one close message.
  PumpResult PumpOne() override;
  void WaitForMessage(int timeoutMs) override;

 private:
  // Translates one SDL event into window messages appended to m_pending;
  // false when the event is no window message.
  bool Translate(const SDL_Event& event);

  static AppWindow* s_instance;

  SDL_Window* m_window = nullptr;
  bool m_videoInitialised = false;
  bool m_quitPosted = false;
  bool m_quitSignalTaken = false;
  bool m_busyChecked = false;
  uint32_t m_lastBusyCheck = 0;
  Handler m_handler;
  std::vector<RawEventListener> m_rawListeners;
  std::deque<WindowMessage> m_pending;
};
