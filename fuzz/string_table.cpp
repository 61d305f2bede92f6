// "Data\strings.txt" as the game data loads it ("key~text" lines, quotes
// honoured), then the first keys of the input looked up as the interface
// looks its texts up. A lookup never fails and adds at most one key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzGameFolder.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "world/PGameData.h"

namespace {

constexpr int kMaxLookups = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzGameFolder();
  WriteGameFile("Data/strings.txt", data, size);
  CPGameData game;
  game.LoadStrings();
  CPTextReader lines(data, size, "Data\\strings.txt");
  std::string line, key;
  for (int i = 0; i < kMaxLookups && lines.ReadLine(line); ++i) {
    CPTokenizer tokens(line, "~", true);
    tokens.Next(key);
    const size_t before = game.GetStringCount();
    game.GetString(key);
    if (game.GetStringCount() > before + 1) {
      __builtin_trap();
    }
  }
  return 0;
}
