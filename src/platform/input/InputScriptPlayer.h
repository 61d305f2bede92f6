// Plays an input script (InputScript.h) into SDL's event queue, where the
// window system puts a player's input, so that the game takes every key,
// button, move and typed character on its own path: the input device's
// event watch and the window's message pump for the game, Dear ImGui for the
// start-up dialogs. Game lines play as the window's pump runs, each at the
// first pass whose frame-clock reading has reached its time; dialog lines at
// the start of their dialog frame.
//
// Events put into the queue do not change SDL's own record of the keyboard,
// the mouse and the focus (and a window on a driver that shows nothing never
// has the focus), so the player keeps that record for the devices it stands
// for, and the input device reads it in place of SDL's while a script plays:
// the real keyboard and mouse are then not read.
//
// Every line is logged as it is played; a key, button or move that the input
// task then does not take (the window had no focus, the game was inactive)
// is logged as lost, and Summary counts both, so that a test finds input
// the game never received. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputScript.h"
#include "platform/input/KeyCodes.h"

struct SDL_Window;
union SDL_Event;

class InputScriptPlayer {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  // Plays the lines (as ParseInputScript gave them) from now on, until it
  // is destroyed; log receives each line of the log, without its end.
  InputScriptPlayer(std::vector<InputScriptLine> lines, LogSink log);
  ~InputScriptPlayer();
  InputScriptPlayer(const InputScriptPlayer&) = delete;
  InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

  // Reads the lines the follower finds appended to the script at every
  // pass of the window's pump, before it plays what is due; a line it leaves
  // out as malformed is logged and counted as lost.
  void Follow(std::unique_ptr<InputScriptFollower> follower);

  // The script that plays, or null.
  static InputScriptPlayer* Playing() { return s_playing; }

  // Puts every game line whose time the frame clock (GetClock) has reached
  // into the queue; the first call's reading is time 0, and the game's
  // devices start there with the pointer at (0, 0) and the focus on window.
  void PlayGameLines(SDL_Window* window);
  // Puts the next dialog frame's lines into the queue; the first call is
  // frame 0.
  void PlayDialogFrame(SDL_Window* window);
  bool HasDialogLinesLeft() const { return m_nextDialog < m_dialogLines.size(); }

  // The devices as the lines played so far left them.
  bool HasFocus() const { return m_focused; }
  // kKeyCodeCount bytes by scan code, kKeyDownBit while down.
  const uint8_t* Keys() const { return m_keys; }
  // SDL's button mask.
  uint32_t Buttons() const { return m_buttons; }
  void GetPointer(int* x, int* y) const;
  // The game pointer's movement since the last call.
  void TakeMotion(int* dx, int* dy);

  // Told by the input device at every poll whether the keys, buttons and
  // moves played since the last one reached the game: lostBecause is null
  // when they did, else why not.
  void Polled(const char* lostBecause);

  // "Input script: <played> of <lines> lines played, <lost> lost" and the
  // first line left unplayed, if any.
  std::string Summary() const;

 private:
  void ReadFollowed(int64_t now);
  void Play(const InputScriptLine& line, SDL_Window* window, const std::string& when);
  void PushKey(int code, bool down, uint32_t windowId);
  void PushButton(int button, bool down, uint32_t windowId);
  void PushMove(int x, int y, uint32_t windowId);
  void PushText(const std::string& text, uint32_t windowId);
  void PushFocus(bool gained, uint32_t windowId);
  void Push(SDL_Event& event);
  void Lose(const InputScriptLine& line, const std::string& reason);

  static InputScriptPlayer* s_playing;

  // A deque: lines the follower adds keep the places m_unpolled points to.
  std::deque<InputScriptLine> m_gameLines;
  std::vector<InputScriptLine> m_dialogLines;
  size_t m_nextGame = 0;
  size_t m_nextDialog = 0;
  int64_t m_dialogFrame = 0;
  bool m_gameStarted = false;
  int64_t m_originCount = 0;
  LogSink m_log;
  std::unique_ptr<InputScriptFollower> m_follower;

  uint8_t m_keys[kKeyCodeCount] = {};
  uint32_t m_buttons = 0;
  bool m_focused = true;
  int m_pointerX = 0;
  int m_pointerY = 0;
  int m_motionX = 0;
  int m_motionY = 0;
  // The game lines played since the input task last polled whose input it
  // takes there.
  std::vector<const InputScriptLine*> m_unpolled;
  // A push of the line being played failed.
  bool m_pushFailed = false;
  size_t m_played = 0;
  size_t m_lost = 0;
};
