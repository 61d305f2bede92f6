// A screen's layout file read and, when it is good, built into a screen
// (without materials, fonts or scripts), which is then hovered, clicked and
// stepped through: every vertex of its mesh must be a number, every index
// within the mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInterfaceMesh.h"
#include "FuzzQuietLog.h"
#include "ui/PInterface.h"
#include "ui/PLayoutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  CPLayout layout;
  int line = 0;
  std::string why;
  const bool good = ReadLayout(data, size, "fuzz.int", layout, &line, &why);
  if (!good && (line < 1 || why.empty())) {
    __builtin_trap();  // a refusal names its line and its reason
  }
  CPInterface screen;
  if (screen.LoadText("fuzz", 0, data, size, "fuzz.int") != good) {
    __builtin_trap();
  }
  CheckInterfaceMesh(screen);
  if (!good) {
    return 0;
  }
  screen.SilentActivate(450);
  for (const CPLayoutElement& element : layout.elements) {
    if (element.looks.empty()) {
      continue;
    }
    const CPWindowLine& look = element.looks.front();
    const float x = look.x + look.w / 2;
    const float y = look.y + look.h / 2;
    screen.OnMouseMove(x, y);
    screen.OnMousePress(0, x, y);
    screen.OnMouseRelease(0, x, y);
    screen.FocusNext();
    screen.PressFocused();
    screen.ReleaseFocused();
    screen.FocusPrev();
  }
  screen.LockButton(layout.elements.empty() ? "" : layout.elements.front().name);
  screen.DeselectCurrent();
  screen.RebuildVertices();
  CheckInterfaceMesh(screen);
  return 0;
}
