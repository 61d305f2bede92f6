// "Actions.cfg" as the input task loads it, then saves and reloads it, and a
// rebinding by a label and a key name taken from the file itself. The file
// work happens in a folder in memory (/dev/shm), not on the disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Input/NInput.h"

namespace {
char g_folder[] = "/dev/shm/mudcrusher-fuzz-XXXXXX";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(g_folder) && chdir(g_folder) == 0) {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(g_folder, ignored);
    });
    return 0;
  }
  std::perror("actions fuzz target: no folder in /dev/shm");
  std::exit(1);
}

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
