// "Actions.cfg" as the input task loads it, then saves and reloads it, and a
// rebinding by a label and a key name taken from the file itself. The file
// work happens in a folder in memory (/dev/shm), not on the disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzGameFolder.h"
#include "Input/NInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  WriteGameFile("Actions.cfg", data, size);
  CNInput input;
  if (Failed(input.LoadActions("Actions.cfg"))) {
    return 0;
  }
  if (!input.GetActionNames().empty()) {
    const CNInputBinding& first = input.GetActionMap().at(input.GetActionNames().front());
    const CNInputBinding& last = input.GetActionMap().at(input.GetActionNames().back());
    input.SetAction(first.target, last.keyName, false);
  }
  input.UpdateActions();
  return 0;
}
