// A null graphics device installed as the renderer's device for one test.
#pragma once

#include <memory>

#include "Render/PDevice.h"
#include "platform/gfx/NullDevice.h"

class NullDeviceScope {
 public:
  NullDeviceScope() {
    PPresentParameters parameters;
    parameters.windowed = true;
    parameters.backBufferWidth = 640;
    parameters.backBufferHeight = 480;
    device = std::make_unique<CNullDevice>(parameters);
    g_Device = device.get();
  }
  ~NullDeviceScope() { g_Device = nullptr; }
  NullDeviceScope(const NullDeviceScope&) = delete;
  NullDeviceScope& operator=(const NullDeviceScope&) = delete;

  std::unique_ptr<CNullDevice> device;
};
