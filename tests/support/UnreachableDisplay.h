// Hides the desktop from SDL for a scope: no SDL_VIDEODRIVER, no Wayland,
// and an X display that nobody answers, as when the X server is gone or
// refuses the connection. SDL then starts only its "offscreen" driver.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class UnreachableDisplay {
 public:
  UnreachableDisplay() {
    for (const char* name : {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY"}) {
      const char* value = std::getenv(name);
      m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("DISPLAY", ":97", 1);
  }
  ~UnreachableDisplay() {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  UnreachableDisplay(const UnreachableDisplay&) = delete;
  UnreachableDisplay& operator=(const UnreachableDisplay&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
