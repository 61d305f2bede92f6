/*
 * Tests for reading input scripts: ParseInputScript on text, LoadInputScript on a file, and
 * InputScriptFollower on a file that grows. Each test hands the parser a key-name lookup and two
 * output vectors, then checks either the parsed lines (number, dialog flag, time, action, key,
 * button, pointer, text) or the error strings. A refused script must leave no lines at all. A
 * followed file is read in two steps: Start checks the lines present at first, then each ReadMore
 * is given the current game time in microseconds and yields only the lines completed since the
 * last read.
 */
#include "platform/input/InputScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/input/InputDevice.h"
#include "support/TempDir.h"

namespace {

using Action = InputScriptLine::Action;

// A few key names of the game's table, and one whose code no keyboard of
// this layer gives.
int ScriptKeyCode(const std::string& name) {
  // Names missing from the table give -1. "undefined key" maps to 0 and is expected to be refused
  // as unnamed, while "Ax" has a code that the parser is expected to refuse as on no keyboard.
  static const std::map<std::string, int> kKeys = {
      {"Esc", DIK_ESCAPE}, {"Enter", DIK_RETURN},  {"Up", DIK_UP},
      {"Tab", DIK_TAB},    {"LShift", DIK_LSHIFT}, {"NumPad Enter", DIK_NUMPADENTER},
      {"Ax", 0x96},        {"undefined key", 0},
  };
  const auto found = kKeys.find(name);
  return found == kKeys.end() ? -1 : found->second;
}

// The parser's result and both output vectors, so each case can be checked in one expression.
struct Parsed {
  bool ok = false;
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
};

// Always uses ScriptKeyCode as the lookup, so the key names every test can use are those in its
// table.
Parsed Parse(const std::string& text) {
  Parsed parsed;
  parsed.ok = ParseInputScript(text, &ScriptKeyCode, &parsed.lines, &parsed.errors);
  return parsed;
}

// Each error ends in a newline, so cases can look for a substring, and the loading tests can
// compare exact text.
std::string Joined(const std::vector<std::string>& errors) {
  std::string text;
  for (const std::string& error : errors) {
    text += error + "\n";
  }
  return text;
}

}  // namespace

TEST(InputScript, ReadsEveryActionWithItsTime) {
  const Parsed parsed = Parse(
      "\xEF\xBB\xBF# the start dialog, then the game\r\n"
      "dialog 5 tap Tab\r\n"
      "dialog 2 tap Enter\n"
      "\n"
      "at 1.5 down NumPad Enter\n"
      "after 0.25 up NumPad Enter\n"
      "after 0 move 320 240\n"
      "at 2 click right\n"
      "after 0.000001 press middle\n"
      "after 1\trelease middle\n"
      "after 1 type Bob \xD0\x96\n"
      "after 1 focus lost\n"
      "after 1 focus gained\n"
      "after 1 resize 800 600   \n");
  ASSERT_TRUE(parsed.ok) << Joined(parsed.errors);
  struct Expected {
    int number;
    bool dialog;
    int64_t at;
    Action action;
    std::string text;
  };
  // Dialog times add up frames: 5, then 5 + 2 = 7. Game times are in microseconds: at 1.5 gives
  // 1500000, after 0.25 gives 1750000, and after 0.000001 from 2000000 gives 2000001. The text is
  // the line without its time and its trailing spaces.
  const Expected expected[] = {
      {2, true, 5, Action::kKeyTap, "tap Tab"},
      {3, true, 7, Action::kKeyTap, "tap Enter"},
      {5, false, 1500000, Action::kKeyDown, "down NumPad Enter"},
      {6, false, 1750000, Action::kKeyUp, "up NumPad Enter"},
      {7, false, 1750000, Action::kMove, "move 320 240"},
      {8, false, 2000000, Action::kClick, "click right"},
      {9, false, 2000001, Action::kButtonDown, "press middle"},
      {10, false, 3000001, Action::kButtonUp, "release middle"},
      {11, false, 4000001, Action::kType, "type Bob \xD0\x96"},
      {12, false, 5000001, Action::kFocusLost, "focus lost"},
      {13, false, 6000001, Action::kFocusGained, "focus gained"},
      {14, false, 7000001, Action::kResize, "resize 800 600"},
  };
  ASSERT_EQ(parsed.lines.size(), std::size(expected));
  for (size_t i = 0; i < parsed.lines.size(); ++i) {
    const InputScriptLine& line = parsed.lines[i];
    EXPECT_EQ(line.number, expected[i].number) << i;
    EXPECT_EQ(line.dialog, expected[i].dialog) << i;
    EXPECT_EQ(line.at, expected[i].at) << i;
    EXPECT_EQ(line.action, expected[i].action) << i;
    EXPECT_EQ(line.text, expected[i].text) << i;
  }
  EXPECT_EQ(parsed.lines[0].key, DIK_TAB);
  EXPECT_EQ(parsed.lines[2].key, DIK_NUMPADENTER);
  EXPECT_EQ(parsed.lines[4].x, 320);
  EXPECT_EQ(parsed.lines[4].y, 240);
  // Right maps to button 1 and middle to button 2. Resize reuses the x and y fields.
  EXPECT_EQ(parsed.lines[5].button, 1);
  EXPECT_EQ(parsed.lines[6].button, 2);
  EXPECT_EQ(parsed.lines[8].typed, "Bob \xD0\x96");
  EXPECT_EQ(parsed.lines[11].x, 800);
  EXPECT_EQ(parsed.lines[11].y, 600);
}

// Times are kept in whole microseconds, so that steps added up land on the
// frame the clock reaches, as a fixed frame of 0.1 s does.
TEST(InputScript, StepsAddUpExactly) {
  std::string text = "at 0 tap Up\n";
  // Thirty steps of 0.1 from 0 must reach exactly 3000000, the same as "at 3". Adding binary
  // floats instead could land a microsecond off and on the wrong frame.
  for (int i = 0; i < 30; ++i) {
    text += "after 0.1 tap Up\n";
  }
  text += "at 3 tap Up\n";
  const Parsed parsed = Parse(text);
  ASSERT_TRUE(parsed.ok) << Joined(parsed.errors);
  EXPECT_EQ(parsed.lines[30].at, 3000000);
  // An "at" equal to the line before is accepted; only an earlier time is refused.
  EXPECT_EQ(parsed.lines[31].at, 3000000);
}

// The focus going lets go of the keys held, as the window system does; a
// key held then may be pressed again once the focus is back.
TEST(InputScript, TheFocusGoingLetsGoOfTheKeys) {
  // Accepted only because losing the focus counts Up as released, so the second "down Up" is not a
  // key already down.
  const Parsed parsed =
      Parse("at 1 down Up\nafter 1 focus lost\nafter 1 focus gained\nafter 1 down Up\n");
  EXPECT_TRUE(parsed.ok) << Joined(parsed.errors);
}

TEST(InputScript, RefusesAMalformedLineNamingItsNumber) {
  // Each case pairs a script with a substring its errors must contain. The cases show a limit of
  // six decimals, that exponents, trailing points and negatives are refused, and that a line is
  // refused once it or an "after" sum goes past 100000 s.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"soon 1 tap Enter", "line 1: \"soon\" is no time"},
      {"at 1.2345678 tap Enter", "line 1: \"1.2345678\" is no number of seconds"},
      {"at -1 tap Enter", "line 1: \"-1\" is no number of seconds"},
      {"at 1e3 tap Enter", "line 1: \"1e3\" is no number of seconds"},
      {"at 1. tap Enter", "line 1: \"1.\" is no number of seconds"},
      {"at 100001 tap Enter", "line 1: \"100001\" is no number of seconds"},
      {"at 99999 tap Enter\nafter 2 tap Enter", "line 2: later than 100000 s"},
      {"at 2 tap Enter\n# a note\nat 1.5 tap Enter", "line 3: at 1.5 s is before"},
      {"dialog x tap Tab", "line 1: \"x\" is no number of frames"},
      {"at 1", "line 1: no action"},
      {"at 1 hit Enter", "line 1: \"hit\" is no action"},
      {"at 1 tap Entr", "line 1: no key is named \"Entr\""},
      {"at 1 tap", "line 1: no key is named \"\""},
      {"at 1 tap undefined key", "line 1: no key is named \"undefined key\""},
      {"at 1 tap Ax", "line 1: the key \"Ax\" is on no keyboard"},
      {"at 1 down Up\nat 2 down Up", "line 2: \"down Up\": the key is down already (line 1)"},
      {"at 1 down Up\nat 2 tap Up", "line 2: \"tap Up\": the key is down already (line 1)"},
      {"at 1 up Up", "line 1: \"up Up\": the key is not down"},
      {"at 1 press left\nat 2 click left", "line 2: \"click left\": the button is down already"},
      {"at 1 release right", "line 1: \"release right\": the button is not down"},
      {"at 1 click wheel", "line 1: \"wheel\" is no button"},
      {"at 1 move 10", "line 1: two whole numbers of pixels from 0"},
      {"at 1 move 10 20 30", "line 1: two whole numbers of pixels from 0"},
      {"at 1 move 16384 0", "line 1: two whole numbers of pixels from 0 to 16383"},
      {"at 1 resize 0 480", "line 1: two whole numbers of pixels from 1"},
      {"dialog 1 resize 640 480", "line 1: resize is for the game's window"},
      {"at 1 type", "line 1: type needs the text"},
      {"at 1 type \xFF", "line 1: the text is no UTF-8"},
      {"at 1 focus away", "line 1: focus is \"focus lost\" or \"focus gained\""},
      {"at 1 focus lost\nat 2 tap Enter", "line 2: the window has no focus (line 1 took it"},
      {"at 1 focus lost\nat 2 move 1 1", "line 2: the window has no focus"},
      {"at 1 focus gained", "line 1: the window has the focus already"},
      {"at 1 press left\nat 2 focus lost", "line 2: the left button is held (line 1)"},
      {"dialog 1 down LShift\ndialog 1 tap Tab\nat 1 up LShift",
       "line 1: the key is still down when the dialog lines end"},
      {"dialog 1 press left", "line 1: the button is still down when the dialog lines end"},
      {"at 1 tap Enter\x01", "line 1: a control byte"},
      {"\xFF\xFE"
       "a",
       "the file is UTF-16 text"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.text);
    EXPECT_FALSE(parsed.ok) << c.text;
    // A refused script yields no lines, not even the good ones before the fault.
    EXPECT_TRUE(parsed.lines.empty()) << c.text;
    EXPECT_NE(Joined(parsed.errors).find(c.error), std::string::npos) << c.text << "\n"
                                                                      << Joined(parsed.errors);
  }
  // A line of 310 bytes is over the 256-byte limit.
  const Parsed tooLong = Parse("at 1 type " + std::string(300, 'a'));
  EXPECT_NE(Joined(tooLong.errors).find("line 1: longer than 256 bytes"), std::string::npos);
}

// One malformed line refuses the script, whose good lines play nothing; a
// long list of faults is named up to its bound and then counted.
TEST(InputScript, NamesTheFirstFaultsAndCountsTheRest) {
  std::string text = "at 1 tap Enter\n";
  for (int i = 0; i < 25; ++i) {
    text += "at 2 tap Nothing\n";
  }
  const Parsed parsed = Parse(text);
  EXPECT_FALSE(parsed.ok);
  EXPECT_TRUE(parsed.lines.empty());
  ASSERT_EQ(parsed.errors.size(), kMaxInputScriptErrors + 1);
  EXPECT_EQ(parsed.errors.front(), "line 2: no key is named \"Nothing\"");
  EXPECT_EQ(parsed.errors.back(), "and 5 more malformed lines");
}

TEST(InputScript, LoadsAFileWithinItsBound) {
  TempDir dir;
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  // A missing file gives exactly one error.
  EXPECT_FALSE(LoadInputScript("missing.txt", &ScriptKeyCode, &lines, &errors));
  EXPECT_EQ(Joined(errors), "the file cannot be read\n");

  TempDir::WriteFile("input.txt", "at 1 tap Enter\n");
  errors.clear();
  EXPECT_TRUE(LoadInputScript("input.txt", &ScriptKeyCode, &lines, &errors));
  EXPECT_EQ(lines.size(), 1u);

  // Blank lines would parse, so this one is refused by its size alone.
  TempDir::WriteFile("input.txt", std::string(kMaxInputScriptBytes + 1, '\n'));
  errors.clear();
  EXPECT_FALSE(LoadInputScript("input.txt", &ScriptKeyCode, &lines, &errors));
  EXPECT_EQ(Joined(errors), "the file is larger than 1048576 bytes\n");
}

namespace {

// Rewrites the whole file with the old contents plus the text.
void Append(const std::string& path, const std::string& text) {
  TempDir::WriteFile(path, TempDir::ReadFile(path) + text);
}

}  // namespace

// A script that grows: lines appended later are game lines whose "after"
// counts from the game time they were read at (or the line before, when
// that is later); an unfinished line waits for its end; a malformed line
// or a dialog line is left out with an error naming it, and the lines
// after it still come.
TEST(InputScript, AFollowedFileIsReadAsItGrows) {
  TempDir dir;
  TempDir::WriteFile("input.txt", "dialog 2 tap Enter\nat 1 down Up\n");
  InputScriptFollower follower("input.txt", &ScriptKeyCode);
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(follower.Start(&lines, &errors)) << Joined(errors);
  // The dialog line is accepted because it is in the file when Start reads it.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].dialog);

  lines.clear();
  // With nothing new in the file, ReadMore adds nothing.
  follower.ReadMore(500000, &lines, &errors);
  EXPECT_TRUE(lines.empty());
  Append("input.txt", "after 0 up Up\nafter 0.5 tap Esc\nafter 0 ta");
  follower.ReadMore(3000000, &lines, &errors);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at, 3000000);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[1].at, 3500000);
  EXPECT_TRUE(errors.empty()) << Joined(errors);

  // Read before the last line's time: "after" counts from that line.
  Append("input.txt", "p Enter\ndialog 1 tap Tab\nafter 0 up Up\nat 9 tap Tab\n");
  lines.clear();
  follower.ReadMore(3100000, &lines, &errors);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "tap Enter");
  EXPECT_EQ(lines[0].at, 3500000);
  EXPECT_EQ(lines[1].at, 9000000);
  EXPECT_EQ(Joined(errors),
            "line 6: a dialog line must be in the file when the game starts\n"
            "line 7: \"up Up\": the key is not down\n");
}

// The file's first lines are checked as a file read whole is.
TEST(InputScript, AFollowedFileIsRefusedByItsFirstLines) {
  TempDir dir;
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  InputScriptFollower missing("missing.txt", &ScriptKeyCode);
  EXPECT_FALSE(missing.Start(&lines, &errors));
  EXPECT_EQ(Joined(errors), "the file cannot be read\n");

  TempDir::WriteFile("input.txt", "dialog 1 down Tab\nat 1 tap Return\n");
  errors.clear();
  InputScriptFollower follower("input.txt", &ScriptKeyCode);
  EXPECT_FALSE(follower.Start(&lines, &errors));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(Joined(errors),
            "line 2: no key is named \"Return\"\n"
            "line 1: the key is still down when the dialog lines end\n");
}
