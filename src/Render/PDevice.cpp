#include "Render/PDevice.h"

#include "engine/PLog.h"

IGfxDevice* g_Device = nullptr;

void ReportDeviceError(const char* source, int line, GfxResult result) {
  ReportPlatformError(source, line, GfxErrorName(result), GfxErrorDescription(result));
}
