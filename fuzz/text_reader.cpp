// A text file cut into lines and each line into fields, the way every text
// data file is read. The first byte picks the delimiter and the quote mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  static const char* const kDelimiters[] = {",", ";", " ", "~", "=", ":", "\t", "ab", ""};
  const std::string delimiter = kDelimiters[data[0] % 9];
  const bool quotes = (data[0] & 0x80) != 0;
  CPTextReader reader(data + 1, size - 1, "fuzz.txt");
  std::string line, token;
  while (reader.ReadLine(line)) {
    CPTokenizer tokenizer(line, delimiter, quotes);
    size_t fields = 0;
    while (tokenizer.Next(token)) {
      if (++fields > line.size() + 1) {
        __builtin_trap();  // more fields than a line can hold: no progress
      }
    }
  }
  return 0;
}
