/*
 * Plays script lines by pushing SDL events onto SDL's queue, and keeps its own record of the keys,
 * buttons, pointer and focus that the input device reads in place of SDL's. The constructor splits
 * the lines into dialog and game lists. Game lines are timed by the frame clock from the first
 * PlayGameLines call. Dialog lines are timed by a frame counter that each PlayDialogFrame call
 * advances. Game lines that carry device input wait in m_unpolled until Polled reports whether the
 * input task took them. Lines that fail or are lost are counted for Summary, and a follower, when
 * set, appends game lines before each game pass.
 */
#include "platform/input/InputScriptPlayer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Clock.h"
#include "platform/input/InputDevice.h"

// Points at the player most recently constructed; a destructor clears it only if it still points
// at that player.
InputScriptPlayer* InputScriptPlayer::s_playing = nullptr;

namespace {

using Action = InputScriptLine::Action;

// Indexed by InputScriptLine::button: 0 left, 1 right, 2 middle.
constexpr uint8_t kScriptSdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};

// Keys that SDL reports as modifiers with every key event.
struct Modifier {
  int code;
  uint16_t mod;
};
// PushKey ORs in the mod bit of each of these keys that m_keys holds down.
constexpr Modifier kModifiers[] = {
    {DIK_LSHIFT, KMOD_LSHIFT},  {DIK_RSHIFT, KMOD_RSHIFT}, {DIK_LCONTROL, KMOD_LCTRL},
    {DIK_RCONTROL, KMOD_RCTRL}, {DIK_LMENU, KMOD_LALT},    {DIK_RMENU, KMOD_RALT},
};

// The frame clock's reading in microseconds, counted from origin.
int64_t Microseconds(int64_t origin) {
  IClock& clock = GetClock();
  const int64_t frequency = clock.CounterFrequency();
  // Without a counter the clock falls back to milliseconds; the origin is then in milliseconds
  // too, because ClockCount makes the same choice.
  if (frequency <= 0) {
    return (int64_t(clock.Milliseconds()) - origin) * 1000;
  }
  const int64_t elapsed = clock.Counter() - origin;
  // Whole seconds and the remainder are scaled apart, so elapsed is never multiplied by a million
  // whole. Example: frequency 10,000,000 and elapsed 25,000,000 give 2 × 1,000,000 + 5,000,000 ×
  // 1,000,000 / 10,000,000 = 2,500,000 µs.
  return elapsed / frequency * 1000000 + elapsed % frequency * 1000000 / frequency;
}

// The origin for Microseconds, in the units Microseconds subtracts it from.
int64_t ClockCount() {
  IClock& clock = GetClock();
  return clock.CounterFrequency() > 0 ? clock.Counter() : int64_t(clock.Milliseconds());
}

// The actions whose effect the input device polls as keys, buttons or motion; only these wait in
// m_unpolled, so typed text, focus and resize lines are never reported lost by Polled.
bool TakesDeviceInput(Action action) {
  switch (action) {
    case Action::kKeyDown:
    case Action::kKeyUp:
    case Action::kKeyTap:
    case Action::kButtonDown:
    case Action::kButtonUp:
    case Action::kClick:
    case Action::kMove:
      return true;
    default:
      return false;
  }
}

std::string Described(const InputScriptLine& line) {
  return "Input script line " + std::to_string(line.number) + " \"" + line.text + "\"";
}

}  // namespace

// Each list keeps the script's order, which the play loops rely on, since each loop stops at the
// first line not yet due.
InputScriptPlayer::InputScriptPlayer(std::vector<InputScriptLine> lines, LogSink log)
    : m_log(std::move(log)) {
  for (InputScriptLine& line : lines) {
    if (line.dialog) {
      m_dialogLines.push_back(std::move(line));
    } else {
      m_gameLines.push_back(std::move(line));
    }
  }
  s_playing = this;
}

InputScriptPlayer::~InputScriptPlayer() {
  if (s_playing == this) {
    s_playing = nullptr;
  }
}

// The first call fixes time 0 and resets the game's devices. Pointer moves made by dialog lines
// are forgotten here.
void InputScriptPlayer::PlayGameLines(SDL_Window* window) {
  if (!m_gameStarted) {
    m_gameStarted = true;
    m_originCount = ClockCount();
    m_focused = true;
    m_pointerX = m_pointerY = 0;
    m_motionX = m_motionY = 0;
  }
  // Taken before the follower reads, so its "after" lines count from this pass's time.
  const int64_t now = Microseconds(m_originCount);
  if (m_follower) {
    ReadFollowed(now);
  }
  while (m_nextGame < m_gameLines.size() && m_gameLines[m_nextGame].at <= now) {
    const InputScriptLine& line = m_gameLines[m_nextGame++];
    char when[48];
    std::snprintf(when, sizeof(when), "at %.3f s", double(now) / 1e6);
    Play(line, window, when);
    // A line whose push failed has already been logged as lost in Play, so it is not also left
    // waiting for a poll.
    if (TakesDeviceInput(line.action) && !m_pushFailed) {
      m_unpolled.push_back(&line);
    }
  }
}

void InputScriptPlayer::Follow(std::unique_ptr<InputScriptFollower> follower) {
  m_follower = std::move(follower);
}

void InputScriptPlayer::ReadFollowed(int64_t now) {
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  // Each error is a malformed or dialog line the follower left out; it counts as lost.
  m_follower->ReadMore(now, &lines, &errors);
  for (InputScriptLine& line : lines) {
    m_gameLines.push_back(std::move(line));
  }
  for (const std::string& error : errors) {
    ++m_lost;
    m_log("Input script " + error + ": the line is left out");
  }
}

// Every line due by the current frame plays, and the frame advances after them, so a "dialog 2"
// line plays on the third call.
void InputScriptPlayer::PlayDialogFrame(SDL_Window* window) {
  while (m_nextDialog < m_dialogLines.size() && m_dialogLines[m_nextDialog].at <= m_dialogFrame) {
    Play(m_dialogLines[m_nextDialog++], window, "in dialog frame " + std::to_string(m_dialogFrame));
  }
  ++m_dialogFrame;
}

void InputScriptPlayer::Play(const InputScriptLine& line, SDL_Window* window,
                             const std::string& when) {
  m_log(Described(line) + " " + when);
  // Reset for each line, so a failure is laid only on the line that caused it.
  m_pushFailed = false;
  const uint32_t windowId = window ? SDL_GetWindowID(window) : 0;
  switch (line.action) {
    case Action::kKeyDown:
    case Action::kKeyUp:
      PushKey(line.key, line.action == Action::kKeyDown, windowId);
      break;
    case Action::kKeyTap:
      // Down and up go into the queue in the same pass; the device's event watch keeps both edges
      // in order even though the key state ends as it began.
      PushKey(line.key, true, windowId);
      PushKey(line.key, false, windowId);
      break;
    case Action::kButtonDown:
    case Action::kButtonUp:
      PushButton(line.button, line.action == Action::kButtonDown, windowId);
      break;
    case Action::kClick:
      PushButton(line.button, true, windowId);
      PushButton(line.button, false, windowId);
      break;
    case Action::kMove:
      PushMove(line.x, line.y, windowId);
      break;
    case Action::kType:
      PushText(line.typed, windowId);
      break;
    case Action::kFocusLost:
    case Action::kFocusGained:
      PushFocus(line.action == Action::kFocusGained, windowId);
      break;
    case Action::kResize:
      // As a window manager does it: the window system reports the new size.
      if (window) {
        // No event is pushed; the window system reports the new size as it would for a player.
        SDL_SetWindowSize(window, line.x, line.y);
      } else {
        m_pushFailed = true;
      }
      break;
  }
  // Counts every line played, including those whose push failed.
  ++m_played;
  if (m_pushFailed) {
    Lose(line, window ? std::string("SDL's queue refused it (") + SDL_GetError() + ")"
                      : std::string("there was no window"));
  }
}

void InputScriptPlayer::PushKey(int code, bool down, uint32_t windowId) {
  // The record changes before the event is built, so a Shift key's own down event carries its mod
  // bit and its up event does not.
  m_keys[code] = down ? kKeyDownBit : 0;
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = windowId;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  const auto scancode = SDL_Scancode(SdlScancodeFromScanCode(code));
  event.key.keysym.scancode = scancode;
  // The key code comes from the current keyboard layout, as for a real key.
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  for (const Modifier& modifier : kModifiers) {
    if (m_keys[modifier.code] != 0) {
      event.key.keysym.mod |= modifier.mod;
    }
  }
  Push(event);
}

void InputScriptPlayer::PushButton(int button, bool down, uint32_t windowId) {
  // Sets or clears the button's bit in the mask that HasButtons reports and that move events
  // carry.
  const uint32_t mask = SDL_BUTTON(kScriptSdlButtons[button]);
  m_buttons = down ? m_buttons | mask : m_buttons & ~mask;
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = windowId;
  event.button.button = kScriptSdlButtons[button];
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  // Button events happen at the last position set by a move.
  event.button.x = m_pointerX;
  event.button.y = m_pointerY;
  Push(event);
}

void InputScriptPlayer::PushMove(int x, int y, uint32_t windowId) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = windowId;
  event.motion.state = m_buttons;
  event.motion.x = x;
  event.motion.y = y;
  // Relative to the last position. Example: from (100, 50) to (130, 40) gives xrel 30 and yrel
  // -10, which pile up in m_motionX and m_motionY until TakeMotion.
  event.motion.xrel = x - m_pointerX;
  event.motion.yrel = y - m_pointerY;
  // Dialog moves only place the pointer; game motion starts with the first game pass.
  if (m_gameStarted) {
    m_motionX += event.motion.xrel;
    m_motionY += event.motion.yrel;
  }
  m_pointerX = x;
  m_pointerY = y;
  Push(event);
}

void InputScriptPlayer::PushText(const std::string& text, uint32_t windowId) {
  // One event a character, as typing gives them.
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    // The length comes from the UTF-8 lead byte. Example: "é" is 0xC3 0xA9, and 0xC3 below 0xE0
    // gives 2 bytes in one event. The zeroed event ends the text.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    std::memcpy(event.text.text, text.data() + at, length);
    Push(event);
    at += length;
  }
}

// On focus loss every held key gets a key-up before the focus event; held buttons stay in
// m_buttons.
void InputScriptPlayer::PushFocus(bool gained, uint32_t windowId) {
  if (!gained) {
    // The window system lets go of every key as the focus goes.
    for (int code = 0; code < kKeyCodeCount; ++code) {
      if (m_keys[code] != 0) {
        PushKey(code, false, windowId);
      }
    }
  }
  m_focused = gained;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = windowId;
  event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  Push(event);
}

void InputScriptPlayer::Push(SDL_Event& event) {
  // Only a negative result counts as failure; an event filtered out does not set m_pushFailed.
  if (SDL_PushEvent(&event) < 0) {
    m_pushFailed = true;
  }
}

void InputScriptPlayer::GetPointer(int* x, int* y) const {
  *x = m_pointerX;
  *y = m_pointerY;
}

// Hands over the motion gathered since the last call and starts again from zero; the device's poll
// puts this in place of SDL's relative motion.
void InputScriptPlayer::TakeMotion(int* dx, int* dy) {
  *dx = std::exchange(m_motionX, 0);
  *dy = std::exchange(m_motionY, 0);
}

// Every waiting line is lost when the poll did not take input, and the list empties either way.
void InputScriptPlayer::Polled(const char* lostBecause) {
  if (lostBecause) {
    for (const InputScriptLine* line : m_unpolled) {
      Lose(*line, std::string("the input task did not take it: ") + lostBecause);
    }
  }
  m_unpolled.clear();
}

void InputScriptPlayer::Lose(const InputScriptLine& line, const std::string& reason) {
  ++m_lost;
  m_log(Described(line) + " was lost: " + reason);
}

// The line total includes lines the follower has appended so far. The first unplayed line is
// sought among the dialog lines first, then the game lines.
std::string InputScriptPlayer::Summary() const {
  const size_t lines = m_gameLines.size() + m_dialogLines.size();
  // What was played but never polled did not reach the game either.
  const size_t lost = m_lost + m_unpolled.size();
  std::string summary = "Input script: " + std::to_string(m_played) + " of " +
                        std::to_string(lines) + " lines played, " + std::to_string(lost) + " lost";
  const InputScriptLine* next = m_nextDialog < m_dialogLines.size() ? &m_dialogLines[m_nextDialog]
                                : m_nextGame < m_gameLines.size()   ? &m_gameLines[m_nextGame]
                                                                    : nullptr;
  if (next) {
    summary += "; line " + std::to_string(next->number) + " and those after it were never played";
  }
  return summary;
}
