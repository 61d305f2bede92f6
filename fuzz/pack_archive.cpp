// A whole pack archive ("data\game1.dat") as the game mounts it, and every
// file it lists read back through the file reader as the game reads data
// files the disk does not hold: each read delivers the entry's bytes, no
// more, or fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzGameFolder.h"
#include "engine/files/PFileReader.h"
#include "engine/files/PPackArchive.h"
#include "platform/PathResolver.h"

namespace {

constexpr size_t kMaxReadEntries = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  WriteGameFile("data/game1.dat", data, size);
  MountPackFiles();
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (const CPPackArchive& archive : g_PackArchives) {
    for (const auto& [key, entry] : archive.entries) {
      // A key the disk holds (the archive itself) is read from the disk.
      if (entries.size() < kMaxReadEntries && !FileExistsOnDisk(key)) {
        entries.emplace_back(key, uint32_t(entry.size));
      }
    }
  }
  for (const auto& [key, bytes] : entries) {
    CPFileReader reader(key, false);
    if (reader.Load() == S_OK && reader.GetSize() != bytes) {
      __builtin_trap();
    }
  }
  g_PackArchives.clear();
  return 0;
}
