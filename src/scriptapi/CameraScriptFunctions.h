// The game's script functions for cameras, the view, the light and the blur,
// in their order of the first game table:
// "SetDefaultCamera"() gives layer 19 (the menu screens) a camera at the
//   origin looking along +x with z up, 70 degrees, clipping at 1 and 1000; a
//   later call replaces it (the previous camera is deleted);
// the level's chase camera: "SetCameraPos"(x, y, z) its focus,
//   "SetCameraZAngle"(angle) and "GetCameraZAngle"() its yaw, "SetCamera"(orbit)
//   the level's camera behaviour (orbiting or following, with a random orbit
//   direction and tilt), "ChangeGameCamera"() and "SetCameraPlayer"(on) the
//   camera mode, "GetCameraPlayer"() the mode, "GetCameraPositions"() eye and
//   target, "SetFOV"(degrees), "GetFov1"() and "GetFov2"() the "fov" of the car
//   description's "camera" and "camera2" elements;
// "GetLight"() and "SetLight"(...) the level's sun light as fifteen numbers:
//   diffuse, specular and ambient red, green, blue and alpha, then direction;
// "SetMotionBlur"(amount): an amount other than 0 switches the renderer's
//   motion blur on with that amount, 0 switches it off with amount 0;
// "SetRadialBlur"(amount): the renderer's radial-blur amount;
// "SetLensFlare"(x, y, z): a new lens flare for the level (the sun the sky
//   keeps places it; the level replaces an earlier one);
// "SetLightCoeff"(k): the renderer's light intensity, the factor of the light
//   and ambient colours of the shared effects.
// Without a level the level's functions do nothing or answer nothing
// ("ChangeGameCamera" answers -1).
#pragma once

struct luaL_Reg;

// The layer "SetDefaultCamera" sets the camera of.
constexpr int kDefaultCameraLayer = 19;

// Null-terminated table.
const luaL_Reg* CameraScriptFunctions();
