// The real game program running the demo's own data headless: the demo
// starts its level at once, so the frame it presents last shows the dusk sky
// above, the terrain below and the red player car that the chase camera
// follows, not the clear colour. The program ends itself after a game time
// when MUD_END_AFTER_SECONDS names one, and keeps its last presented frame in
// a TGA file when MUD_LAST_FRAME_FILE names one (test hooks of the shell and
// of the GL device).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/GLTestWindow.h"
#include "support/TempDir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An uncompressed 32-bit TGA as the device writes it.
bool ReadTga(const std::string& bytes, Frame* frame) {
  if (bytes.size() < 18 || bytes[2] != 2 || uint8_t(bytes[16]) != 32) {
    return false;
  }
  const auto byte = [&bytes](size_t i) { return uint32_t(uint8_t(bytes[i])); };
  const size_t start = 18 + byte(0);
  frame->width = int(byte(12) | byte(13) << 8);
  frame->height = int(byte(14) | byte(15) << 8);
  const bool topDown = (byte(17) & 0x20) != 0;
  if (bytes.size() < start + size_t(frame->width) * size_t(frame->height) * 4) {
    return false;
  }
  frame->pixels.resize(size_t(frame->width) * size_t(frame->height));
  for (int row = 0; row < frame->height; ++row) {
    const int y = topDown ? row : frame->height - 1 - row;
    for (int x = 0; x < frame->width; ++x) {
      const size_t at = start + (size_t(row) * size_t(frame->width) + size_t(x)) * 4;
      frame->pixels[size_t(y) * size_t(frame->width) + size_t(x)] =
          byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
    }
  }
  return true;
}

// How many pixels of the rows [top, bottom) pass the test.
template <class Test>
int Count(const Frame& frame, int top, int bottom, Test test) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      count += test(frame.At(x, y)) ? 1 : 0;
    }
  }
  return count;
}

constexpr char kSmallWindow[] = "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n";

// The demo's game folder, without the start dialog and with the settings
// given (by default a window too small for the menus), as the current
// directory. The key bindings are the demo's own: the game directory may keep
// an older file.
void CopyDemoGame(const std::string& config = kSmallWindow) {
  std::filesystem::copy(std::filesystem::path(BuiltGameDir()) / "Data", "Data",
                        std::filesystem::copy_options::recursive);
  TempDir::WriteFile("Actions.cfg",
                     TempDir::ReadFile(std::string(SourceDataDir()) + "/Actions.cfg"));
  TempDir::WriteFile("config.cfg", config);
}

// Puts a probe before the demo's main script: it runs first and wraps the
// frame's "Update" to act and take notes.
void ProbeTheMainScript(const std::string& probe) {
  TempDir::WriteFile("Data/Scripts/main.lua", probe + TempDir::ReadFile("Data/Scripts/main.lua"));
}

// Runs the program with the environment settings given; it ends itself
// (MUD_END_AFTER_SECONDS or its script). The time bound only keeps a hung
// program from outliving the test: reaching it fails the test (status 124).
int RunDemo(const std::string& environment) {
  const std::string command =
      environment + " timeout -k 10 300 " + BuiltProgram() + " >output.txt 2>&1";
  return std::system(command.c_str());
}

// The program ended by itself with status 0; else its output says why.
testing::AssertionResult EndedCleanly(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "status " << status << "\n"
                                     << TempDir::ReadFile("output.txt");
}

}  // namespace

TEST(DemoEndToEnd, TheDemoShowsTheLevelAndThePlayerCar) {
  TempDir dir;
  CopyDemoGame();
  // Long enough for the fade-in and for the car dropped at the start to land.
  ASSERT_TRUE(EndedCleanly(RunDemo("MUD_LAST_FRAME_FILE=last_frame.tga MUD_END_AFTER_SECONDS=3")));

  Frame frame;
  ASSERT_TRUE(ReadTga(TempDir::ReadFile("last_frame.tga"), &frame)) << TempDir::ReadFile("log.txt");
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);

  // The top quarter is the dusk sky: red over green and blue.
  const int skyRows = kHeight / 4;
  const int sky = Count(frame, 0, skyRows, [](uint32_t rgb) {
    return Red(rgb) > Green(rgb) + 12 && Red(rgb) > Blue(rgb) + 12;
  });
  EXPECT_GT(sky, kWidth * skyRows * 3 / 4) << std::hex << frame.At(2, 2);
  // The bottom third is the ground: the grass (green over red and blue) in a
  // good part of it, beside the road.
  const int groundTop = kHeight * 2 / 3;
  const int grass = Count(frame, groundTop, kHeight, [](uint32_t rgb) {
    return Green(rgb) > Red(rgb) + 4 && Green(rgb) > Blue(rgb) + 4;
  });
  EXPECT_GT(grass, kWidth * (kHeight - groundTop) / 10) << std::hex << frame.At(300, 230);
  // The chase camera keeps the car, standing at the start, between the
  // horizon and the bottom edge: some hundreds of pixels of its red paint.
  const int paint = Count(frame, kHeight / 4, kHeight, [](uint32_t rgb) {
    return Red(rgb) > Green(rgb) + 30 && Red(rgb) > Blue(rgb) + 30;
  });
  EXPECT_GT(paint, 100);
}

namespace {

struct Probe {
  float car[3] = {0, 0, 0};
  float eye[3] = {0, 0, 0};
  float focus[3] = {0, 0, 0};
};

bool ReadProbe(const std::string& text, const std::string& tag, Probe* probe) {
  const size_t at = text.find(tag + " ");
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at + tag.size(), "%f %f %f %f %f %f %f %f %f", &probe->car[0],
                     &probe->car[1], &probe->car[2], &probe->eye[0], &probe->eye[1], &probe->eye[2],
                     &probe->focus[0], &probe->focus[1], &probe->focus[2]) == 9;
}

float Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The player holds "accelerate": the test puts a probe before the demo's own
// main script that, at each frame's "Update", waits for the car dropped at
// the start to land, sends the command the input task sends for the key,
// notes where the car and the chase camera were then and once the car has
// run 40 m (or after 30 s of game time: a slow build steps the physics
// behind the clock), then ends the program.
TEST(DemoEndToEnd, HoldingAccelerateDrivesTheCarAlongTheRoadWithTheCamera) {
  TempDir dir;
  CopyDemoGame();
  const std::string probe =
      "local out = io.open('ScriptData/drive_probe.txt', 'w')\n"
      "local function Note(tag)\n"
      "  local x, y, z = GetPlayerPosition()\n"
      "  local ex, ey, ez, fx, fy, fz = GetCameraPositions()\n"
      "  out:write(string.format('%s %f %f %f %f %f %f %f %f %f\\n', tag, x, y, z,\n"
      "                          ex, ey, ez, fx, fy, fz))\n"
      "  out:flush()\n"
      "end\n"
      "local FrameDone = Update\n"
      "local clock, stage, startX = 0, 0, 0\n"
      "function Update()\n"
      "  clock = clock + GetDeltaTime()\n"
      "  local x, y, z = GetPlayerPosition()\n"
      "  if stage == 0 and clock > 1 and z < 1.5 then\n"
      "    Note('before')\n"
      "    SendCommandByCategory('action_listener', 'key_action', 'accelerate,1')\n"
      "    stage, clock, startX = 1, 0, x\n"
      "  elseif stage == 1 and (x - startX > 40 or clock > 30) then\n"
      "    Note('after')\n"
      "    out:close()\n"
      "    stage = 2\n"
      "    KillAllTasks()\n"
      "  end\n"
      "  return FrameDone()\n"
      "end\n";
  ProbeTheMainScript(probe);

  // The probe ends the program; the game time bound ends it should the probe
  // never get there.
  ASSERT_TRUE(EndedCleanly(RunDemo("MUD_END_AFTER_SECONDS=60")));

  const std::string notes = TempDir::ReadFile("ScriptData/drive_probe.txt");
  Probe before, after;
  ASSERT_TRUE(ReadProbe(notes, "before", &before)) << notes << TempDir::ReadFile("log.txt");
  ASSERT_TRUE(ReadProbe(notes, "after", &after)) << notes << TempDir::ReadFile("log.txt");
  // Forward is +x along the road; the car keeps to the road's middle.
  EXPECT_GT(after.car[0] - before.car[0], 20) << notes;
  EXPECT_LT(std::fabs(after.car[1]), 7) << notes;
  // The camera's focus stays on the car; its eye, still closing in from afar
  // at the start, has come along with the car to within the chase distance.
  for (const Probe* probe : {&before, &after}) {
    EXPECT_LT(Distance(probe->focus, probe->car), 4) << notes;
  }
  EXPECT_LT(Distance(after.eye, after.car), 25) << notes;
  EXPECT_GT(after.eye[0] - before.eye[0], 20) << notes;
}

// At a screen width the menus have layouts for, the demo opens on its main
// menu: the keys do not drive the car until the menu's "start" button was
// clicked (the probe sends the menu script the command the click sends) and
// the car's countdown has let it go; Escape then pauses the race (time scale
// 0) and the pause screen's "continue" resumes it, its "restart" starts the
// race again at the start line. The probe counts frames, since game time
// stands still while the race is paused.
TEST(DemoEndToEnd, TheMainMenuStartsTheRaceAndEscapePausesIt) {
  TempDir dir;
  CopyDemoGame("startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\n");
  const std::string probe =
      "local out = io.open('ScriptData/menu_probe.txt', 'w')\n"
      "local function Note(tag)\n"
      "  local x = GetPlayerPosition()\n"
      "  out:write(string.format('%s %f %f\\n', tag, x, GetTemp()))\n"
      "  out:flush()\n"
      "end\n"
      "local FrameDone = Update\n"
      "local clock, frames, stage = 0, 0, 0\n"
      "local function Next()\n"
      "  stage, clock, frames = stage + 1, 0, 0\n"
      "end\n"
      "function Update()\n"
      "  clock = clock + GetDeltaTime()\n"
      "  frames = frames + 1\n"
      "  local x, y, z = GetPlayerPosition()\n"
      "  if stage == 0 and clock > 1 and z < 1.5 then\n"
      "    Note('menu')\n"
      "    SendCommandByCategory('action_listener', 'key_action', 'accelerate,1')\n"
      "    Next()\n"
      "  elseif stage == 1 and clock > 1 then\n"
      "    Note('ignored')\n"
      "    SendCommandByName('mainmenu', 'button', 'start')\n"
      "    Next()\n"
      "  elseif stage == 2 and frames > 5 and IsRaceStarted() then\n"
      "    out:write(string.format('countdown %f\\n', clock))\n"
      "    SendCommandByCategory('action_listener', 'key_action', 'accelerate,1')\n"
      "    Next()\n"
      "  elseif stage == 3 and clock > 2 then\n"
      "    Note('raced')\n"
      "    SendCommandByCategory('action_listener', 'standart_action', 'escape,1')\n"
      "    Next()\n"
      "  elseif stage == 4 and frames > 10 then\n"
      "    Note('paused')\n"
      "    Next()\n"
      "  elseif stage == 5 and frames > 10 then\n"
      "    Note('still')\n"
      "    SendCommandByName('pausemenu', 'button', 'continue')\n"
      "    Next()\n"
      "  elseif stage == 6 and frames > 10 then\n"
      "    Note('resumed')\n"
      "    SendCommandByCategory('action_listener', 'standart_action', 'escape,1')\n"
      "    Next()\n"
      "  elseif stage == 7 and frames > 10 then\n"
      "    SendCommandByName('pausemenu', 'button', 'restart')\n"
      "    Next()\n"
      "  elseif stage == 8 and frames > 10 then\n"
      "    Note('restarted')\n"
      "    out:close()\n"
      "    Next()\n"
      "    KillAllTasks()\n"
      "  end\n"
      "  return FrameDone()\n"
      "end\n";
  ProbeTheMainScript(probe);
  // The fixed frame clock: on a loaded machine long frames run fewer physics
  // steps than their game time, and the car would drive less than the
  // seconds of the probe say.
  ASSERT_TRUE(EndedCleanly(RunDemo("MUD_FIXED_FRAME_SECONDS=0.05")));

  const std::string notes = TempDir::ReadFile("ScriptData/menu_probe.txt");
  const auto read = [&notes](const std::string& tag, float* x, float* scale) {
    const size_t at = notes.find(tag + " ");
    return at != std::string::npos &&
           std::sscanf(notes.c_str() + at + tag.size(), "%f %f", x, scale) == 2;
  };
  float menuX = 0, ignoredX = 0, racedX = 0, pausedX = 0, stillX = 0, resumedX = 0;
  float restartedX = 0;
  float scale = 0, pausedScale = 0, resumedScale = 0, restartedScale = 0;
  ASSERT_TRUE(read("menu", &menuX, &scale) && read("ignored", &ignoredX, &scale) &&
              read("raced", &racedX, &scale) && read("paused", &pausedX, &pausedScale) &&
              read("still", &stillX, &scale) && read("resumed", &resumedX, &resumedScale) &&
              read("restarted", &restartedX, &restartedScale))
      << notes << TempDir::ReadFile("log.txt");
  // "Start race" starts the race from the line: its whole countdown runs
  // after the press, never the one that ran out behind the menu.
  float countdown = 0;
  const size_t countdownAt = notes.find("countdown ");
  ASSERT_NE(countdownAt, std::string::npos) << notes;
  EXPECT_EQ(std::sscanf(notes.c_str() + countdownAt + 10, "%f", &countdown), 1);
  EXPECT_GT(countdown, 2.5f) << notes;
  // Under the menu the car stands; after "start" it drives.
  EXPECT_LT(std::fabs(ignoredX - menuX), 1) << notes;
  EXPECT_GT(racedX - ignoredX, 5) << notes;
  // Paused, nothing moves; "continue" brings the time back.
  EXPECT_EQ(pausedScale, 0) << notes;
  EXPECT_EQ(scale, 0) << notes;
  EXPECT_EQ(stillX, pausedX) << notes;
  EXPECT_EQ(resumedScale, 1) << notes;
  // The pause screen's "restart" starts the race again from the start line.
  EXPECT_LT(std::fabs(restartedX - menuX), 1) << notes;
  EXPECT_EQ(restartedScale, 1) << notes;
  const std::string log = TempDir::ReadFile("log.txt");
  EXPECT_EQ(log.find("Interface:"), std::string::npos) << log;
  EXPECT_EQ(log.find("Fonts:"), std::string::npos) << log;
  EXPECT_EQ(log.find("Script Error"), std::string::npos) << log;
}

// The demo's race, driven by a probe before the demo's main script: once
// the countdown has let the car go it puts the car past each checkpoint arch
// of the mission in turn and then into the finish band, presses the music's
// "louder" key, and ends the program. The car's script counts down, marks
// the checkpoints in order and logs the race time at the finish; the volume
// goes to "config.cfg"; the scripts know the car by its display key.
TEST(DemoEndToEnd, TheRaceCountsDownMarksTheCheckpointsAndTimesTheFinish) {
  TempDir dir;
  CopyDemoGame(std::string(kSmallWindow) + "musicVolume = 0.5\r\n");
  const std::string probe =
      "local out = io.open('ScriptData/race_probe.txt', 'w')\n"
      "local probeCar = nil\n"
      "local RealSetCarParams = SetCarParams\n"
      "function SetCarParams(car, ...)\n"
      "  probeCar = car\n"
      "  return RealSetCarParams(car, ...)\n"
      "end\n"
      "local stops = { -277, -77, 3, 363, 560 }\n"
      "local FrameDone = Update\n"
      "local clock, stage, lockedSeen = 0, 0, false\n"
      "function Update()\n"
      "  clock = clock + GetDeltaTime()\n"
      "  if stage == 0 and probeCar and not IsRaceStarted() then\n"
      "    lockedSeen = true\n"
      "  elseif stage == 0 and lockedSeen and IsRaceStarted() then\n"
      "    stage, clock = 1, 0\n"
      "  elseif stage >= 1 and stage <= #stops and clock > 0.5 then\n"
      "    SetPosition(probeCar, stops[stage], 0, 1)\n"
      "    stage, clock = stage + 1, 0\n"
      "  elseif stage == #stops + 1 and clock > 1 then\n"
      "    out:write(string.format('finished %s %s\\n', tostring(IsDamageMsg()), "
      "GetActiveCar()))\n"
      "    SendCommandByCategory('action_listener', 'key_action', 'music_up,1')\n"
      "    stage, clock = stage + 1, 0\n"
      "  elseif stage == #stops + 2 and clock > 0.5 then\n"
      "    out:close()\n"
      "    stage = stage + 1\n"
      "    KillAllTasks()\n"
      "  elseif stage == 0 and clock > 60 then\n"
      "    out:write('the race never started\\n')\n"
      "    out:close()\n"
      "    stage = 99\n"
      "    KillAllTasks()\n"
      "  end\n"
      "  return FrameDone()\n"
      "end\n";
  ProbeTheMainScript(probe);
  ASSERT_TRUE(EndedCleanly(RunDemo("")));
  // The demo car is known to the scripts by its display key.
  EXPECT_EQ(TempDir::ReadFile("ScriptData/race_probe.txt"), "finished true gaz_z110\n");

  // The log holds the race's lines in their order.
  const std::string log = TempDir::ReadFile("log.txt");
  size_t at = 0;
  for (const char* line : {"jeep: Race: 5 checkpoints, the start in 3 s\n", "jeep: Race: 3\n",
                           "jeep: Race: 2\n", "jeep: Race: 1\n", "jeep: Race: go!\n",
                           "jeep: Race: checkpoint 1 at 0:", "jeep: Race: checkpoint 2 at 0:",
                           "jeep: Race: checkpoint 3 at 0:", "jeep: Race: checkpoint 4 at 0:",
                           "jeep: Race: finish, race time 0:", "main: Music volume: 60%\n"}) {
    SCOPED_TRACE(line);
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << log;
    at = found + 1;
  }
  EXPECT_EQ(log.find("Script Error"), std::string::npos) << log;
  // A window too small for the menus gets no screens, so no layout is missed.
  EXPECT_EQ(log.find("Interface:"), std::string::npos) << log;
  EXPECT_NE(TempDir::ReadFile("config.cfg").find("musicVolume = 0.6"), std::string::npos)
      << TempDir::ReadFile("config.cfg");
}
