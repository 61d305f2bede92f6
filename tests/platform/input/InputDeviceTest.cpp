/*
 * Checks the conversion of SDL input into the game's key codes, button and axis values and
 * press/release edges, and how the SDL input device behaves without a focused window. Scancodes
 * map to key codes through a fixed table, with -1 for keys that have none; keyboard and mouse
 * state arrays are filled from SDL's state array and button mask, and single SDL events become
 * InputEdge values. The device test opens, polls and closes a device from CreateSdlInputDevice,
 * including repeated Open and Close calls.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/InputDevice.h"
#include "platform/input/SdlInputConvert.h"

namespace {

TEST(SdlScancodes, NoScancodeGivesCodeZero) {
  // The loop includes -1 and SDL_NUM_SCANCODES, just outside each end of SDL's range, so
  // out-of-range input must also give -1 or a valid code.
  for (int sdl = -1; sdl <= SDL_NUM_SCANCODES; ++sdl) {
    const int code = ScanCodeFromSdlScancode(sdl);
    // Code 0 is never accepted: every scancode gives either a code from 1 to kKeyCodeCount-1 or
    // -1.
    EXPECT_TRUE(code == -1 || (code > 0 && code < kKeyCodeCount)) << "scancode " << sdl;
  }
}

TEST(SdlScancodes, KeysThatMoveAroundBetweenTheTwoLayouts) {
  struct Case {
    SDL_Scancode sdl;
    int code;
  };
  // Two SDL scancodes may share one code, as backslash and the non-US hash key both give 0x2B,
  // while keys such as F16 and KP_00 give -1.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_NONUSHASH, 0x2B},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F15, 0x66},
      {SDL_SCANCODE_INTERNATIONAL2, 0x70},
      {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_KP_EQUALS, 0x8D},
      {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_KP_COMMA, 0xB3},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1},
      {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_UNKNOWN, -1},
      {SDL_SCANCODE_F16, -1},
      {SDL_SCANCODE_KP_00, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanCodeFromSdlScancode(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
  }
}

TEST(SdlInputConvert, KeyboardStateMarksOnlyMappedKeys) {
  uint8_t sdlState[SDL_NUM_SCANCODES] = {};
  sdlState[SDL_SCANCODE_A] = 1;
  sdlState[SDL_SCANCODE_KP_8] = 1;
  sdlState[SDL_SCANCODE_F16] = 1;  // no code: must not show up anywhere
  uint8_t keys[kKeyCodeCount] = {};
  // Only scancodes with a code set an entry, to kKeyDownBit; every other entry stays 0.
  KeysFromSdlState(sdlState, SDL_NUM_SCANCODES, keys);
  for (int code = 0; code < kKeyCodeCount; ++code) {
    const bool down = code == DIK_A || code == DIK_NUMPAD8;
    EXPECT_EQ(keys[code], down ? kKeyDownBit : 0) << "code " << code;
  }
}

TEST(SdlInputConvert, ButtonsComeInLeftRightMiddleOrder) {
  struct Case {
    uint32_t mask;
    uint8_t expected[kMouseButtonCount];
  };
  const Case cases[] = {
      {SDL_BUTTON_LMASK, {kKeyDownBit, 0, 0, 0}},
      {SDL_BUTTON_RMASK, {0, kKeyDownBit, 0, 0}},
      {SDL_BUTTON_MMASK, {0, 0, kKeyDownBit, 0}},
      {SDL_BUTTON_X1MASK, {0, 0, 0, kKeyDownBit}},
      {SDL_BUTTON_X2MASK, {0, 0, 0, 0}},
      {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK, {kKeyDownBit, 0, kKeyDownBit, 0}},
  };
  for (const Case& c : cases) {
    // Every slot starts at 1, so the test shows the function clears each button that is not
    // pressed.
    uint8_t buttons[kMouseButtonCount] = {1, 1, 1, 1};
    // Left, right, middle and the first side button fill the four slots in that order; the second
    // side button has no slot and is dropped.
    ButtonsFromSdlMask(c.mask, buttons);
    for (int i = 0; i < kMouseButtonCount; ++i) {
      EXPECT_EQ(buttons[i], c.expected[i]) << "mask " << c.mask << " button " << i;
    }
  }
}

TEST(SdlInputConvert, AxesAndWheel) {
  EXPECT_EQ(JoystickAxisFromSdl(-32768), -kJoystickAxisRange);
  EXPECT_EQ(JoystickAxisFromSdl(32767), kJoystickAxisRange);
  EXPECT_EQ(JoystickAxisFromSdl(0), 0);
  // -16384, half of the negative extreme, gives -500.
  EXPECT_EQ(JoystickAxisFromSdl(-16384), -500);

  SDL_MouseWheelEvent wheel = {};
  wheel.y = 1;
  wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  // Each wheel step counts kWheelDelta, so y = -2 gives twice that, negative.
  EXPECT_EQ(WheelFromSdlEvent(wheel), kWheelDelta);
  wheel.y = -2;
  EXPECT_EQ(WheelFromSdlEvent(wheel), -2 * kWheelDelta);
  // Natural scrolling: SDL reports the flipped value, the game wants the hand's motion.
  wheel.y = 1;
  wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  EXPECT_EQ(WheelFromSdlEvent(wheel), -kWheelDelta);
}

TEST(SdlInputConvert, KeyAndButtonEventsBecomeEdges) {
  // These lambdas build zeroed events holding only the fields each case sets.
  const auto key = [](uint32_t type, SDL_Scancode scancode, uint8_t repeat) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat;
    return event;
  };
  const auto button = [](uint32_t type, uint8_t which) {
    SDL_Event event = {};
    event.type = type;
    event.button.button = which;
    return event;
  };
  using Device = InputEdge::Device;
  struct Case {
    const char* name;
    SDL_Event event;
    bool isEdge;
    InputEdge expected;
  };
  // Key edges carry the converted scancode, 0x1C for Return, and button edges use slots 0, 1 and 2
  // for left, right and middle; a held key's repeat, a key without a code, the second side button
  // and a wheel event give no edge.
  const Case cases[] = {
      {"Return down", key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0), true, {Device::kKey, 0x1C, true}},
      {"Return up", key(SDL_KEYUP, SDL_SCANCODE_RETURN, 0), true, {Device::kKey, 0x1C, false}},
      {"a held key's repeat", key(SDL_KEYDOWN, SDL_SCANCODE_B, 1), false, {}},
      {"a key without a code", key(SDL_KEYDOWN, SDL_SCANCODE_F16, 0), false, {}},
      {"left down",
       button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT),
       true,
       {Device::kMouseButton, 0, true}},
      {"right up",
       button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),
       true,
       {Device::kMouseButton, 1, false}},
      {"middle down",
       button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE),
       true,
       {Device::kMouseButton, 2, true}},
      {"second side button", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2), false, {}},
      {"a wheel",
       [] {
         SDL_Event event = {};
         event.type = SDL_MOUSEWHEEL;
         return event;
       }(),
       false,
       {}},
  };
  for (const Case& c : cases) {
    InputEdge edge;
    EXPECT_EQ(EdgeFromSdlEvent(c.event, &edge), c.isEdge) << c.name;
    if (c.isEdge) {
      // The edge is compared only when one is expected, since no edge value is defined otherwise.
      EXPECT_EQ(edge, c.expected) << c.name;
    }
  }
}

// Without a focused window (the headless video driver never gives one) nothing is
// read, and movement made meanwhile is not delivered later.
TEST(SdlInputDevice, UnfocusedWindowDeliversNothing) {
  std::unique_ptr<IInputDevice> device = CreateSdlInputDevice();
  InputDeviceError error;
  ASSERT_TRUE(device->Open(error)) << error.name << ": " << error.description;
  // A second Open on an open device still reports success, and no joystick is found here.
  EXPECT_TRUE(device->Open(error));
  EXPECT_TRUE(device->IsOpen());
  EXPECT_FALSE(device->HasJoystick());
  device->SetActive(true);

  SDL_Event event = {};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = 3;
  // The wheel and key events are queued before polling to show they are dropped while unfocused.
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_RETURN;
  ASSERT_EQ(SDL_PushEvent(&event), 1);

  InputSnapshot snapshot;
  // A key marked down beforehand is cleared by Poll, so nothing stale survives an unfocused read.
  snapshot.keys[DIK_A] = kKeyDownBit;
  device->Poll(snapshot);
  EXPECT_FALSE(snapshot.keyboardRead);
  EXPECT_FALSE(snapshot.mouseRead);
  EXPECT_FALSE(snapshot.joystickRead);
  EXPECT_EQ(snapshot.keys[DIK_A], 0);
  EXPECT_EQ(snapshot.mouseWheel, 0);
  EXPECT_TRUE(snapshot.edges.empty());
  // A second poll shows the queued wheel motion is not handed out later either.
  device->Poll(snapshot);
  EXPECT_EQ(snapshot.mouseWheel, 0);
  EXPECT_TRUE(snapshot.edges.empty());

  device->Close();
  // Close can be called twice, and polling a closed device still reads no keyboard.
  device->Close();
  EXPECT_FALSE(device->IsOpen());
  device->Poll(snapshot);
  EXPECT_FALSE(snapshot.keyboardRead);
}

}  // namespace
