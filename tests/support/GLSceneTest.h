// A renderer started on the real OpenGL device in a hidden window, for tests
// that draw whole frames and read them back. A test's SetUp calls
// ResetSettings, sets what else it needs and writes or finds its data, then
// calls StartRenderer; TearDown undoes it all, and ReleaseScene lets a test
// free what it drew between the renderer and the materials.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "platform/AppWindow.h"
#include "support/GLTestWindow.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestCamera.h"
#include "support/TestPicture.h"

class GLSceneTest : public ::testing::Test {
 protected:
  GLSceneTest(int width, int height) : m_width(width), m_height(height) {}

  // Fresh settings with the picture's size; the frame count and time at 0.
  void ResetSettings() {
    g_Settings = CPSettings();
    g_Settings.screenWidth = m_width;
    g_Settings.screenHeight = m_height;
    g_FrameCount = 0;
    g_FrameTime = 0;
  }

  // The window, the kernel on it, the materials and the started renderer; a
  // failure is fatal (call it under ASSERT_NO_FATAL_FAILURE).
  void StartRenderer() {
    ASSERT_TRUE(m_window.Create("test", m_width, m_height, true));
    m_kernel.SetWindow(&m_window);
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start()) << m_log.Text();
  }

  void TearDown() override {
    if (m_render) {
      m_render->SetLayerCamera(19, nullptr);
    }
    g_MainCamera = nullptr;
    // The renderer first: its block may still hold this frame's submissions.
    m_render.reset();
    ReleaseScene();
    m_materials.reset();
    g_Settings = CPSettings();
    g_FrameTime = 0;
    std::filesystem::current_path(m_dir.Path());
  }

  // Frees what the test drew, after the renderer and before the materials.
  virtual void ReleaseScene() {}

  // The drawn frame, as ReadBackBuffer gives it.
  std::vector<uint32_t> ReadFrame() const {
    return ReadBackBuffer(*g_Device, uint32_t(m_width), uint32_t(m_height));
  }

  // The pixel a world point lands on, through m_camera.
  std::pair<int, int> Project(const PVector3& p) const {
    const PVector3 ndc = Vec3TransformCoord(p, m_camera.GetViewProjection());
    return {int((ndc.x + 1) * float(m_width) / 2), int((1 - ndc.y) * float(m_height) / 2)};
  }

  // The colour (0xRRGGBB) at a pixel or at a world point; a point off the
  // picture is a failure and reads as 0xFF000000, which no colour has.
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height ||
        pixels.size() != size_t(m_width) * size_t(m_height)) {
      ADD_FAILURE() << "no pixel at (" << x << ", " << y << ")";
      return 0xFF000000u;
    }
    return pixels[size_t(y) * size_t(m_width) + size_t(x)] & 0xFFFFFFu;
  }
  uint32_t At(const std::vector<uint32_t>& pixels, const PVector3& p) const {
    const auto [x, y] = Project(p);
    return At(pixels, x, y);
  }

  // Kept for people to look at after the tests, beside the test program.
  void SavePicture(const std::vector<uint32_t>& pixels, const std::string& name) const {
    SaveTestPicture(pixels, m_width, m_height, name);
  }

  const int m_width;
  const int m_height;
  TempDir m_dir;
  LogCapture m_log;
  AppWindow m_window;
  CPKernel m_kernel;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPPerspectiveCamera m_camera;
};
