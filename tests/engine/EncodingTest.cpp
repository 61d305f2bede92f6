/*
 * Checks the code page 1251 layer: single bytes against code points both ways, whole strings
 * between UTF-8 and the code page, how the UTF-8 decoder handles bad input, and which bytes count
 * as letters or digits. Each test walks a table or every byte value, so a changed mapping fails at
 * the byte it broke.
 */
#include "engine/Encoding.h"

#include <gtest/gtest.h>

TEST(Encoding, Cp1251RoundTripsEveryAssignedByte) {
  for (int b = 0; b < 256; ++b) {
    const uint32_t cp = Cp1251ToUnicode(static_cast<uint8_t>(b));
    // Byte 0x98 reads as code point 0 and is skipped, since 0 is not expected to map back to it.
    if (b == 0x98) {
      EXPECT_EQ(cp, 0u);
      continue;
    }
    EXPECT_EQ(UnicodeToCp1251(cp), b) << "byte " << b;
  }
}

TEST(Encoding, CodePointsToCp1251) {
  const struct {
    uint32_t cp;
    int byte;
  } cases[] = {
      {'A', 65},      {0x0410, 0xC0},  // А
      {0x044F, 0xFF},                  // я
      {0x0401, 0xA8},                  // Ё
      {0x0451, 0xB8},                  // ё
      {0x2116, 0xB9},                  // №
      {0x00E9, -1},                    // é has no byte
      {0x1F600, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToCp1251(c.cp), c.byte) << c.cp;
  }
}

TEST(Encoding, Utf8Conversions) {
  EXPECT_EQ(Utf8ToCp1251("Привет, A!"), "\xCF\xF0\xE8\xE2\xE5\xF2, A!");
  EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  // A character with no byte in the code page becomes a single '?', even though it took two UTF-8
  // bytes.
  EXPECT_EQ(Utf8ToCp1251("caf\xC3\xA9"), "caf?");
  // Malformed and truncated sequences do not read past the end.
  EXPECT_EQ(DecodeUtf8("a\xFF"
                       "b"),
            (std::u32string{U'a', 0xFFFD, U'b'}));
  EXPECT_EQ(DecodeUtf8("a\xD0"), (std::u32string{U'a', 0xFFFD}));
  // Here a sequence cut short gives one replacement per byte, and the byte after it is still read.
  EXPECT_EQ(DecodeUtf8("\xE2\x84"
                       "x"),
            (std::u32string{0xFFFD, 0xFFFD, U'x'}));
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), std::u32string{0x1F600});
}

TEST(Encoding, Cp1251LettersAndDigits) {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    count += IsCp1251AlphaNumeric(static_cast<uint8_t>(b)) ? 1 : 0;
  }
  // 10 digits, 52 Latin letters, А to я, 30 more Cyrillic letters (Ё and ё
  // among them) and the micro sign.
  EXPECT_EQ(count, 10 + 52 + 64 + 30 + 1);
  const struct {
    uint8_t byte;
    bool alnum;
  } cases[] = {
      {'0', true},   {'z', true},  {0xC0, true},   // А
      {0xFF, true},                                // я
      {0xA8, true},                                // Ё
      {0xB5, true},                                // µ
      {' ', false},  {'_', false}, {0x88, false},  // €
      {0xB9, false},                               // №
      {0x98, false},                               // unassigned
      {0xA0, false},                               // no-break space
      {8, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCp1251AlphaNumeric(c.byte), c.alnum) << int(c.byte);
  }
}
