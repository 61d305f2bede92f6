// "Actions.cfg" as the input task loads it, then saves and reloads it, and a
// rebinding by a label and a key name taken from the file itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Input/NInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::FILE* file = std::fopen("Actions.cfg", "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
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
