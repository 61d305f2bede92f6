// Targets and presentation: the back buffer, render targets, clears, reads,
// and the copy into the window.
#include "platform/gfx/GLDevice.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>

#include "platform/gfx/ImageWriter.h"

// Builds the off-screen framebuffer all drawing to the back buffer goes to: an RGBA8 colour
// renderbuffer, plus a 24-bit depth one when enableAutoDepthStencil is set; Present later scales
// it into the window.
bool CGLDevice::CreateBackBuffer(std::string* error) {
  // A zero width or height becomes 1, the same rule BindTarget and RecordFrame apply.
  const GLsizei width = GLsizei(std::max<uint32_t>(1, m_parameters.backBufferWidth));
  const GLsizei height = GLsizei(std::max<uint32_t>(1, m_parameters.backBufferHeight));
  glGenFramebuffers(1, &m_backFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
  glGenRenderbuffers(1, &m_backColor);
  glBindRenderbuffer(GL_RENDERBUFFER, m_backColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColor);
  if (m_parameters.enableAutoDepthStencil) {
    glGenRenderbuffers(1, &m_backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
  }
  // On failure the objects made so far stay in the members, where DestroyBackBuffer deletes them.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    *error = "the back buffer cannot be created";
    return false;
  }
  // A null m_target makes BindTarget select the back buffer and take the viewport and target size
  // from it.
  m_target = nullptr;
  BindTarget();
  return true;
}

// Unbinds before deleting; m_backDepth is 0 without a depth buffer, a name GL ignores on delete,
// and zeroing all three makes a second call harmless.
void CGLDevice::DestroyBackBuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &m_backFramebuffer);
  glDeleteRenderbuffers(1, &m_backColor);
  glDeleteRenderbuffers(1, &m_backDepth);
  m_backFramebuffer = m_backColor = m_backDepth = 0;
}

// Binds the current target as both draw and read framebuffer, takes its size from level 0 and fits
// the viewport to it; code that changes the framebuffer bindings calls this afterwards to restore
// them.
void CGLDevice::BindTarget() {
  if (auto* target = static_cast<CGLTexture*>(m_target)) {
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    m_targetWidth = target->GetWidth(0);
    m_targetHeight = target->GetHeight(0);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    m_targetWidth = std::max<uint32_t>(1, m_parameters.backBufferWidth);
    m_targetHeight = std::max<uint32_t>(1, m_parameters.backBufferHeight);
  }
  glViewport(0, 0, GLsizei(m_targetWidth), GLsizei(m_targetHeight));
  // The target size just changed, and the block's target vector and viewport depend on it.
  m_dirty |= DIRTY_TRANSFORM;
}

// Copies the back buffer into the window, scaled to fit, then swaps; the read-back and recording
// happen first, while the back buffer is bound for reading and before the window is touched.
GfxResult CGLDevice::Present() {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  m_presentedWindow = {width, height};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The scissor test clips glClearBufferfv and glBlitFramebuffer, so it is turned off for both.
  m_gl.Enable(GL_SCISSOR_TEST, false);
  KeepPresentedFrame();
  if (m_recording) {
    RecordPresent();
  }
  const PPictureRect rect = FitPicture(int(m_parameters.backBufferWidth),
                                       int(m_parameters.backBufferHeight), width, height);
  // Bars are cleared only when the picture does not fill the window.
  if (rect.width != width || rect.height != height) {
    // The bars; the clear colour the renderer set is left alone.
    const GLfloat black[4] = {0, 0, 0, 1};
    // The colour write mask affects this clear, so all four channels are opened.
    m_gl.ColorMask(15);
    glClearBufferfv(GL_COLOR, 0, black);
  }
  // The back buffer is stored top row first; the window's row 0 is its bottom.
  glBlitFramebuffer(0, 0, GLint(m_parameters.backBufferWidth), GLint(m_parameters.backBufferHeight),
                    rect.x, height - rect.y, rect.x + rect.width, height - rect.y - rect.height,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(m_window);
  if (m_presentedFrame) {
    glDeleteSync(m_presentedFrame);
  }
  // The previous frame's fence is deleted before a new one replaces it, so only one is held at a
  // time.
  m_presentedFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Programs are built in bursts (a level's effects, the first frames'
  // variants): the compiler's tables, several megabytes, are handed back
  // after the frame that built one and made again by the next build. The
  // pages the compiler freed go back to the system too: nothing else would
  // fill them soon.
  if (m_builtSincePresent) {
    // m_canReleaseCompiler guards only the release call; malloc_trim runs either way.
    if (m_canReleaseCompiler) {
      glReleaseShaderCompiler();
    }
    malloc_trim(0);
  }
  m_builtSincePresent = false;
  // Restores the current target to GL_FRAMEBUFFER, replacing the split read and draw bindings the
  // blit needed.
  BindTarget();
  return kGfxOk;
}

// Reads the back buffer into m_lastFrame only when a path is set to write it to; each pixel is one
// uint32 with alpha in the top byte, the layout ColorToFloats reads, because GL_BGRA with the _REV
// packed type fixes that order.
void CGLDevice::KeepPresentedFrame() {
  if (m_lastFramePath.empty()) {
    return;
  }
  m_lastFrame.resize(size_t(m_parameters.backBufferWidth) * m_parameters.backBufferHeight);
  glReadPixels(0, 0, GLsizei(m_parameters.backBufferWidth), GLsizei(m_parameters.backBufferHeight),
               GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_lastFrame.data());
}

// Unpacks m_lastFrame into red, green, blue, alpha bytes and writes it as a TGA to
// m_lastFramePath; nothing is reported if the file cannot be opened or written.
void CGLDevice::WriteLastFrame() const {
  if (m_lastFramePath.empty() || m_lastFrame.empty()) {
    return;
  }
  PImageLevel level;
  level.width = m_parameters.backBufferWidth;
  level.height = m_parameters.backBufferHeight;
  level.pixels.reserve(m_lastFrame.size() * 4);
  for (const uint32_t argb : m_lastFrame) {
    level.pixels.push_back(uint8_t(argb >> 16));
    level.pixels.push_back(uint8_t(argb >> 8));
    level.pixels.push_back(uint8_t(argb));
    level.pixels.push_back(uint8_t(argb >> 24));
  }
  const std::vector<uint8_t> bytes = EncodeTga(level, true, false);
  std::ofstream(m_lastFramePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Clears the chosen buffers of the current target; depth is clamped, so a z of 2 clears to 1.
GfxResult CGLDevice::Clear(uint32_t flags, uint32_t color, float z) {
  GLbitfield mask = 0;
  float c[4] = {};
  // glClear honours the colour and depth write masks and the scissor test, so the masks are opened
  // and the scissor turned off; m_rasterDirty is set afterwards because these no longer match the
  // render states.
  if (flags & CLEAR_TARGET) {
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    m_gl.ColorMask(15);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    m_gl.DepthMask(true);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  m_gl.Enable(GL_SCISSOR_TEST, false);
  if (m_recording) {
    RecordClear(mask, c, std::clamp(z, 0.0f, 1.0f));
  }
  glClear(mask);
  m_rasterDirty = true;
  return kGfxOk;
}

// Makes a one-level RGBA8 texture with its own framebuffer; sizes outside 1..16384 are rejected,
// and *target is left empty on any failure.
GfxResult CGLDevice::CreateRenderTarget(uint32_t width, uint32_t height,
                                        std::unique_ptr<IGfxTexture>* target) {
  target->reset();
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    return kGfxInvalidCall;
  }
  auto created = std::make_unique<CGLTexture>(
      this, GL_TEXTURE_2D, 1, std::vector<std::pair<uint32_t, uint32_t>>{{width, height}});
  // This binds unit 0 behind the device's back, so DIRTY_TEXTURE is set below for the texture
  // bindings.
  m_gl.BindTexture(0, GL_TEXTURE_2D, created->Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  // With GL_TEXTURE_MAX_LEVEL 0 the single level is a complete texture without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, created->Name(), 0);
  created->SetFramebuffer(framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Restores the current target, since the new framebuffer was bound to check it.
  BindTarget();
  m_dirty |= DIRTY_TEXTURE;
  // When incomplete, created frees the texture as this returns.
  if (!complete) {
    return kGfxOutOfMemory;
  }
  *target = std::move(created);
  return kGfxOk;
}

// A null target selects the back buffer; a texture that is not a render target is refused and the
// current target kept.
GfxResult CGLDevice::SetRenderTarget(IGfxTexture* target) {
  if (target && !target->IsRenderTarget()) {
    return kGfxInvalidCall;
  }
  m_target = target;
  BindTarget();
  return kGfxOk;
}

// Drops m_target when it is texture, falling back to the back buffer so no framebuffer of that
// texture stays bound.
void CGLDevice::ForgetTarget(const IGfxTexture* texture) {
  if (m_target == texture) {
    m_target = nullptr;
    BindTarget();
  }
}

// Scales the whole back buffer into a render target with linear filtering, then restores the
// current target.
GfxResult CGLDevice::StretchBackBuffer(IGfxTexture* target) {
  auto* texture = static_cast<CGLTexture*>(target);
  if (!texture || !texture->IsRenderTarget()) {
    return kGfxInvalidCall;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, texture->Framebuffer());
  m_gl.Enable(GL_SCISSOR_TEST, false);
  if (m_recording) {
    RecordStretch(texture);
  }
  glBlitFramebuffer(0, 0, GLint(m_parameters.backBufferWidth), GLint(m_parameters.backBufferHeight),
                    0, 0, GLint(texture->GetWidth(0)), GLint(texture->GetHeight(0)),
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  BindTarget();
  return kGfxOk;
}

// Reads the current target bound on GL_FRAMEBUFFER, one ARGB uint32 per pixel, in the order
// glReadPixels returns them starting from row 0.
GfxResult CGLDevice::ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  *width = m_targetWidth;
  *height = m_targetHeight;
  pixels->assign(size_t(m_targetWidth) * m_targetHeight, 0);
  glReadPixels(0, 0, GLsizei(m_targetWidth), GLsizei(m_targetHeight), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
  return kGfxOk;
}
