// "Data\Scripts\list.dat" as the script manager loads it: each line names a
// script, its kind and groups, and the script is read and compiled. Three
// scripts exist ("main", "mainmenu", "jeep"); a line naming another ends the
// list.
#include <cstddef>
#include <cstdint>

#include "FuzzGameFolder.h"
#include "engine/script/PScriptManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  static const bool scripts = [] {
    WriteGameFile("Data/Scripts/main.lua", "local n = 0 while true do n = n + 1 Update() end");
    WriteGameFile("Data/Scripts/mainmenu.lua", "x = 1");
    WriteGameFile("Data/Scripts/jeep.lua", "y = ");
    return true;
  }();
  (void)scripts;
  WriteGameFile("Data/Scripts/list.dat", data, size);
  CPScriptManager manager;
  manager.LoadList();
  return 0;
}
