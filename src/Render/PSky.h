// The level's sky as the renderer sees it. The sky itself lives in a library
// above the renderer (DynamicSky), so the renderer holds it through this
// interface and makes it through a factory that the sky library registers at
// start-up (RegisterDynamicSky, called by the shell). Without a registered
// factory CPRender::LoadSky loads no sky and the frame draws without one.
// Main thread only.
#pragma once

#include <memory>
#include <string>

class CPSky {
 public:
  virtual ~CPSky() = default;
  // Reads the sky description "Data\Clouds\<name>" and everything it names.
  // False (with a log line) when the file is missing or malformed: the
  // renderer then drops the sky.
  virtual bool Load(const std::string& name) = 0;
  // One frame of the sky, called inside the frame with the frame time in
  // seconds, after the renderer set world = identity, view = the sky view and
  // projection = the sky projection. The sky sets the fog colour, the ambient
  // colour and the sun light, puts the frame's lights on the device and draws
  // itself directly on the device.
  virtual void Update(float frameTime) = 0;
};

// Makes an empty sky; null when none can be made.
using CPSkyFactory = std::unique_ptr<CPSky> (*)();
