#include "platform/input/InputScriptPlayer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputDevice.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace {

int PlayerKeyCode(const std::string& name) {
  static const std::map<std::string, int> kKeys = {
      {"Esc", DIK_ESCAPE}, {"Enter", DIK_RETURN},  {"Up", DIK_UP},
      {"Tab", DIK_TAB},    {"LShift", DIK_LSHIFT},
  };
  const auto found = kKeys.find(name);
  return found == kKeys.end() ? -1 : found->second;
}

std::vector<InputScriptLine> ParsedLines(const std::string& text) {
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseInputScript(text, &PlayerKeyCode, &lines, &errors)) << errors.front();
  return lines;
}

// SDL's event queue, started afresh for each test (SDL's offscreen video in
// the tests' environment).
class InputScriptPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    TakeQueued();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  // The player of the script, logging into m_log.
  std::unique_ptr<InputScriptPlayer> Play(const std::string& text) {
    return std::make_unique<InputScriptPlayer>(
        ParsedLines(text), [this](const std::string& line) { m_log += line + "\n"; });
  }

  // The events queued since the last call, in words.
  static std::vector<std::string> TakeQueued() {
    std::vector<std::string> taken;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          taken.push_back(std::string(event.type == SDL_KEYDOWN ? "down " : "up ") +
                          std::to_string(ScanCodeFromSdlScancode(event.key.keysym.scancode)) +
                          ((event.key.keysym.mod & KMOD_LSHIFT) ? " shift" : ""));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          taken.push_back(std::string(event.type == SDL_MOUSEBUTTONDOWN ? "press " : "release ") +
                          std::to_string(event.button.button) + " at " +
                          std::to_string(event.button.x) + "," + std::to_string(event.button.y));
          break;
        case SDL_MOUSEMOTION:
          taken.push_back(
              "move " + std::to_string(event.motion.x) + "," + std::to_string(event.motion.y) +
              " by " + std::to_string(event.motion.xrel) + "," + std::to_string(event.motion.yrel));
          break;
        case SDL_TEXTINPUT:
          taken.push_back(std::string("text ") + event.text.text);
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            taken.push_back("focus lost");
          } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            taken.push_back("focus gained");
          }
          break;
        default:
          break;
      }
    }
    return taken;
  }

  std::string m_log;
};

using QueuedEvents = std::vector<std::string>;

const std::string kUpKeyDown = "down " + std::to_string(DIK_UP);
const std::string kUpKeyUp = "up " + std::to_string(DIK_UP);

}  // namespace

// Each game line plays at the first pass whose frame-clock reading has
// reached its time, counted from the first pass, and steps added up land
// on the pass that reaches their sum. Frames of 0.05 s.
TEST_F(InputScriptPlayerTest, GameLinesPlayAtTheFirstFrameThatReachesTheirTime) {
  for (const int64_t frequency : {int64_t(1000000), int64_t(1000000000)}) {
    FakeClock clock(frequency);
    clock.AdvanceSeconds(1234.5);
    auto player = Play(
        "at 0.1 tap Up\nafter 0.1 tap Up\nafter 0.1 tap Up\nat 0.35 tap Up\nat 0.375 tap Up\n");
    std::vector<int> frames;
    for (int frame = 0; frame < 10; ++frame) {
      player->PlayGameLines(nullptr);
      for (const std::string& event : TakeQueued()) {
        if (event == kUpKeyDown) {
          frames.push_back(frame);
        }
      }
      clock.AdvanceSeconds(0.05);
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 4, 6, 7, 8})) << "frequency " << frequency;
  }
}

TEST_F(InputScriptPlayerTest, DialogLinesPlayInTheirFramesAndGameLinesInTheGame) {
  FakeClock clock;
  auto player = Play("dialog 0 tap Tab\ndialog 2 tap Enter\nat 0 tap Up\n");
  EXPECT_TRUE(player->HasDialogLinesLeft());
  const std::string tab = std::to_string(DIK_TAB), enter = std::to_string(DIK_RETURN);
  player->PlayDialogFrame(nullptr);
  EXPECT_EQ(TakeQueued(), (QueuedEvents{"down " + tab, "up " + tab}));
  player->PlayDialogFrame(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{});
  player->PlayDialogFrame(nullptr);
  EXPECT_EQ(TakeQueued(), (QueuedEvents{"down " + enter, "up " + enter}));
  EXPECT_FALSE(player->HasDialogLinesLeft());
  player->PlayDialogFrame(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{});
  player->PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), (QueuedEvents{kUpKeyDown, kUpKeyUp}));
  EXPECT_NE(m_log.find("Input script line 1 \"tap Tab\" in dialog frame 0\n"), std::string::npos)
      << m_log;
  EXPECT_NE(m_log.find("Input script line 3 \"tap Up\" at 0.000 s\n"), std::string::npos) << m_log;
}

// The player keeps the record of the keys, the buttons, the pointer and the
// focus that SDL keeps of real devices, and puts into the queue the events
// a window system gives for them.
TEST_F(InputScriptPlayerTest, TheDevicesFollowTheLines) {
  FakeClock clock;
  auto player = Play(
      "at 0 down LShift\n"
      "at 0 tap Tab\n"
      "at 0 move 30 40\n"
      "at 0 press left\n"
      "at 0 move 10 50\n"
      "at 0 type H\xC3\xA9\n");
  player->PlayGameLines(nullptr);
  const std::string shift = std::to_string(DIK_LSHIFT), tab = std::to_string(DIK_TAB);
  EXPECT_EQ(TakeQueued(),
            (QueuedEvents{"down " + shift + " shift", "down " + tab + " shift",
                          "up " + tab + " shift", "move 30,40 by 30,40", "press 1 at 30,40",
                          "move 10,50 by -20,10", "text H", "text \xC3\xA9"}));
  EXPECT_EQ(player->Keys()[DIK_LSHIFT], kKeyDownBit);
  EXPECT_EQ(player->Keys()[DIK_TAB], 0);
  EXPECT_EQ(player->Buttons(), uint32_t(SDL_BUTTON_LMASK));
  int x = 0, y = 0;
  player->TakeMotion(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 50);
  player->TakeMotion(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  player->GetPointer(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 50);
}

// As the focus goes the window system lets go of the keys held, before it
// says the focus went.
TEST_F(InputScriptPlayerTest, TheFocusGoingLetsGoOfTheKeysFirst) {
  FakeClock clock;
  auto player = Play("at 0 down Up\nat 1 focus lost\nat 2 focus gained\n");
  player->PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{kUpKeyDown});
  EXPECT_TRUE(player->HasFocus());
  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), (QueuedEvents{kUpKeyUp, "focus lost"}));
  EXPECT_FALSE(player->HasFocus());
  EXPECT_EQ(player->Keys()[DIK_UP], 0);
  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{"focus gained"});
  EXPECT_TRUE(player->HasFocus());
}

// Input the input task did not take is logged as lost with the reason the
// device gave, and counted; so are lines never played.
TEST_F(InputScriptPlayerTest, LostAndUnplayedLinesAreLoggedAndCounted) {
  FakeClock clock;
  auto player = Play("at 0 tap Enter\nat 0 move 3 4\nat 1 tap Up\nat 2 tap Esc\nat 9 tap Esc\n");
  player->PlayGameLines(nullptr);
  player->Polled("the window had no input focus");
  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  player->Polled(nullptr);
  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  EXPECT_NE(m_log.find("Input script line 1 \"tap Enter\" was lost: the input task did not take "
                       "it: the window had no input focus\n"),
            std::string::npos)
      << m_log;
  EXPECT_NE(m_log.find("Input script line 2 \"move 3 4\" was lost"), std::string::npos) << m_log;
  EXPECT_EQ(m_log.find("line 3 \"tap Up\" was lost"), std::string::npos) << m_log;
  // Line 4 was played but never polled: it never reached the game either.
  EXPECT_EQ(player->Summary(),
            "Input script: 4 of 5 lines played, 3 lost; line 5 and those after it were never "
            "played");
}

// The input device reads the script's record in place of SDL's, which the
// queued events do not change: a window that never has the focus (SDL's
// offscreen driver) still takes the script's keys, buttons and moves, and
// what it drops for want of the focus the script hears of.
TEST_F(InputScriptPlayerTest, TheInputDeviceTakesTheScriptsDevices) {
  FakeClock clock;
  std::unique_ptr<IInputDevice> device = CreateSdlInputDevice();
  InputDeviceError error;
  ASSERT_TRUE(device->Open(error)) << error.description;
  InputSnapshot snapshot;
  device->Poll(snapshot);
  ASSERT_FALSE(snapshot.keyboardRead) << "a window of the offscreen driver has no focus";

  auto player = Play(
      "at 0 down Up\nat 0 tap Enter\nat 0 move 5 7\nat 0 click right\n"
      "at 1 focus lost\nat 2 focus gained\nat 2 tap Esc\n");
  player->PlayGameLines(nullptr);
  device->Poll(snapshot);
  using Device = InputEdge::Device;
  EXPECT_EQ(snapshot.edges, (std::vector<InputEdge>{{Device::kKey, DIK_UP, true},
                                                    {Device::kKey, DIK_RETURN, true},
                                                    {Device::kKey, DIK_RETURN, false},
                                                    {Device::kMouseButton, 1, true},
                                                    {Device::kMouseButton, 1, false}}));
  ASSERT_TRUE(snapshot.keyboardRead);
  EXPECT_EQ(snapshot.keys[DIK_UP], kKeyDownBit);
  EXPECT_EQ(snapshot.keys[DIK_RETURN], 0);
  ASSERT_TRUE(snapshot.mouseRead);
  EXPECT_EQ(snapshot.mouseX, 5);
  EXPECT_EQ(snapshot.mouseY, 7);
  EXPECT_EQ(snapshot.mouseButtons[1], 0);

  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  device->Poll(snapshot);
  EXPECT_FALSE(snapshot.keyboardRead);
  EXPECT_TRUE(snapshot.edges.empty());

  clock.AdvanceSeconds(1);
  player->PlayGameLines(nullptr);
  device->SetActive(false);
  device->Poll(snapshot);
  EXPECT_TRUE(snapshot.edges.empty());
  EXPECT_NE(m_log.find("line 7 \"tap Esc\" was lost: the input task did not take it: the game "
                       "was inactive"),
            std::string::npos)
      << m_log;
  EXPECT_EQ(player->Summary(), "Input script: 7 of 7 lines played, 1 lost");
  device->Close();
}

// A followed script: what is appended plays from the next pass on, "after 0"
// at once; a malformed line is logged, left out and counted as lost.
TEST_F(InputScriptPlayerTest, AFollowedScriptPlaysWhatIsAppended) {
  TempDir dir;
  FakeClock clock;
  TempDir::WriteFile("input.txt", "at 0.1 down Up\n");
  auto follower = std::make_unique<InputScriptFollower>("input.txt", &PlayerKeyCode);
  std::vector<InputScriptLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(follower->Start(&lines, &errors));
  InputScriptPlayer player(std::move(lines),
                           [this](const std::string& line) { m_log += line + "\n"; });
  player.Follow(std::move(follower));
  player.PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{});
  clock.AdvanceSeconds(0.1);
  player.PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{kUpKeyDown});
  clock.AdvanceSeconds(5);
  TempDir::WriteFile("input.txt",
                     "at 0.1 down Up\nafter 0 up Up\nafter 0 tap Nothing\nafter 0.1 tap Esc\n");
  player.PlayGameLines(nullptr);
  EXPECT_EQ(TakeQueued(), QueuedEvents{kUpKeyUp});
  clock.AdvanceSeconds(0.1);
  player.PlayGameLines(nullptr);
  const std::string esc = std::to_string(DIK_ESCAPE);
  EXPECT_EQ(TakeQueued(), (QueuedEvents{"down " + esc, "up " + esc}));
  EXPECT_NE(m_log.find("Input script line 2 \"up Up\" at 5.100 s\n"), std::string::npos) << m_log;
  EXPECT_NE(m_log.find("Input script line 3: no key is named \"Nothing\": the line is left out\n"),
            std::string::npos)
      << m_log;
  player.Polled(nullptr);
  EXPECT_EQ(player.Summary(), "Input script: 3 of 3 lines played, 1 lost");
}
