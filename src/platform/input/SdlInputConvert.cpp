#include "platform/input/SdlInputConvert.h"

namespace {

// SDL's button numbers in the game's order: left, right, middle, first side button.
constexpr int kSdlButtons[kMouseButtonCount] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT,
                                                SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};

}  // namespace

void KeysFromSdlState(const uint8_t* sdlState, int sdlCount, uint8_t* keys) {
  for (int sdl = 0; sdl < sdlCount; ++sdl) {
    if (sdlState[sdl]) {
      const int code = ScanCodeFromSdlScancode(sdl);
      if (code > 0) {
        keys[code] = kKeyDownBit;
      }
    }
  }
}

void ButtonsFromSdlMask(uint32_t mask, uint8_t* buttons) {
  for (int i = 0; i < kMouseButtonCount; ++i) {
    buttons[i] = (mask & SDL_BUTTON(kSdlButtons[i])) ? kKeyDownBit : 0;
  }
}

int32_t JoystickAxisFromSdl(int16_t value) {
  return value * kJoystickAxisRange / (value < 0 ? 32768 : 32767);
}

int32_t WheelFromSdlEvent(const SDL_MouseWheelEvent& wheel) {
  const int32_t notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  return notches * kWheelDelta;
}
