/*
 * Storage for the sky's shared per-frame values; g_SkySpeed starts at 0.
 */
#include "DynamicSky/SkyGlobals.h"

PVector3 g_SunPosition;
PVector3 g_CloudAmbientColour;
PVector3 g_CloudSunColour;
PVector3 g_CloudWind;
float g_SkySpeed = 0;
PLight g_SunLight{};
