// The game's script functions for cameras, the view, the light and the blur,
// in their order of the first game table. So far:
// "SetDefaultCamera"() gives layer 19 (the menu screens) a camera at the
//   origin looking along +x with z up, 70 degrees, clipping at 1 and 1000; a
//   later call replaces it (the previous camera is deleted);
// "SetMotionBlur"(amount): an amount other than 0 switches the renderer's
//   motion blur on with that amount, 0 switches it off with amount 0;
// "SetRadialBlur"(amount): the renderer's radial-blur amount;
// "SetLightCoeff"(k): the renderer's light intensity, the factor of the light
//   and ambient colours of the shared effects.
#pragma once

struct luaL_Reg;

// The layer "SetDefaultCamera" sets the camera of.
constexpr int kDefaultCameraLayer = 19;

// Null-terminated table.
const luaL_Reg* CameraScriptFunctions();
