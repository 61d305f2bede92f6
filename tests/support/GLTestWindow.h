// A hidden window with an OpenGL device for tests that read pixels back. Tests
// run with SDL's offscreen video driver (no display needed).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/AppWindow.h"
#include "platform/gfx/GfxDevice.h"

class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;

  void SetUp() override {
    m_window = std::make_unique<AppWindow>();
    ASSERT_TRUE(m_window->Create("test", int(kWidth), int(kHeight), true));
    m_system = CreateGLSystem();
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
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(m_device->ReadPixels(&pixels, &width, &height), kGfxOk);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return pixels;
  }
  uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[size_t(y) * kWidth + x] & 0xFFFFFFu;
  }

  std::unique_ptr<AppWindow> m_window;
  std::unique_ptr<IGfxSystem> m_system;
  std::unique_ptr<IGfxDevice> m_device;
};
