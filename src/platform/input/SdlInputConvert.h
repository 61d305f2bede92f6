// Conversions from SDL's input state to the game's snapshot, apart from the device
// so they can be tested with made-up SDL state. Platform-internal.
#pragma once

#include <SDL.h>

#include "platform/input/InputDevice.h"

// Marks in keys (kKeyCodeCount bytes) every key that SDL's state array holds down.
void KeysFromSdlState(const uint8_t* sdlState, int sdlCount, uint8_t* keys);
// SDL's button mask in the game's button order.
void ButtonsFromSdlMask(uint32_t mask, uint8_t* buttons);
// An SDL axis value (-32768..32767) scaled to -kJoystickAxisRange..kJoystickAxisRange.
int32_t JoystickAxisFromSdl(int16_t value);
// Wheel units of one wheel event: positive when turned away from the user.
int32_t WheelFromSdlEvent(const SDL_MouseWheelEvent& wheel);
// The key or mouse button edge of an event; false for other events, for a
// key the game has no code for, for a button it does not read and for the
// key repeats of a held key.
bool EdgeFromSdlEvent(const SDL_Event& event, InputEdge* edge);
