// An XML description loaded from the disk through the game's document (the
// buffer's end, the depth limit, the logged failures), then read as the car
// reads its tuning and the level its chase-camera settings.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "FuzzQuietLog.h"
#include "vehicles/PCar.h"
#include "level/PLevel.h"
#include "world/PGameObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  static const bool folder = [] {
    std::filesystem::create_directories("data/descriptions");
    return true;
  }();
  (void)folder;
  {
    std::ofstream out("data/descriptions/fuzz.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  CPGameObject owner("car");
  owner.SetDescriptionName("fuzz.xml");
  owner.LoadDescription();
  CPCar car(&owner);
  car.ReadDescription(true);
  CPLevel::CameraSettings settings[3];
  float tilt = 0;
  CPLevel::ReadCameraSettings(owner.GetDescription().RootElement(), settings, tilt);
  return 0;
}
