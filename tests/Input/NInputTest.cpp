/*
 * Drives CNInput one frame at a time against a FakeInputDevice and compares the recorded events
 * with what each frame should send. The fixture writes the bindings file, sets a 640 by 480 screen
 * with zero mouse sensitivity, starts the task and clears the record. Each Frame then applies a
 * change to the fake device, runs Update and takes only the events of that pass. Events are action
 * words (key_action, standart_action, any_key, key_assign, mouse_move) and broadcasts to two
 * recording screens tagged "new" and "old"; in every expected list a broadcast reaches "new"
 * before "old".
 */
#include <gtest/gtest.h>

#include <functional>

#include "Input/NInput.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "support/FakeInputDevice.h"
#include "support/LogCapture.h"
#include "support/RecordingScreen.h"

namespace {

using Events = std::vector<std::string>;

// One binding per line, each tying an action word to a key name: fire on LCtrl, confirm on Enter
// and nitro on LShift are the keys the tests press.
const char* const kBindings =
    "fire;Fire;LCtrl;false\r\n"
    "confirm;Confirm;Enter;false\r\n"
    "nitro;Nitro;LShift;false\r\n";

class InputTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is in place before Start runs, and Start must succeed; the Take below discards
    // whatever Start recorded, so each test begins with an empty record.
    TempDir::WriteFile("Actions.cfg", kBindings);
    g_Settings.screenWidth = 640;
    g_Settings.screenHeight = 480;
    // Sensitivity 0 leaves movement unscaled, so a move of (100, 50) puts the cursor at (100, 50).
    g_Settings.mouse = 0.0f;
    auto device = std::make_unique<FakeInputDevice>();
    // The device object itself lives on inside CNInput after the move, so tests keep changing it
    // through this pointer.
    m_device = device.get();
    m_input = std::make_unique<CNInput>(std::move(device));
    ASSERT_TRUE(m_input->Start());
    m_record.Take();
  }

  // One pass of the task after the test changed the devices.
  Events Frame(const std::function<void(FakeInputDevice&)>& change = {}) {
    if (change) {
      change(*m_device);
    }
    m_input->Update();
    return m_record.Take();
  }

  // Declared before the stage and screens, which take it by reference, so it is constructed first.
  EventRecord m_record;
  ScriptStage m_stage{m_record};
  RecordingScreen m_older{"old", m_record};
  RecordingScreen m_newer{"new", m_record};
  FakeInputDevice* m_device = nullptr;
  std::unique_ptr<CNInput> m_input;
};

TEST_F(InputTaskTest, BoundKeySendsOnePressAndOneRelease) {
  // A press is reported once; holding the key through later frames sends nothing until the
  // release, which also brings one any_key.
  EXPECT_EQ(Frame([](auto& d) { d.Press(DIK_LCONTROL); }), Events{"key_action fire,1"});
  EXPECT_EQ(Frame(), Events{});
  EXPECT_EQ(Frame(), Events{});
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_LCONTROL); }),
            (Events{"key_action fire,0", "any_key "}));
}

// However short, a press and its release are one press and one release in the
// order they came, even when both fall between two frames.
TEST_F(InputTaskTest, PressesAndReleasesBetweenTwoFramesAreKeptInOrder) {
  struct Case {
    const char* name;
    std::function<void(FakeInputDevice&)> between;
    Events expected;
  };
  // Each case's edges all fall inside one frame, and the expected events keep their order: a bound
  // Enter sends confirm before the standard enter word and the focused broadcasts, on both edges.
  const Case cases[] = {
      {"a tapped key",
       [](auto& d) {
         d.Press(DIK_LCONTROL);
         d.Release(DIK_LCONTROL);
       },
       {"key_action fire,1", "key_action fire,0", "any_key "}},
      {"a tapped Enter",
       [](auto& d) {
         d.Press(DIK_RETURN);
         d.Release(DIK_RETURN);
       },
       {"key_action confirm,1", "standart_action enter,1", "new:PressFocused", "old:PressFocused",
        "key_action confirm,0", "standart_action enter,0", "new:ReleaseFocused",
        "old:ReleaseFocused", "any_key "}},
      {"two keys crossed",
       [](auto& d) {
         d.Press(DIK_LSHIFT);
         d.Press(DIK_LCONTROL);
         // Only LShift is released, so one any_key ends the frame while LCtrl stays down until the
         // loop's cleanup.
         d.Release(DIK_LSHIFT);
       },
       {"key_action nitro,1", "key_action fire,1", "key_action nitro,0", "any_key "}},
      {"a click",
       [](auto& d) {
         d.SetButton(0, true);
         d.SetButton(0, false);
       },
       {"new:OnMousePress 0 0 0", "old:OnMousePress 0 0 0", "new:OnMouseRelease 0 0 0",
        "old:OnMouseRelease 0 0 0"}},
      {"a right click",
       [](auto& d) {
         // Buttons 1 and 2 send their key_action after the broadcast with the value inverted: 0 on
         // press, 1 on release.
         d.SetButton(1, true);
         d.SetButton(1, false);
       },
       {"new:OnMousePress 1 0 0", "old:OnMousePress 1 0 0", "key_action mouse1,0",
        "new:OnMouseRelease 1 0 0", "old:OnMouseRelease 1 0 0", "key_action mouse1,1"}},
      {"a middle click",
       [](auto& d) {
         d.SetButton(2, true);
         d.SetButton(2, false);
       },
       {"new:OnMousePress 2 0 0", "old:OnMousePress 2 0 0", "key_action mouse2,0",
        "new:OnMouseRelease 2 0 0", "old:OnMouseRelease 2 0 0", "key_action mouse2,1"}},
      // The game knows three buttons: a side button's click says nothing.
      {"a side button's click",
       [](auto& d) {
         d.SetButton(3, true);
         d.SetButton(3, false);
       },
       {}},
  };
  for (const Case& c : cases) {
    // Every case starts from a clean state because the previous iteration released LCtrl in a
    // frame of its own.
    EXPECT_EQ(Frame(c.between), c.expected) << c.name;
    // What is still held is let go, and that is all the next frame says.
    Frame([](auto& d) { d.Release(DIK_LCONTROL); });
  }
}

// A key tapped twice in a frame and held on the second press is down at its
// end; an edge the state already had is no new press.
TEST_F(InputTaskTest, EdgesAndTheStateAgree) {
  // Press, release and press in one frame yield all three edges in order; the key ends down, so
  // the next frame's press is an edge the state already had and sends nothing.
  EXPECT_EQ(Frame([](auto& d) {
              d.Press(DIK_LCONTROL);
              d.Release(DIK_LCONTROL);
              d.Press(DIK_LCONTROL);
            }),
            (Events{"key_action fire,1", "key_action fire,0", "key_action fire,1", "any_key "}));
  EXPECT_EQ(Frame([](auto& d) { d.Press(DIK_LCONTROL); }), Events{});
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_LCONTROL); }),
            (Events{"key_action fire,0", "any_key "}));
  // A release the edges never told (the window lost the keyboard) still comes.
  Frame([](auto& d) { d.Press(DIK_LSHIFT); });
  // The key is cleared in the state with no release edge; the release still comes because the
  // state shows the key up.
  EXPECT_EQ(Frame([](auto& d) { d.state.keys[DIK_LSHIFT] = 0; }),
            (Events{"key_action nitro,0", "any_key "}));
}

TEST_F(InputTaskTest, AnyKeyOnlyForReleasesAndOncePerFrame) {
  // Presses alone send no any_key; two releases in one frame send it only once.
  EXPECT_EQ(Frame([](auto& d) {
              d.Press(DIK_A);
              d.Press(DIK_B);
            }),
            Events{});
  EXPECT_EQ(Frame([](auto& d) {
              d.Release(DIK_A);
              d.Release(DIK_B);
            }),
            Events{"any_key "});
}

TEST_F(InputTaskTest, DisabledActionsSilenceOnlyBoundKeys) {
  // With actions off, the bound LCtrl sends nothing, yet Escape's standard action and the wheel's
  // prev_weapon still go out, and the release still brings any_key.
  m_input->actionsEnabled = 0;
  EXPECT_EQ(Frame([](auto& d) {
              d.Press(DIK_LCONTROL);
              d.Press(DIK_ESCAPE);
              d.TurnWheel(120);
            }),
            (Events{"key_action prev_weapon,0", "standart_action escape,1"}));
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_LCONTROL); }), Events{"any_key "});
}

TEST_F(InputTaskTest, AssignModeReportsTheFirstReleasedKey) {
  // In assign mode the press still goes out as a bound action; the release ends the mode and sends
  // key_assign with the key's name and false ahead of the action's own release.
  m_input->assignMode = 1;
  EXPECT_EQ(Frame([](auto& d) { d.Press(DIK_LCONTROL); }), Events{"key_action fire,1"});
  EXPECT_EQ(m_input->assignMode, 1);
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_LCONTROL); }),
            (Events{"key_assign LCtrl,false", "key_action fire,0", "any_key "}));
  EXPECT_EQ(m_input->assignMode, 0);
  // The mode is over: the next key is only itself.
  Frame([](auto& d) { d.Press(DIK_Q); });
  // Q has no binding, so after the mode ends its release sends only any_key.
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_Q); }), Events{"any_key "});
}

TEST_F(InputTaskTest, AssignModeNamesEveryKey) {
  struct Case {
    uint8_t code;
    const char* expected;
  };
  // "," travels as an empty field: the parameter string is split at commas.
  const Case cases[] = {
      {DIK_NUMPADENTER, "key_assign NumPad Enter,false"},
      {DIK_COMMA, "key_assign ,,false"},
      {DIK_OEM_102, "key_assign undefined key,false"},
      {DIK_LWIN, "key_assign undefined key,false"},
  };
  // Assign mode is set again for each case because every release ends it; only the first event,
  // the key_assign, is compared.
  for (const Case& c : cases) {
    m_input->assignMode = 1;
    Frame([&](auto& d) { d.Press(c.code); });
    const Events events = Frame([&](auto& d) { d.Release(c.code); });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), c.expected);
  }
}

TEST_F(InputTaskTest, SpecialKeysSendTheirWordsAndBroadcasts) {
  struct Case {
    uint8_t code;
    Events pressed;
    Events released;
  };
  // Arrows and their NumPad twins send the same events. Left and Right reach the screens as menu
  // moves on press only, Enter reaches them on both edges, and Up and Down send no standard action
  // at all.
  const Case cases[] = {
      {DIK_ESCAPE, {"standart_action escape,1"}, {"standart_action escape,0", "any_key "}},
      {DIK_BACK, {"standart_action backspace,1"}, {"standart_action backspace,0", "any_key "}},
      {DIK_NUMPADENTER,
       {"standart_action enter,1", "new:PressFocused", "old:PressFocused"},
       {"standart_action enter,0", "new:ReleaseFocused", "old:ReleaseFocused", "any_key "}},
      {DIK_LEFT,
       {"standart_action left,1", "new:OnMenuLeft", "old:OnMenuLeft"},
       {"standart_action left,0", "any_key "}},
      {DIK_NUMPAD4,
       {"standart_action left,1", "new:OnMenuLeft", "old:OnMenuLeft"},
       {"standart_action left,0", "any_key "}},
      {DIK_RIGHT,
       {"standart_action right,1", "new:OnMenuRight", "old:OnMenuRight"},
       {"standart_action right,0", "any_key "}},
      {DIK_NUMPAD6,
       {"standart_action right,1", "new:OnMenuRight", "old:OnMenuRight"},
       {"standart_action right,0", "any_key "}},
      // Up and Down reach the screens swapped.
      {DIK_UP, {"new:OnMenuDown", "old:OnMenuDown"}, {"any_key "}},
      {DIK_NUMPAD8, {"new:OnMenuDown", "old:OnMenuDown"}, {"any_key "}},
      {DIK_DOWN, {"new:OnMenuUp", "old:OnMenuUp"}, {"any_key "}},
      {DIK_NUMPAD2, {"new:OnMenuUp", "old:OnMenuUp"}, {"any_key "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Frame([&](auto& d) { d.Press(c.code); }), c.pressed) << int(c.code);
    EXPECT_EQ(Frame([&](auto& d) { d.Release(c.code); }), c.released) << int(c.code);
  }
}

TEST_F(InputTaskTest, BoundSpecialKeySendsItsActionFirst) {
  // The bound action confirm goes first, then the standard enter word, then the broadcasts.
  EXPECT_EQ(Frame([](auto& d) { d.Press(DIK_RETURN); }),
            (Events{"key_action confirm,1", "standart_action enter,1", "new:PressFocused",
                    "old:PressFocused"}));
  EXPECT_EQ(Frame([](auto& d) { d.Release(DIK_RETURN); }),
            (Events{"key_action confirm,0", "standart_action enter,0", "new:ReleaseFocused",
                    "old:ReleaseFocused", "any_key "}));
}

TEST_F(InputTaskTest, KeysHeldAtTheFirstFrameCountAsPressed) {
  // A second task whose device already holds LShift when it starts; its events land in the same
  // record the fixture reads.
  auto device = std::make_unique<FakeInputDevice>();
  device->Press(DIK_LSHIFT);
  FakeInputDevice* fake = device.get();
  CNInput second(std::move(device));
  ASSERT_TRUE(second.Start());
  // The first Update counts the held key as pressed, though no press edge was seen.
  second.Update();
  EXPECT_EQ(m_record.Take(), Events{"key_action nitro,1"});
  second.Update();
  EXPECT_EQ(m_record.Take(), Events{});
  fake->Release(DIK_LSHIFT);
  second.Update();
  EXPECT_EQ(m_record.Take(), (Events{"key_action nitro,0", "any_key "}));
}

TEST_F(InputTaskTest, WheelGivesOneWeaponCommandPerFrame) {
  // Three notches up still give one prev_weapon; a notch down gives next_weapon, and a still wheel
  // gives nothing.
  EXPECT_EQ(Frame([](auto& d) { d.TurnWheel(3 * 120); }), Events{"key_action prev_weapon,0"});
  EXPECT_EQ(Frame([](auto& d) { d.TurnWheel(-120); }), Events{"key_action next_weapon,0"});
  EXPECT_EQ(Frame(), Events{});
}

TEST_F(InputTaskTest, MouseButtonsBroadcastThenCommandInverted) {
  // The left button only broadcasts; it has no key_action.
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(0, true); }),
            (Events{"new:OnMousePress 0 0 0", "old:OnMousePress 0 0 0"}));
  EXPECT_EQ(Frame(), Events{});
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(0, false); }),
            (Events{"new:OnMouseRelease 0 0 0", "old:OnMouseRelease 0 0 0"}));
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(1, true); }),
            (Events{"new:OnMousePress 1 0 0", "old:OnMousePress 1 0 0", "key_action mouse1,0"}));
  EXPECT_EQ(
      Frame([](auto& d) { d.SetButton(1, false); }),
      (Events{"new:OnMouseRelease 1 0 0", "old:OnMouseRelease 1 0 0", "key_action mouse1,1"}));
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(2, true); }),
            (Events{"new:OnMousePress 2 0 0", "old:OnMousePress 2 0 0", "key_action mouse2,0"}));
  EXPECT_EQ(
      Frame([](auto& d) { d.SetButton(2, false); }),
      (Events{"new:OnMouseRelease 2 0 0", "old:OnMouseRelease 2 0 0", "key_action mouse2,1"}));
  // The side button is read but means nothing.
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(3, true); }), Events{});
}

TEST_F(InputTaskTest, CursorFollowsTheMouseWithinTheWindow) {
  EXPECT_EQ(
      Frame([](auto& d) { d.Move(100, 50); }),
      (Events{"mouse_move 0.156250,0.104167", "new:OnMouseMove 100 50", "old:OnMouseMove 100 50"}));
  Frame([](auto& d) { d.Move(5000, 5000); });
  int x = 0;
  int y = 0;
  m_input->GetCursorPos(&x, &y);
  // Clamped to the last pixel, width - 1 and height - 1.
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  // Pressed at the clamped corner.
  EXPECT_EQ(Frame([](auto& d) { d.SetButton(0, true); }),
            (Events{"new:OnMousePress 0 639 479", "old:OnMousePress 0 639 479"}));
  Frame([](auto& d) { d.Move(-99999, -3); });
  m_input->GetCursorPos(&x, &y);
  EXPECT_EQ(x, 0);
  // x clamps at 0, while y moves from 479 by -3 to 476.
  EXPECT_EQ(y, 476);
  // A frame without movement moves nothing; nor does a push against the edge.
  EXPECT_EQ(Frame(), Events{});
  // Pushing left at x = 0 leaves the cursor where it was, so no mouse_move goes out.
  EXPECT_EQ(Frame([](auto& d) { d.Move(-10, 0); }), Events{});
}

TEST_F(InputTaskTest, SensitivityScalesTheMovement) {
  g_Settings.mouse = 0.5f;
  Frame([](auto& d) { d.Move(10, 4); });
  int x = 0;
  int y = 0;
  m_input->GetCursorPos(&x, &y);
  // With sensitivity 0.5, the move (10, 4) from (0, 0) lands at (15, 6), one and a half times the
  // raw step.
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 6);
}

// The frame's raw movement is kept as read, before the sensitivity scales it.
TEST_F(InputTaskTest, TheFramesMouseMovementIsKept) {
  g_Settings.mouse = 0.5f;
  const auto delta = [this] {
    // x, y and wheel of the last frame, as read from the device.
    const int32_t* d = m_input->GetMouseDelta();
    return std::vector<int32_t>{d[0], d[1], d[2]};
  };
  Frame([](auto& d) {
    d.Move(10, -4);
    d.TurnWheel(-120);
  });
  EXPECT_EQ(delta(), (std::vector<int32_t>{10, -4, -120}));
  Frame();
  // A frame without movement resets all three to zero.
  EXPECT_EQ(delta(), (std::vector<int32_t>{0, 0, 0}));
  Frame([](auto& d) {
    d.state.mouseRead = false;
    d.Move(7, 7);
  });
  EXPECT_EQ(delta(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(InputTaskTest, UnreadableDevicesChangeNothing) {
  Frame([](auto& d) {
    d.Press(DIK_LCONTROL);
    d.SetButton(1, true);
  });
  // While neither device can be read, the releases, the move and the wheel are not seen, and the
  // cursor stays at x = 0.
  EXPECT_EQ(Frame([](auto& d) {
              d.state.keyboardRead = false;
              d.state.mouseRead = false;
              d.Release(DIK_LCONTROL);
              d.SetButton(1, false);
              d.Move(30, 30);
              d.TurnWheel(120);
            }),
            Events{});
  int x = 0;
  int y = 0;
  m_input->GetCursorPos(&x, &y);
  EXPECT_EQ(x, 0);
  // Readable again: the changes show now.
  EXPECT_EQ(Frame([](auto& d) {
              d.state.keyboardRead = true;
              d.state.mouseRead = true;
            }),
            (Events{"new:OnMouseRelease 1 0 0", "old:OnMouseRelease 1 0 0", "key_action mouse1,1",
                    "key_action fire,0", "any_key "}));
}

TEST_F(InputTaskTest, DevicesFollowTheApplicationsActiveState) {
  // Each Update sets the device's active flag from g_AppActive.
  g_AppActive = false;
  m_input->Update();
  EXPECT_FALSE(m_device->active);
  g_AppActive = true;
  m_input->Update();
  EXPECT_TRUE(m_device->active);
}

TEST_F(InputTaskTest, StartNeedsActionsAndDevices) {
  EXPECT_STREQ(m_input->GetClassName(), "CNInput");
  EXPECT_EQ(m_input->GetTaskType(), 3);
  // Instance returns the task the fixture created.
  EXPECT_EQ(CNInput::Instance(), m_input.get());
  // Start on the already started task returns false.
  EXPECT_FALSE(m_input->Start());

  LogCapture log;
  auto device = std::make_unique<FakeInputDevice>();
  // failOpen makes opening the device fail, so Start fails, the task stays unstarted and the log
  // holds both the task's error line and the device's message.
  device->failOpen = true;
  CNInput refused(std::move(device));
  EXPECT_FALSE(refused.Start());
  EXPECT_FALSE(refused.IsStarted());
  EXPECT_TRUE(log.Contains("DXError if Input\\NInput on line"));
  EXPECT_TRUE(log.Contains("FakeOpen"));
}

}  // namespace
