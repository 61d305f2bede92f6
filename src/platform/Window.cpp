/*
 * Starts SDL's video subsystem, asks for an OpenGL 3.3 core, double-buffered context with no depth
 * or stencil buffer, and opens the window. Each successful create holds one video-subsystem
 * reference, which destroy releases. A failed create releases its own.
 */
#include "platform/Window.h"

#include <SDL.h>

void* CreateGameWindow(const char* title, int width, int height, bool fullScreen,
                       std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  // The device draws into a back buffer of its own, so the window needs no
  // depth buffer of its own.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (fullScreen) {
    // Full screen replaces the flags, so such a window is not resizable.
    flags = SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN;
  }
  SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, flags);
  if (!window) {
    *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return window;
}

void DestroyGameWindow(void* window) {
  if (window) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void GetGameWindowSize(void* window, int* width, int* height) {
  *width = 0;
  *height = 0;
  if (window) {
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), width, height);
  }
}
