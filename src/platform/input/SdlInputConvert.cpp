/*
 * Converts SDL's keyboard state, button mask, joystick axes, wheel events and key or button events
 * into the values of the game's input snapshot. The SDL device's poll and event watch call these
 * conversions.
 */
#include "platform/input/SdlInputConvert.h"

namespace {

// SDL's button numbers in the game's order: left, right, middle, first side button.
constexpr int kSdlButtons[kMouseButtonCount] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT,
                                                SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};

}  // namespace

// Only sets entries and never clears them, so keys must start zeroed; a code of 0 or below means
// the game has no such key.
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
  // Negative values are divided by 32768 and positive ones by 32767, so both ends of SDL's range
  // map to exactly minus and plus kJoystickAxisRange.
  return value * kJoystickAxisRange / (value < 0 ? 32768 : 32767);
}

int32_t WheelFromSdlEvent(const SDL_MouseWheelEvent& wheel) {
  // A flipped wheel reports the opposite sign, so it is negated to keep positive meaning away from
  // the user.
  const int32_t notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  return notches * kWheelDelta;
}

bool EdgeFromSdlEvent(const SDL_Event& event, InputEdge* edge) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = ScanCodeFromSdlScancode(event.key.keysym.scancode);
      // Key repeats are dropped, so a held key gives one down edge.
      if (code <= 0 || event.key.repeat) {
        return false;
      }
      *edge = {InputEdge::Device::kKey, uint8_t(code), event.type == SDL_KEYDOWN};
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      for (int i = 0; i < kMouseButtonCount; ++i) {
        if (event.button.button == kSdlButtons[i]) {
          *edge = {InputEdge::Device::kMouseButton, uint8_t(i), event.type == SDL_MOUSEBUTTONDOWN};
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}
