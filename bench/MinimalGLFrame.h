#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

// The minimal program's frame in a window and context of its own: a
// framebuffer object cleared, blitted upside down into the window (as the
// graphics device presents its back buffer) and swapped.
class MinimalGLFrame {
 public:
  MinimalGLFrame(int width, int height) : m_width(width), m_height(height) {
    m_window = SDL_CreateWindow("reference", 0, 0, m_width, m_height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    if (!m_context) {
      return;
    }
    // Presenting at once, as the device does.
    SDL_GL_SetSwapInterval(0);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_width, m_height);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
  }
  ~MinimalGLFrame() {
    if (m_context) {
      SDL_GL_DeleteContext(m_context);
    }
    if (m_window) {
      SDL_DestroyWindow(m_window);
    }
  }
  bool Valid() const { return m_context != nullptr; }
  void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }
  void Frame() {
    Clear(0.25f, 0.5f, 0.75f, 1);
    Present();
  }

  // The parts of a frame, for a program that draws between them: the
  // framebuffer object bound and cleared; and it blitted into the window
  // and presented.
  void Clear(float red, float green, float blue, float alpha) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glClearColor(red, green, blue, alpha);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void Present() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, m_height, m_width, 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    SDL_GL_SwapWindow(m_window);
  }
  // The framebuffer object's pixels as ARGB words, top row first (as the
  // device reads its back buffer).
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> pixels(size_t(m_width) * size_t(m_height));
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return pixels;
  }

 private:
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  GLuint m_texture = 0;
  GLuint m_depth = 0;
  GLuint m_framebuffer = 0;
  int m_width;
  int m_height;
};
