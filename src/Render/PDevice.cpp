/*
 * Defines the device globals and reports a failed device result by its error name and description.
 */
#include "Render/PDevice.h"

#include "engine/PLog.h"

IGfxDevice* g_Device = nullptr;
bool g_DXT5Supported = false;

void ReportDeviceError(const char* source, int line, GfxResult result) {
  ReportPlatformError(source, line, GfxErrorName(result), GfxErrorDescription(result));
}
