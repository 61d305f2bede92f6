// Implemented by objects that carry a script (the game objects), so that engine
// code can reach an object's script without knowing the object's class.
#pragma once

#include "engine/PSmartPtr.h"

class CPLuaScript;

class IPScriptOwner {
 public:
  // The object's own script; empty when it has none.
  virtual CPSmartPtr<CPLuaScript> GetScript() const = 0;

 protected:
  ~IPScriptOwner() = default;
};
