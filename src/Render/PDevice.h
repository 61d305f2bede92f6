// The renderer's graphics device for the render classes, and the report of a
// failed device call.
#pragma once

#include "platform/gfx/GfxDevice.h"

// The device CPRender::Start created; null before and after the renderer runs.
extern IGfxDevice* g_Device;
// Whether textures are converted to DXT5 as they load; set when the renderer
// creates a full-screen device that supports it.
extern bool g_DXT5Supported;

// The platform error report ("DXError if ...") for a failed device call made in
// the source unit `source` (for example "Render\\PRender") at `line`.
void ReportDeviceError(const char* source, int line, GfxResult result);
