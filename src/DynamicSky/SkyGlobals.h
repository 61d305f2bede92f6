// Values the sky's update writes every frame and the clouds (and the level)
// read in the same or the next frame. Main thread only.
#pragma once

#include "platform/Math3D.h"
#include "platform/gfx/GfxTypes.h"

// The first sky layer's position x 100: where the sun is. Zero until the sky
// has drawn a layer.
extern PVector3 g_SunPosition;
// The clouds' ambient and sun colours, channels 0..255.
extern PVector3 g_CloudAmbientColour;
extern PVector3 g_CloudSunColour;
// The wind the clouds drift with (sky units per second of the weather step).
extern PVector3 g_CloudWind;
// The sky's speed: scales the clouds' drift and fades once more.
extern float g_SkySpeed;
// The sun's directional light: the sky sets its direction and colours and
// submits it to the renderer's light list every frame; the level reads it.
extern PLight g_SunLight;
