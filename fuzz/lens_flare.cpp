// A lens-flare file read and, when it is good, its flare placed for suns all
// over and beyond the screen while it fades in and out: every vertex of its
// mesh must be a number, every index within the mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzInterfaceMesh.h"
#include "FuzzQuietLog.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "ui/PLensFlare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  g_Settings.screenWidth = 640;
  g_Settings.screenHeight = 480;
  g_FrameTime = 0.1f;
  CPLensFlare flare;
  const bool good = flare.LoadFlareText("fuzz", 0, data, size, "fuzz.int");
  if (good == flare.GetRecords().empty()) {
    __builtin_trap();  // a good file makes sprites, a refused one none
  }
  CheckInterfaceMesh(flare);
  const int32_t suns[][2] = {{320, 240}, {0, 0}, {-100000, 70000}, {INT32_MAX, INT32_MIN}};
  for (const auto& sun : suns) {
    flare.SetSun(sun[0], sun[1]);
    flare.SetShown(sun[0] != 0);
    flare.Update();
    CheckInterfaceMesh(flare);
  }
  return 0;
}
