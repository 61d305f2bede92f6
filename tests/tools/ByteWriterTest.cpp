/*
 * Checks that the bytewriter functions append values to a byte vector least significant byte
 * first. A table of cases pairs a lambda that writes one value with the exact bytes it must leave.
 * Each lambda runs on an empty buffer. A second test shows that writes add after bytes already
 * there. Strings go out as a 32-bit length followed by their characters, with no terminator.
 */
#include "bytewriter/ByteWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// `what` labels a failing case in the message. `put` writes into the fresh buffer, and `expected`
// is everything that buffer must hold afterwards.
struct ByteCase {
  const char* what;
  std::function<void(Bytes&)> put;
  Bytes expected;
};

// Each value lands least significant byte first, whatever the host's order.
TEST(ByteWriter, WritesLittleEndianValues) {
  // Worked example: -2 in two's complement is 0xFFFFFFFE, which comes out low byte first as FE FF
  // FF FF.
  const ByteCase cases[] = {
      {"16-bit", [](Bytes& b) { bytewriter::Put16(b, 0xBEEF); }, {0xEF, 0xBE}},
      {"32-bit", [](Bytes& b) { bytewriter::Put32(b, 0x12345678u); }, {0x78, 0x56, 0x34, 0x12}},
      {"negative int", [](Bytes& b) { bytewriter::PutInt(b, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"int", [](Bytes& b) { bytewriter::PutInt(b, 0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
      {"float one", [](Bytes& b) { bytewriter::PutFloat(b, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"float minus half",
       [](Bytes& b) { bytewriter::PutFloat(b, -0.5f); },
       {0x00, 0x00, 0x00, 0xBF}},
      {"string", [](Bytes& b) { bytewriter::PutString(b, "ab"); }, {0x02, 0, 0, 0, 'a', 'b'}},
      {"empty string", [](Bytes& b) { bytewriter::PutString(b, ""); }, {0, 0, 0, 0}},
      {"raw bytes",
       [](Bytes& b) {
         const uint8_t raw[] = {9, 8, 7};
         bytewriter::PutBytes(b, raw, sizeof raw);
       },
       {9, 8, 7}},
  };
  for (const ByteCase& c : cases) {
    // Each case starts from an empty buffer, so `expected` lists only that case's own bytes.
    Bytes out;
    c.put(out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(ByteWriter, AppendsAfterWhatIsThere) {
  Bytes out = {0xAA};
  // 0xAA stays in front, then Put16 adds 01 00, then "x" adds its length 1 as four bytes before
  // 'x'.
  bytewriter::Put16(out, 1);
  bytewriter::PutString(out, "x");
  EXPECT_EQ(out, (Bytes{0xAA, 0x01, 0x00, 0x01, 0, 0, 0, 'x'}));
}

}  // namespace
