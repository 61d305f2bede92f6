// A script of input as a player gives it, for tests and tours
// (MUD_INPUT_SCRIPT): key presses and releases by key name, mouse moves and
// clicks, typed text, the window's focus and size, each line timed by the
// game's frame clock or by the frames of the start-up dialogs. One line each:
//
//   at <seconds> <action>      game time: seconds of the frame clock since
//                              the main loop's first frame
//   after <seconds> <action>   that long after the previous game line
//   dialog <frames> <action>   that many frames of the start-up dialogs after
//                              the previous dialog line (the first counts
//                              from the first dialog's first frame, frame 0)
//
// Actions: "down <key>", "up <key>", "tap <key>" (down and up at once; key
// names as in "Actions.cfg"); "press <button>", "release <button>", "click
// <button>" (left, right or middle); "move <x> <y>" (the pointer, in pixels
// of the window); "type <text>" (characters as typed text, no key presses);
// "focus lost", "focus gained"; "resize <width> <height>" (game lines only).
// A line starting with "#" and an empty line are skipped. Seconds are
// digits with at most six decimals; game times never go back.
//
// The script is outside data: every line is checked, and so is what the
// devices would make of it (a key pressed twice without a release, a key
// pressed while the window has no focus, a button held as the focus goes, a
// key still down when the dialog lines end), so that every line the game is
// given reaches it as a player's input would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The largest script file read.
constexpr size_t kMaxInputScriptBytes = 1 << 20;
// The longest line.
constexpr size_t kMaxInputScriptLineBytes = 256;
// The latest time a line may have: about 28 hours of game time, or the
// dialogs' frame.
constexpr int64_t kMaxInputScriptSeconds = 100000;
constexpr int kMaxInputScriptFrames = 100000;
// Pointer positions and window sizes lie below this.
constexpr int kMaxInputScriptPixels = 16384;
// The most malformed lines named; the rest are counted.
constexpr size_t kMaxInputScriptErrors = 20;

struct InputScriptLine {
  enum class Action {
    kKeyDown,
    kKeyUp,
    kKeyTap,
    kButtonDown,
    kButtonUp,
    kClick,
    kMove,
    kType,
    kFocusLost,
    kFocusGained,
    kResize,
  };

  // The line's number in the file, from 1.
  int number = 0;
  // Played by the start-up dialogs, else by the game.
  bool dialog = false;
  // Game lines: microseconds of the frame clock since the main loop's first
  // frame; dialog lines: the dialog frame, from 0.
  int64_t at = 0;
  Action action = Action::kKeyTap;
  // The action as written ("tap Enter"), for the log.
  std::string text;
  // Keys: the scan code (KeyCodes.h).
  int key = 0;
  // Buttons: 0 left, 1 right, 2 middle.
  int button = 0;
  // move: the pointer; resize: the width and the height.
  int x = 0;
  int y = 0;
  // type: the characters, UTF-8.
  std::string typed;
};

// The scan code of a key name, or -1 for a name that is no key's.
using KeyCodeLookup = std::function<int(const std::string& name)>;

// Parses a script. False when a line is malformed: errors then name each
// such line ("line 3: ..."), up to kMaxInputScriptErrors and then their
// count, and lines holds nothing.
bool ParseInputScript(std::string_view text, const KeyCodeLookup& keyCode,
                      std::vector<InputScriptLine>* lines, std::vector<std::string>* errors);

// Reads the file and parses it; a file that cannot be read or is larger than
// kMaxInputScriptBytes is one error.
bool LoadInputScript(const std::string& path, const KeyCodeLookup& keyCode,
                     std::vector<InputScriptLine>* lines, std::vector<std::string>* errors);

class InputScriptParser;

// A script that grows while the game plays (MUD_INPUT_SCRIPT_FOLLOW): a
// tour's own script appends lines as it sees the game, and the lines are
// read as they come. Only complete lines (ending in a line feed) are read.
class InputScriptFollower {
 public:
  InputScriptFollower(std::string path, KeyCodeLookup keyCode);
  ~InputScriptFollower();
  InputScriptFollower(const InputScriptFollower&) = delete;
  InputScriptFollower& operator=(const InputScriptFollower&) = delete;

  // Reads the file as it is at the start, dialog lines among it, as
  // LoadInputScript does.
  bool Start(std::vector<InputScriptLine>* lines, std::vector<std::string>* errors);
  // The game lines appended since the last call, "after" counting from
  // `now` (microseconds of the game's time) at the earliest, so that "after
  // 0" plays at once. A malformed line is left out with an error naming it,
  // and so is a dialog line: the dialogs are over.
  void ReadMore(int64_t now, std::vector<InputScriptLine>* lines, std::vector<std::string>* errors);

 private:
  std::string m_path;
  std::unique_ptr<InputScriptParser> m_parser;
  std::vector<std::string> m_errors;
  // The bytes read so far, and the start of a line not yet complete.
  uint64_t m_offset = 0;
  std::string m_partial;
  int m_lineCount = 0;
  // Start has read the file's first lines.
  bool m_started = false;
};
