// A hidden window with an OpenGL device for tests that read pixels back, and
// the helpers every such test reads its pictures with. Tests run with SDL's
// offscreen video driver (no display needed).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AppWindow.h"
#include "platform/gfx/GfxDevice.h"

// The channels of a 0x..RRGGBB pixel, and their sum.
inline int Red(uint32_t rgb) {
  return int((rgb >> 16) & 0xFF);
}
inline int Green(uint32_t rgb) {
  return int((rgb >> 8) & 0xFF);
}
inline int Blue(uint32_t rgb) {
  return int(rgb & 0xFF);
}
inline int Brightness(uint32_t rgb) {
  return Red(rgb) + Green(rgb) + Blue(rgb);
}

// The device's back buffer as 0xAARRGGBB words, top row first. A failed or
// short read is a test failure and comes back as a black picture of the full
// size, so that indexing it stays in bounds.
inline std::vector<uint32_t> ReadBackBuffer(IGfxDevice& device, uint32_t width, uint32_t height) {
  std::vector<uint32_t> pixels;
  uint32_t readWidth = 0;
  uint32_t readHeight = 0;
  EXPECT_EQ(device.ReadPixels(&pixels, &readWidth, &readHeight), kGfxOk);
  EXPECT_EQ(readWidth, width);
  EXPECT_EQ(readHeight, height);
  pixels.resize(size_t(width) * height);
  return pixels;
}

class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override { Open(int(kWidth), int(kHeight)); }

  // A kWidth x kHeight device in a window of the given size, in place of any
  // made before.
  void Open(int windowWidth, int windowHeight) {
    m_device.reset();
    m_window = std::make_unique<AppWindow>();
    ASSERT_TRUE(m_window->Create("test", windowWidth, windowHeight, true));
    if (!m_system) {
      m_system = CreateGLSystem();
    }
    PPresentParameters parameters;
    parameters.backBufferWidth = kWidth;
    parameters.backBufferHeight = kHeight;
    parameters.backBufferFormat = FMT_A8R8G8B8;
    parameters.backBufferCount = 1;
    parameters.windowed = true;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = FMT_D16;
    parameters.presentImmediately = true;
    parameters.deviceWindow = m_window.get();
    ASSERT_EQ(m_system->CreateDevice(parameters, &m_device), kGfxOk) << GfxLastError();
  }

  void TearDown() override {
    m_device.reset();
    m_system.reset();
    m_window.reset();
  }

  // The back buffer as ARGB words, top row first.
  std::vector<uint32_t> Pixels() { return ReadBackBuffer(*m_device, kWidth, kHeight); }
  uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[size_t(y) * kWidth + x] & 0xFFFFFFu;
  }

  std::unique_ptr<AppWindow> m_window;
  std::unique_ptr<IGfxSystem> m_system;
  std::unique_ptr<IGfxDevice> m_device;
};
