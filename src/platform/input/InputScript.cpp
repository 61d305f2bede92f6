/*
 * Parses a script of input lines. Each line starts with "at" or "after" and a number of seconds
 * for the game, or with "dialog" and a number of frames, and then gives an action: down, tap,
 * click, move, type, focus, resize and others. InputScriptParser takes each line through its time,
 * then its action, then a replay against held keys, held buttons and window focus; anything no
 * player could do is refused with a numbered message. ParseInputScript and LoadInputScript give
 * either every line of a file or none. InputScriptFollower reads the file in pieces as it grows
 * and keeps its offset, its unfinished line and its line count between calls.
 */
#include "platform/input/InputScript.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>

#include "platform/Utf8.h"
#include "platform/input/InputDevice.h"

namespace {

// Game times are kept in microseconds, so "1.5" seconds becomes 1500000.
constexpr int64_t kMicroseconds = 1000000;
// Only left, right and middle can be scripted. The index into kButtonNames is the button number
// stored in a line and in DeviceState.
constexpr int kButtonCount = 3;
constexpr const char* kButtonNames[kButtonCount] = {"left", "right", "middle"};

// Tabs and spaces both separate words; nothing else does.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits off the next word; the rest starts at its first non-blank byte.
std::string_view NextWord(std::string_view* rest) {
  size_t start = 0;
  while (start < rest->size() && IsBlank((*rest)[start])) {
    ++start;
  }
  size_t end = start;
  while (end < rest->size() && !IsBlank((*rest)[end])) {
    ++end;
  }
  const std::string_view word = rest->substr(start, end - start);
  // The blanks after the word are dropped too. After taking "at", the rest of "at  1.5  down A" is
  // "1.5  down A", so an argument never starts with a blank.
  size_t next = end;
  while (next < rest->size() && IsBlank((*rest)[next])) {
    ++next;
  }
  *rest = rest->substr(next);
  return word;
}

std::string_view TrimEnd(std::string_view text) {
  // Trailing '\r' goes as well, so a file with CRLF line endings reads like one with LF endings.
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool AllDigits(std::string_view text, size_t most) {
  // The digit cap keeps DigitsValue far from overflow, since six digits are at most 999999. An
  // empty text is no number.
  if (text.empty() || text.size() > most) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

int64_t DigitsValue(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
  }
  return value;
}

// Whole seconds with at most six decimals, in microseconds.
std::optional<int64_t> ReadSeconds(std::string_view text) {
  // Without a point, whole is the full text and decimals stay empty. "1." and ".5" fail because
  // one side is empty.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (!AllDigits(whole, 6) || (point != std::string_view::npos && !AllDigits(decimals, 6))) {
    return std::nullopt;
  }
  int64_t fraction = DigitsValue(decimals);
  // Pads the decimals to six places. For "1.25", the fraction 25 becomes 250000, so the value is
  // 1250000.
  for (size_t i = decimals.size(); i < 6; ++i) {
    fraction *= 10;
  }
  const int64_t value = DigitsValue(whole) * kMicroseconds + fraction;
  // The limit is checked on whole plus fraction, so exactly kMaxInputScriptSeconds with any
  // nonzero decimals is refused.
  if (value > kMaxInputScriptSeconds * kMicroseconds) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ReadWhole(std::string_view text, int64_t low, int64_t high) {
  // No sign is accepted, so negative numbers never parse. The low..high range is checked on the
  // 64-bit value before it is narrowed to int.
  if (!AllDigits(text, 6)) {
    return std::nullopt;
  }
  const int64_t value = DigitsValue(text);
  if (value < low || value > high) {
    return std::nullopt;
  }
  return int(value);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// What the devices hold after the lines so far, for the dialogs and for the
// game apart.
struct DeviceState {
  // Frames for the dialog state, microseconds for the game state. It holds the time of the latest
  // line of that kind whose time was read.
  int64_t at = 0;
  std::map<int, int> keysDown;  // scan code -> the line that pressed it
  // The line that pressed each button, or 0 while the button is up. Line numbers start at 1, so 0
  // is never a real line.
  std::array<int, kButtonCount> buttonsDown = {};
  // The line that took the focus away, or 0 while the window has it.
  int focusLostBy = 0;
};

}  // namespace

class InputScriptParser {
 public:
  // errors is borrowed and must outlive the parser. At most errorLimit messages are written there,
  // but every failure is counted.
  InputScriptParser(KeyCodeLookup keyCode, std::vector<std::string>* errors, size_t errorLimit)
      : m_keyCode(std::move(keyCode)), m_errors(errors), m_errorLimit(errorLimit) {}

  void ParseLine(int number, std::string_view text, std::vector<InputScriptLine>* lines);
  // The dialogs end with every key and button up.
  void Finish();
  bool Failed() const { return m_failures > 0; }
  // From now on only game lines are taken, and "after" counts from `at` at
  // the earliest.
  void ContinueAt(int64_t at) {
    m_gameLinesOnly = true;
    m_game.at = std::max(m_game.at, at);
  }
  size_t Failures() const { return m_failures; }

 private:
  bool Fail(int number, const std::string& reason) {
    // Failures past the limit are still counted, so callers can say how many were left out. Fail
    // returns false so that a caller can write "return Fail(...)".
    if (m_failures++ < m_errorLimit) {
      m_errors->push_back("line " + std::to_string(number) + ": " + reason);
    }
    return false;
  }
  bool ReadTime(std::string_view word, std::string_view value, InputScriptLine* line);
  bool ReadAction(std::string_view verb, std::string_view argument, InputScriptLine* line);
  bool ReadKey(std::string_view argument, InputScriptLine* line);
  bool ReadButton(std::string_view argument, InputScriptLine* line);
  bool ReadPair(std::string_view argument, int low, InputScriptLine* line);
  bool ReadTyped(std::string_view argument, InputScriptLine* line);
  // Follows what the line does to the devices; false when a player could
  // not do it.
  bool Apply(const InputScriptLine& line);
  bool ApplyKey(const InputScriptLine& line, DeviceState& state);
  bool ApplyButton(const InputScriptLine& line, DeviceState& state);

  KeyCodeLookup m_keyCode;
  std::vector<std::string>* m_errors;
  size_t m_errorLimit;
  // Lines that come later are game lines only.
  bool m_gameLinesOnly = false;
  size_t m_failures = 0;
  // Set by the first dialog line; without one, Finish checks nothing.
  bool m_dialogStarted = false;
  // Dialog lines and game lines are replayed against separate states and clocks, so a key held in
  // one does not count as held in the other.
  DeviceState m_dialog;
  DeviceState m_game;
};

void InputScriptParser::ParseLine(int number, std::string_view text,
                                  std::vector<InputScriptLine>* lines) {
  text = TrimEnd(text);
  for (char c : text) {
    // Tab is the only control byte allowed. A '\r' inside the line is refused; only trailing ones
    // were trimmed.
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
      Fail(number, "a control byte");
      return;
    }
  }
  if (text.size() > kMaxInputScriptLineBytes) {
    Fail(number, "longer than " + std::to_string(kMaxInputScriptLineBytes) + " bytes");
    return;
  }
  std::string_view rest = text;
  const std::string_view when = NextWord(&rest);
  // Blank lines and lines whose first word starts with '#' are skipped without error. A '#' later
  // in a line starts no comment.
  if (when.empty() || when[0] == '#') {
    return;
  }
  InputScriptLine line;
  line.number = number;
  const std::string_view value = NextWord(&rest);
  // The text from the verb on is kept for error messages; for example, "at 1 down Space" keeps
  // "down Space".
  line.text = std::string(rest);
  const std::string_view verb = NextWord(&rest);
  // Short-circuit order gives a line one message, from the first stage that fails. Only a line
  // that passes all three stages is added.
  if (ReadTime(when, value, &line) && ReadAction(verb, rest, &line) && Apply(line)) {
    lines->push_back(std::move(line));
  }
}

bool InputScriptParser::ReadTime(std::string_view word, std::string_view value,
                                 InputScriptLine* line) {
  const int number = line->number;
  if (word == "dialog") {
    // ContinueAt sets this after the follower's first read, so dialog lines are taken only from
    // what the file held at Start.
    if (m_gameLinesOnly) {
      return Fail(number, "a dialog line must be in the file when the game starts");
    }
    // Dialog frames always count from the previous dialog line: "dialog 5" followed by "dialog 3"
    // gives frames 5 and 8.
    const std::optional<int> frames = ReadWhole(value, 0, kMaxInputScriptFrames);
    if (!frames) {
      return Fail(number, Quoted(value) + " is no number of frames from 0 to " +
                              std::to_string(kMaxInputScriptFrames));
    }
    line->dialog = true;
    line->at = m_dialog.at + *frames;
    if (line->at > kMaxInputScriptFrames) {
      return Fail(number, "later than dialog frame " + std::to_string(kMaxInputScriptFrames));
    }
    m_dialog.at = line->at;
    return true;
  }
  if (word != "at" && word != "after") {
    return Fail(number, Quoted(word) + " is no time: a line starts with at, after or dialog");
  }
  const std::optional<int64_t> seconds = ReadSeconds(value);
  if (!seconds) {
    return Fail(number, Quoted(value) +
                            " is no number of seconds (digits, at most six decimals, up to " +
                            std::to_string(kMaxInputScriptSeconds) + ")");
  }
  // "at" is absolute and "after" is relative. "at 2" followed by "after 0.5" gives 2500000; an "at
  // 1" after that is refused just below.
  line->at = word == "at" ? *seconds : m_game.at + *seconds;
  if (line->at < m_game.at) {
    return Fail(number, "at " + std::string(value) + " s is before the previous game line");
  }
  // This check is needed again because "after" adds to the previous time. An "after 1" that
  // follows a line at the last allowed second passes ReadSeconds but ends past the limit.
  if (line->at > kMaxInputScriptSeconds * kMicroseconds) {
    return Fail(number, "later than " + std::to_string(kMaxInputScriptSeconds) + " s");
  }
  m_game.at = line->at;
  return true;
}

bool InputScriptParser::ReadAction(std::string_view verb, std::string_view argument,
                                   InputScriptLine* line) {
  using Action = InputScriptLine::Action;
  struct Verb {
    const char* word;
    Action action;
  };
  static constexpr Verb kVerbs[] = {
      {"down", Action::kKeyDown},     {"up", Action::kKeyUp},         {"tap", Action::kKeyTap},
      {"press", Action::kButtonDown}, {"release", Action::kButtonUp}, {"click", Action::kClick},
      {"move", Action::kMove},        {"type", Action::kType},        {"focus", Action::kFocusLost},
      {"resize", Action::kResize},
  };
  const Verb* found = nullptr;
  // Words are matched exactly, so "Down" is no action.
  for (const Verb& v : kVerbs) {
    if (verb == v.word) {
      found = &v;
    }
  }
  if (!found) {
    return Fail(line->number, verb.empty() ? "no action" : Quoted(verb) + " is no action");
  }
  line->action = found->action;
  switch (found->action) {
    case Action::kKeyDown:
    case Action::kKeyUp:
    case Action::kKeyTap:
      return ReadKey(argument, line);
    case Action::kButtonDown:
    case Action::kButtonUp:
    case Action::kClick:
      return ReadButton(argument, line);
    case Action::kMove:
      // Move allows 0 as its low bound, while resize passes 1, so a window size is at least one
      // pixel.
      return ReadPair(argument, 0, line);
    case Action::kResize:
      if (line->dialog) {
        return Fail(line->number, "resize is for the game's window, not a dialog line");
      }
      return ReadPair(argument, 1, line);
    case Action::kType:
      return ReadTyped(argument, line);
    case Action::kFocusLost:
    case Action::kFocusGained:
      // Focus is the one verb whose argument picks the action: "gained" replaces the kFocusLost
      // taken from the table.
      if (argument == "gained") {
        line->action = Action::kFocusGained;
      } else if (argument != "lost") {
        return Fail(line->number, "focus is \"focus lost\" or \"focus gained\"");
      }
      return true;
  }
  return false;
}

bool InputScriptParser::ReadKey(std::string_view argument, InputScriptLine* line) {
  // An empty argument skips the lookup. A code of 0 or at least kKeyCodeCount is refused, so
  // line.key stays within 1..kKeyCodeCount-1.
  const int code = argument.empty() ? -1 : m_keyCode(std::string(argument));
  if (code <= 0 || code >= kKeyCodeCount) {
    return Fail(line->number, "no key is named " + Quoted(argument));
  }
  // A code that no SDL scancode gives could never be reported by the SDL back end, so a line for
  // it is refused.
  if (SdlScancodeFromScanCode(code) < 0) {
    return Fail(line->number, "the key " + Quoted(argument) + " is on no keyboard this game reads");
  }
  line->key = code;
  return true;
}

bool InputScriptParser::ReadButton(std::string_view argument, InputScriptLine* line) {
  for (int button = 0; button < kButtonCount; ++button) {
    if (argument == kButtonNames[button]) {
      line->button = button;
      return true;
    }
  }
  return Fail(line->number, Quoted(argument) + " is no button: left, right or middle");
}

bool InputScriptParser::ReadPair(std::string_view argument, int low, InputScriptLine* line) {
  // Takes exactly two words. Anything left after the second one fails the line, as in "move 10 20
  // 30".
  const std::string_view first = NextWord(&argument);
  const std::string_view second = NextWord(&argument);
  const std::optional<int> x = ReadWhole(first, low, kMaxInputScriptPixels - 1);
  const std::optional<int> y = ReadWhole(second, low, kMaxInputScriptPixels - 1);
  if (!x || !y || !argument.empty()) {
    return Fail(line->number, "two whole numbers of pixels from " + std::to_string(low) + " to " +
                                  std::to_string(kMaxInputScriptPixels - 1) + " are needed");
  }
  line->x = *x;
  line->y = *y;
  return true;
}

bool InputScriptParser::ReadTyped(std::string_view argument, InputScriptLine* line) {
  if (argument.empty()) {
    return Fail(line->number, "type needs the text to type");
  }
  const std::string text(argument);
  // Decoding is only a check. Text holding U+FFFD after decoding is refused, and the raw UTF-8
  // text is what gets stored.
  if (DecodeUtf8(text).find(U'\uFFFD') != std::u32string::npos) {
    return Fail(line->number, "the text is no UTF-8");
  }
  line->typed = text;
  return true;
}

bool InputScriptParser::Apply(const InputScriptLine& line) {
  using Action = InputScriptLine::Action;
  DeviceState& state = line.dialog ? m_dialog : m_game;
  if (line.dialog) {
    m_dialogStarted = true;
  }
  // While the focus is lost, only "focus gained" and "resize" lines are accepted. A second "focus
  // lost" fails here for lack of focus.
  const bool focusNeeded = line.action != Action::kFocusGained && line.action != Action::kResize;
  if (focusNeeded && state.focusLostBy != 0) {
    return Fail(line.number, "the window has no focus (line " + std::to_string(state.focusLostBy) +
                                 " took it away)");
  }
  switch (line.action) {
    case Action::kKeyDown:
    case Action::kKeyUp:
    case Action::kKeyTap:
      return ApplyKey(line, state);
    case Action::kButtonDown:
    case Action::kButtonUp:
    case Action::kClick:
      return ApplyButton(line, state);
    case Action::kFocusLost:
      // A held button blocks the loss of focus. The first held one, in left, right, middle order,
      // is reported.
      for (int button = 0; button < kButtonCount; ++button) {
        if (state.buttonsDown[button] != 0) {
          return Fail(line.number, std::string("the ") + kButtonNames[button] +
                                       " button is held (line " +
                                       std::to_string(state.buttonsDown[button]) + ")");
        }
      }
      // The window system lets go of every key as the focus goes.
      state.keysDown.clear();
      state.focusLostBy = line.number;
      return true;
    case Action::kFocusGained:
      if (state.focusLostBy == 0) {
        return Fail(line.number, "the window has the focus already");
      }
      state.focusLostBy = 0;
      return true;
    default:
      return true;
  }
}

bool InputScriptParser::ApplyKey(const InputScriptLine& line, DeviceState& state) {
  const auto held = state.keysDown.find(line.key);
  const std::string name = Quoted(line.text) + ": the key";
  // Up needs the key held; down and tap need it up. A tap presses and releases within the one
  // line, so it leaves keysDown unchanged.
  if (line.action == InputScriptLine::Action::kKeyUp) {
    if (held == state.keysDown.end()) {
      return Fail(line.number, name + " is not down");
    }
    state.keysDown.erase(held);
    return true;
  }
  if (held != state.keysDown.end()) {
    return Fail(line.number, name + " is down already (line " + std::to_string(held->second) + ")");
  }
  if (line.action == InputScriptLine::Action::kKeyDown) {
    state.keysDown[line.key] = line.number;
  }
  return true;
}

bool InputScriptParser::ApplyButton(const InputScriptLine& line, DeviceState& state) {
  // held refers into the state, so writing to it records or clears the press.
  int& held = state.buttonsDown[line.button];
  const std::string name = Quoted(line.text) + ": the button";
  if (line.action == InputScriptLine::Action::kButtonUp) {
    if (held == 0) {
      return Fail(line.number, name + " is not down");
    }
    held = 0;
    return true;
  }
  if (held != 0) {
    return Fail(line.number, name + " is down already (line " + std::to_string(held) + ")");
  }
  // Click, like tap, leaves the button up.
  if (line.action == InputScriptLine::Action::kButtonDown) {
    held = line.number;
  }
  return true;
}

void InputScriptParser::Finish() {
  if (!m_dialogStarted) {
    return;
  }
  // The dialogs' window goes with them: a key held there would be let go
  // by no line.
  for (const auto& [code, number] : m_dialog.keysDown) {
    Fail(number, "the key is still down when the dialog lines end");
  }
  for (int number : m_dialog.buttonsDown) {
    if (number != 0) {
      Fail(number, "the button is still down when the dialog lines end");
    }
  }
}

bool ParseInputScript(std::string_view text, const KeyCodeLookup& keyCode,
                      std::vector<InputScriptLine>* lines, std::vector<std::string>* errors) {
  // Cleared first so that a failed parse never leaves lines behind.
  lines->clear();
  const TextStart start = ExamineTextStart(text.data(), text.size());
  // A UTF-16 file fails at once. A byte-order mark of markBytes bytes is skipped, so the first
  // line's time word reads plainly.
  if (start.utf16) {
    errors->push_back("the file is UTF-16 text; write it as UTF-8");
    return false;
  }
  text.remove_prefix(start.markBytes);
  InputScriptParser parser(keyCode, errors, kMaxInputScriptErrors);
  // Line numbers start at 1. A final line without '\n' is still parsed, and a trailing '\n' adds
  // no empty line, because the loop stops once nothing is left.
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    parser.ParseLine(++number, text.substr(0, end), lines);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  parser.Finish();
  if (!parser.Failed()) {
    return true;
  }
  // Failures counts every failure, but only kMaxInputScriptErrors messages were written. With 5
  // failures beyond the limit, "and 5 more malformed lines" is added.
  if (parser.Failures() > kMaxInputScriptErrors) {
    errors->push_back("and " + std::to_string(parser.Failures() - kMaxInputScriptErrors) +
                      " more malformed lines");
  }
  // All or nothing: the lines that parsed are dropped when any line failed.
  lines->clear();
  return false;
}

bool LoadInputScript(const std::string& path, const KeyCodeLookup& keyCode,
                     std::vector<InputScriptLine>* lines, std::vector<std::string>* errors) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    errors->push_back("the file cannot be read");
    return false;
  }
  std::string text;
  // Reading one byte past the limit tells an oversized file from one exactly at the limit, without
  // reading all of it.
  text.resize(kMaxInputScriptBytes + 1);
  file.read(text.data(), std::streamsize(text.size()));
  // gcount is what was actually read. A short file sets eof and fail but not bad, so only bad
  // means a read error.
  text.resize(size_t(file.gcount()));
  if (file.bad()) {
    errors->push_back("the file cannot be read");
    return false;
  }
  if (text.size() > kMaxInputScriptBytes) {
    errors->push_back("the file is larger than " + std::to_string(kMaxInputScriptBytes) + " bytes");
    return false;
  }
  return ParseInputScript(text, keyCode, lines, errors);
}

InputScriptFollower::InputScriptFollower(std::string path, KeyCodeLookup keyCode)
    : m_path(std::move(path)),
      m_parser(std::make_unique<InputScriptParser>(std::move(keyCode), &m_errors, SIZE_MAX)) {}

InputScriptFollower::~InputScriptFollower() = default;

bool InputScriptFollower::Start(std::vector<InputScriptLine>* lines,
                                std::vector<std::string>* errors) {
  lines->clear();
  std::vector<std::string> found;
  // The first read takes the whole file as it is now, dialog lines included, with game time
  // counted from 0.
  ReadMore(0, lines, &found);
  // Finish runs before m_started is set, so dialog keys still held are reported now. Its messages
  // wait in m_errors and are merged just below.
  m_parser->Finish();
  m_started = true;
  for (std::string& error : m_errors) {
    found.push_back(std::move(error));
  }
  m_errors.clear();
  if (found.empty()) {
    return true;
  }
  for (size_t i = 0; i < found.size() && i < kMaxInputScriptErrors; ++i) {
    errors->push_back(std::move(found[i]));
  }
  if (found.size() > kMaxInputScriptErrors) {
    errors->push_back("and " + std::to_string(found.size() - kMaxInputScriptErrors) +
                      " more malformed lines");
  }
  // As in ParseInputScript, any error drops every line.
  lines->clear();
  return false;
}

void InputScriptFollower::ReadMore(int64_t now, std::vector<InputScriptLine>* lines,
                                   std::vector<std::string>* errors) {
  // The file is reopened on each call. Once started, a file that cannot be opened is no error, and
  // the next call tries again.
  std::ifstream file(m_path, std::ios::binary);
  if (!file) {
    if (!m_started) {
      errors->push_back("the file cannot be read");
    }
    return;
  }
  file.seekg(0, std::ios::end);
  const auto size = uint64_t(std::max<std::streamoff>(file.tellg(), 0));
  // If nothing is new, or the file is shorter than what was already read, nothing happens and
  // m_offset stays where it is.
  if (size <= m_offset) {
    return;
  }
  file.seekg(std::streamoff(m_offset));
  // Reads at most kMaxInputScriptBytes per call; the rest is read on later calls from the new
  // offset.
  std::string text(size_t(std::min<uint64_t>(size - m_offset, kMaxInputScriptBytes)), '\0');
  file.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(file.gcount()));
  if (file.bad()) {
    errors->push_back("the file cannot be read");
    return;
  }
  // Only the first chunk can start with a byte-order mark or be UTF-16. If 13 bytes are read and 3
  // are the mark, m_offset becomes 3 and then 13. On UTF-16 the offset stays 0, so every later
  // call checks again.
  if (m_offset == 0) {
    const TextStart start = ExamineTextStart(text.data(), text.size());
    if (start.utf16) {
      errors->push_back("the file is UTF-16 text; write it as UTF-8");
      return;
    }
    text.erase(0, start.markBytes);
    m_offset = start.markBytes;
  }
  m_offset += text.size();
  m_partial += text;
  // Only text up to the last '\n' is parsed. The unfinished tail waits in m_partial for the rest
  // of its line.
  const size_t end = m_partial.rfind('\n');
  if (end == std::string::npos) {
    // A line that grows past the file limit without a newline is reported under the next line
    // number and dropped. Its later bytes start a new partial line.
    if (m_partial.size() > kMaxInputScriptBytes) {
      m_errors.push_back("line " + std::to_string(m_lineCount + 1) + ": longer than " +
                         std::to_string(kMaxInputScriptLineBytes) + " bytes");
      m_partial.clear();
    }
  } else {
    // After Start, new lines can only be game lines, and "after" counts from now at the earliest.
    if (m_started) {
      m_parser->ContinueAt(now);
    }
    // complete ends with '\n', so each find succeeds and remove_prefix never runs past the end.
    std::string_view complete(m_partial.data(), end + 1);
    while (!complete.empty()) {
      const size_t next = complete.find('\n');
      m_parser->ParseLine(++m_lineCount, complete.substr(0, next), lines);
      complete.remove_prefix(next + 1);
    }
    m_partial.erase(0, end + 1);
  }
  // The parser writes its messages into m_errors through the pointer it was given; they are handed
  // to the caller here.
  for (std::string& error : m_errors) {
    errors->push_back(std::move(error));
  }
  m_errors.clear();
}
