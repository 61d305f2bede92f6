// The frames the GL device lets the rasteriser hold: it draws a presented
// frame while the game goes on, but the next frame's draws wait for it.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "GLDeviceScene.h"
#include "support/GLTestWindow.h"

// Frames binned behind one still being drawn would each hold their scene's
// memory: a BeginScene after a Present returns once the presented frame is
// drawn, and every frame still shows its own square. The window is large, so
// that scaling the back buffer into it keeps the rasteriser busy after the
// Present.
TEST_F(GLDeviceTest, TheNextSceneBeginsOnceThePresentedFrameIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(Open(2048, 1536));
  for (const uint32_t color : {0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu}) {
    SCOPED_TRACE(color);
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    ASSERT_EQ(m_device->BeginScene(), kGfxOk);
    SceneStates(*m_device);
    DrawSquare(*m_device, 2, 4, color);
    ASSERT_EQ(m_device->EndScene(), kGfxOk);
    ASSERT_EQ(m_device->Present(), kGfxOk);
    // Signalled with the last work submitted: the Present's.
    GLsync presented = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_EQ(m_device->BeginScene(), kGfxOk);
    GLint status = 0;
    glGetSynciv(presented, GL_SYNC_STATUS, 1, nullptr, &status);
    glDeleteSync(presented);
    EXPECT_EQ(status, GL_SIGNALED);
    ASSERT_EQ(m_device->EndScene(), kGfxOk);
    const auto pixels = Pixels();
    EXPECT_EQ(Pixel(pixels, 0, 0), color & 0xFFFFFFu);
    EXPECT_EQ(Pixel(pixels, kWidth - 1, kHeight - 1), color & 0xFFFFFFu);
  }
}
