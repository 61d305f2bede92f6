// The game's main window. It is made ready for the OpenGL device (a 3.3 core
// context can be created on it), so the application shell creates it and hands
// it to the kernel (CPKernel::SetWindow), and the renderer creates its device on
// it. The handle is opaque outside the platform layer. Main thread only.
#pragma once

#include <string>

// Opens the window at (0, 0) with the client size given; full screen when asked
// (the renderer's device then sets the display mode). Null on failure, with the
// reason in *error.
void* CreateGameWindow(const char* title, int width, int height, bool fullScreen,
                       std::string* error);
// Closes the window; null is ignored. The device made on it must be gone first.
void DestroyGameWindow(void* window);
// The window's client size in pixels.
void GetGameWindowSize(void* window, int* width, int* height);
