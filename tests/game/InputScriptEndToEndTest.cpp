// The real program on the demo's data, headless, played by a script of a
// player's input (MUD_INPUT_SCRIPT): keys, clicks and moves go through SDL's
// event queue, the input task, the interface's routing and the screens'
// scripts as a player's do. A probe before the main script notes what it
// sees; every time is a time of the fixed frame clock.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoGame.h"

namespace {

constexpr char kFixedFrames[] = "MUD_FIXED_FRAME_SECONDS=0.02 ";

// Notes into "ScriptData/notes.txt", each frame: the race's start and the
// time scale when they change; every 25 frames the player car's x and the
// race's time. The game ends at frame kLastFrame.
constexpr char kProbe[] =
    "local notes = io.open('ScriptData/notes.txt', 'a')\n"
    "local function Note(text)\n"
    "  notes:write(text .. '\\n')\n"
    "  notes:flush()\n"
    "end\n"
    "local FrameDone = Update\n"
    "local frames, started, temp = 0, nil, nil\n"
    "function Update()\n"
    "  frames = frames + 1\n"
    "  if frames == kLastFrame then KillAllTasks() end\n"
    "  if IsRaceStarted() ~= started or GetTemp() ~= temp then\n"
    "    started, temp = IsRaceStarted(), GetTemp()\n"
    "    Note(string.format('frame %d: started %s, temp %g', frames, tostring(started), temp))\n"
    "  end\n"
    "  if frames % 25 == 0 then\n"
    "    Note(string.format('frame %d: x %.2f, race time %.2f', frames,\n"
    "                       GetPlayerPosition() or 0, GetTime2()))\n"
    "  end\n"
    "  return FrameDone()\n"
    "end\n";

void UseMenuWidth(const std::string& more = "") {
  TempDir::WriteFile("config.cfg",
                     "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\n" + more);
}

void ProbeMain(int lastFrame) {
  const std::string path = "Data/Scripts/main.lua";
  TempDir::WriteFile(path, "local kLastFrame = " + std::to_string(lastFrame) + "\n" + kProbe +
                               TempDir::ReadFile(path));
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A value the probe noted every 25 frames ("x ", "race time "), or a very
// large number when it has none.
float Noted(const std::string& notes, int frame, const std::string& what) {
  const size_t line = notes.find("frame " + std::to_string(frame) + ": x ");
  const size_t at = notes.find(what, line);
  float value = 1e30f;
  if (line != std::string::npos && at < notes.find('\n', line)) {
    std::sscanf(notes.c_str() + at + what.size(), "%f", &value);
  }
  return value;
}

float NotedX(const std::string& notes, int frame) {
  return Noted(notes, frame, "x ");
}

// The frame at which the probe first noted the text after the first note
// `after`, or -1.
int FrameOf(const std::string& notes, const std::string& text, const std::string& after = "") {
  const size_t from = notes.find(after);
  const size_t at = from == std::string::npos ? from : notes.find(text, from + after.size());
  if (at == std::string::npos) {
    return -1;
  }
  const size_t line = notes.rfind("frame ", at);
  int frame = -1;
  std::sscanf(notes.c_str() + line, "frame %d", &frame);
  return frame;
}

}  // namespace

// Return on the main menu starts the race ("Start race" has the focus);
// Up held for three seconds drives the car down the road, standing before
// and after; Escape pauses the race, and a click on the pause screen's
// "Restart" starts it again.
TEST(InputScriptEndToEnd, APlayersKeysAndClicksDriveTheDemo) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  ProbeMain(550);
  TempDir::WriteFile("input.txt",
                     "# the main menu, then the race\n"
                     "at 1 tap Enter\n"
                     "after 4 down Up\n"
                     "after 3 up Up\n"
                     "after 0.5 tap Esc\n"
                     "after 1 move 300 255\n"
                     "after 0.5 click left\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(std::string(kFixedFrames) + "MUD_INPUT_SCRIPT=input.txt"),
                           "ScriptData/notes.txt"));
  const std::string log = TempDir::ReadFile("log.txt");
  const std::string notes = TempDir::ReadFile("ScriptData/notes.txt");
  EXPECT_TRUE(Has(log, "Input script line 2 \"tap Enter\" at 1.000 s\n")) << log;
  EXPECT_TRUE(Has(log, "Input script: 6 of 6 lines played, 0 lost\n")) << log;

  // Frame n runs at (n - 1) x 0.02 s, and the probe sees what the screens'
  // scripts did in a frame at the next. The race starts three seconds after
  // the press at frame 51, with the countdown.
  const int started = FrameOf(notes, "started true");
  EXPECT_GE(started, 51 + 150) << notes;
  EXPECT_LE(started, 51 + 160) << notes;
  EXPECT_NEAR(NotedX(notes, 225), NotedX(notes, 250), 0.01) << notes;
  EXPECT_GT(NotedX(notes, 400) - NotedX(notes, 250), 20) << notes;
  // Escape at frame 426 pauses the race: the game's time stands still.
  EXPECT_EQ(FrameOf(notes, "temp 0\n"), 427) << notes;
  EXPECT_NEAR(NotedX(notes, 450), NotedX(notes, 500), 0.01) << notes;
  // The click at frame 501 on "Restart" lets the time run and starts the
  // race again from its start.
  EXPECT_EQ(FrameOf(notes, "started false, temp 1", "temp 0"), 502) << notes;
  EXPECT_NEAR(NotedX(notes, 525), NotedX(notes, 250), 1) << notes;
}

// The pause screen holds the race still, also while a slow-motion pick-up
// runs, which once set its own time scale over the pause's every frame: the
// race went on under the pause screen. Here the first checkpoint's pick-up
// is the slow motion, which the car takes at about 9.8 s.
TEST(DemoPause, HoldsTheRaceStillInSlowMotion) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  ProbeMain(900);
  const std::string mission = "Data/Levels/level1.txt";
  std::string text = TempDir::ReadFile(mission);
  const std::string pickUps = "bonus_money,50;bonus_armor,50";
  ASSERT_NE(text.find(pickUps), std::string::npos);
  text.replace(text.find(pickUps), pickUps.size(), "bonus_time,100");
  TempDir::WriteFile(mission, text);
  TempDir::WriteFile("input.txt",
                     "at 1 tap Enter\n"
                     "after 4 down Up\n"
                     "after 8 up Up\n"
                     "after 0.5 tap Esc\n"
                     "after 3 tap Esc\n");
  ASSERT_TRUE(EndedCleanly(RunDemo(std::string(kFixedFrames) + "MUD_INPUT_SCRIPT=input.txt"),
                           "ScriptData/notes.txt"));
  const std::string log = TempDir::ReadFile("log.txt");
  const std::string notes = TempDir::ReadFile("ScriptData/notes.txt");
  EXPECT_TRUE(Has(log, "Input script: 5 of 5 lines played, 0 lost\n")) << log;
  ASSERT_LT(FrameOf(notes, "temp 0.5\n"), 676) << "the slow motion before the pause\n" << notes;
  // Escape at frame 676 pauses the race; three seconds later it is where it
  // was, its clock too.
  EXPECT_EQ(FrameOf(notes, "temp 0\n"), 677) << notes;
  EXPECT_EQ(FrameOf(notes, "temp", "temp 0\n"), 827) << "the pause's time scale held\n" << notes;
  for (int frame = 700; frame <= 825; frame += 25) {
    EXPECT_EQ(NotedX(notes, frame), NotedX(notes, 700)) << frame << "\n" << notes;
    EXPECT_EQ(Noted(notes, frame, "race time "), Noted(notes, 700, "race time ")) << frame;
  }
  // Escape again at frame 826: the race and its slow motion go on.
  EXPECT_EQ(FrameOf(notes, "temp 0.5\n", "temp 0\n"), 828) << notes;
  EXPECT_GT(Noted(notes, 875, "race time "), Noted(notes, 825, "race time ") + 0.4) << notes;
}

// The start dialog and its options page, by keys and by the mouse: Tab and
// Return open the options, Space unticks "Lens Flare", Tab down to "OK" and
// Return store it, and a click on "Start Game" starts the game.
TEST(InputScriptEndToEnd, TheStartDialogAndItsOptionsByKeysAndMouse) {
  TempDir dir;
  CopyDemoGame();
  TempDir::WriteFile("config.cfg",
                     "startmenu = 1\r\nscreenWidth = 640\r\nscreenHeight = 480\r\nlensflare = "
                     "1\r\nbloom = 1\r\n");
  std::string script =
      "dialog 5 tap Tab\n"
      "dialog 3 tap Enter\n"
      "# the options: the video mode first, then the check boxes\n"
      "dialog 6 tap Tab\n"
      "dialog 3 tap Tab\n"
      "dialog 3 tap Space\n";
  // Six check boxes, two track bars and two lists more to "OK".
  for (int i = 0; i < 11; ++i) {
    script += "dialog 3 tap Tab\n";
  }
  script +=
      "dialog 3 tap Enter\n"
      "dialog 6 move 110 17\n"
      "dialog 1 click left\n";
  TempDir::WriteFile("input.txt", script);
  ASSERT_TRUE(EndedCleanly(
      RunDemo(std::string(kFixedFrames) + "MUD_END_AFTER_SECONDS=0.5 MUD_INPUT_SCRIPT=input.txt"),
      "input.txt"));
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_TRUE(Has(log, "Input script line 20 \"click left\" in dialog frame 63\n")) << log;
  EXPECT_TRUE(Has(log, "Input script: 19 of 19 lines played, 0 lost\n")) << log;
  // The renderer started: the game's window opened after the dialog.
  EXPECT_TRUE(Has(log, "Инициализация рендеринга")) << log;
  const std::string config = TempDir::ReadFile("config.cfg");
  EXPECT_TRUE(Has(config, "lensflare = 0")) << config;
  EXPECT_TRUE(Has(config, "bloom = 1")) << config;
}

// A malformed script ends the game before it shows anything, naming the
// line; nothing is written.
TEST(InputScriptEndToEnd, AMalformedScriptIsRefusedByItsLine) {
  TempDir dir;
  CopyDemoGame();
  UseMenuWidth();
  TempDir::WriteFile("input.txt", "at 1 tap Enter\nat 2 tap Return\n");
  const int status = RunDemo("MUD_INPUT_SCRIPT=input.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_TRUE(Has(log,
                  "MUD_INPUT_SCRIPT \"input.txt\" is refused, so the game ends:\n"
                  "  line 2: no key is named \"Return\"\n"))
      << log;
  EXPECT_FALSE(Has(log, "Инициализация рендеринга")) << log;
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"),
            TempDir::ReadFile((std::filesystem::path(BuiltGameDir()) / "Actions.cfg").string()));
}
