// The plain index of a pack archive, as mounting parses it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/PPackArchive.h"
#include "platform/PathResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackEntryMap entries;
  std::string error;
  const uint64_t dataStart = 8 + uint64_t{size};
  if (ParsePackIndex(data, size, dataStart, dataStart + 65536, entries, error)) {
    for (const auto& [key, entry] : entries) {
      if (entry.offset < dataStart || entry.offset + entry.size > dataStart + 65536) {
        __builtin_trap();  // an entry outside the pack file was accepted
      }
      if (!IsDataPathAllowed(key)) {
        __builtin_trap();  // a key leaving the game directory was accepted
      }
    }
  }
  return 0;
}
