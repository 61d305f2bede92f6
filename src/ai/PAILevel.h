// What the computer-car controllers read of the level they drive in: its
// three paths and where the player's car is on the main one. The level
// implements it and installs itself while it exists (SetAILevel). Main
// thread only.
#pragma once

#include <cstdint>

class CPPath;
struct CPPathNode;
class CPVehicle;

class IPAILevel {
 public:
  // Path 0 (the racing line), 1 or 2; null when the level has none.
  virtual CPPath* GetPath(int32_t index) const = 0;
  // The player's car, or null.
  virtual CPVehicle* GetPlayerCar() const = 0;
  // The node of path 0 nearest to the player's car, or null.
  virtual CPPathNode* GetPlayerPathNode() const = 0;

 protected:
  ~IPAILevel() = default;
};

// The installed level, or null.
IPAILevel* GetAILevel();
// Installs a level (not owned); null uninstalls.
void SetAILevel(IPAILevel* level);
