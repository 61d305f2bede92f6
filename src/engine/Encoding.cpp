/*
 * Converts between code page 1251 bytes and Unicode: bytes below 0x80 map to themselves, 0xC0 to
 * 0xFF map to one contiguous run of code points, and 0x80 to 0xBF go through a 64-entry table. The
 * string converters apply these per-character mappings, encoding UTF-8 with a local helper and
 * decoding it with DecodeUtf8.
 */
#include "engine/Encoding.h"

namespace {

// Code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr uint16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
};

// Picks the byte count by the code point's range: 0x0411 is below 0x800, so it becomes
// 0xC0|(0x411>>6) = 0xD0, then 0x80|0x11 = 0x91.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

int UnicodeToCp1251(uint32_t codePoint) {
  if (codePoint < 0x80) {
    return static_cast<int>(codePoint);
  }
  // The contiguous run maps by arithmetic: 0x0411 gives 0x0411 - 0x0410 + 0xC0 = 0xC1.
  if (codePoint >= 0x0410 && codePoint <= 0x044F) {
    return static_cast<int>(codePoint - 0x0410 + 0xC0);
  }
  // Other code points are found by a linear search of the table, and the unassigned zero entry is
  // skipped.
  for (int i = 0; i < 64; ++i) {
    if (kHighHalf[i] != 0 && kHighHalf[i] == codePoint) {
      return 0x80 + i;
    }
  }
  return -1;
}

bool IsCp1251AlphaNumeric(uint8_t byte) {
  // Works through the Unicode value, so byte 0x98 maps to 0 and fails the ASCII test.
  const uint32_t cp = Cp1251ToUnicode(byte);
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  }
  // Every character of the Cyrillic block the code page holds is a letter.
  return (cp >= 0x0400 && cp <= 0x04FF) || cp == 0x00B5;
}

uint32_t Cp1251ToUnicode(uint8_t byte) {
  if (byte < 0x80) {
    return byte;
  }
  if (byte >= 0xC0) {
    return 0x0410u + (byte - 0xC0u);
  }
  // Bytes 0x80 to 0xBF index the table directly, and 0x98 yields 0.
  return kHighHalf[byte - 0x80];
}

std::string Utf8ToCp1251(const std::string& utf8) {
  std::string out;
  for (char32_t cp : DecodeUtf8(utf8)) {
    const int byte = UnicodeToCp1251(cp);
    // A code point with no byte gets -1 from UnicodeToCp1251 and is written as '?'.
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::string Cp1251ToUtf8(const std::string& cp1251) {
  std::string out;
  for (char c : cp1251) {
    const uint32_t cp = Cp1251ToUnicode(static_cast<uint8_t>(c));
    // A 0 that comes from a nonzero byte marks the unassigned byte and becomes U+FFFD, while a
    // real NUL byte stays 0.
    AppendUtf8(out, cp == 0 && c != 0 ? 0xFFFD : cp);
  }
  return out;
}
