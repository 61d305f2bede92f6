#include "platform/QuitSignal.h"

#include <SDL.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_quitSignalled = 0;

void OnQuitSignal(int) {
  g_quitSignalled = 1;
}

}  // namespace

void InstallQuitSignalHandlers() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // The handler is used once: a second signal finds the default action.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignalled() {
  return g_quitSignalled != 0;
}
