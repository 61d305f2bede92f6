// The sky's text files: the first byte picks the reader (sky description,
// weather list, cloud layer, cloud description), the rest is the file. Clouds
// that load are also shaded and sorted, and layers run a few frames, with the
// file's values. There is no device: the sky's buffers are not made, so an
// input naming a hundred layers costs no megabytes of buffer per layer.
#include <cstddef>
#include <cstdint>

#include "DynamicSky/CloudLayer.h"
#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/SkyTextFile.h"
#include "DynamicSky/Skyscape.h"
#include "DynamicSky/VolumeCloud.h"
#include "FuzzQuietLog.h"
#include "Render/PRender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  QuietFuzzLog();
  g_SkyView = MatrixLookAtLH(PVector3(0, 0, 0), PVector3(0.3f, 0.4f, 1), PVector3(0, 0, 1));
  MatrixInverse(g_SkyView, &g_SkyViewInverse);
  g_CloudWind = PVector3(5, 5, 0);
  g_SkySpeed = 4;
  g_CloudAmbientColour = PVector3(100, 100, 100);
  g_CloudSunColour = PVector3(200, 200, 200);
  SkyTextFile file;
  file.SetText("fuzz.txt", reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      Skyscape sky;
      if (sky.Read(file)) {
        sky.Advance(0.5f, 0.5f);
      }
      break;
    }
    case 1: {
      WeatherList list;
      list.Read(file);
      break;
    }
    case 2: {
      CloudLayer layer;
      if (layer.Read(file)) {
        VolumeCloud cloud;
        layer.SetActive(true, true);
        for (float step : {0.1f, 100.0f, 1e30f}) {
          layer.Update(step, cloud);
        }
        cloud.Fill();
      }
      break;
    }
    default: {
      CloudDesc desc;
      if (desc.Read(file, 1.5f, 0.3f)) {
        VolumeCloud cloud;
        desc.SetCentre(PVector3(10, 20, 300));
        desc.StartFadeIn(true);
        desc.Update(0.5f, cloud);
        cloud.Fill();
      }
      break;
    }
  }
  return 0;
}
