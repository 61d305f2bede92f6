// Text encodings. Game text (strings, fonts, typed characters) is one byte per
// character in code page 1251; the platform delivers Unicode.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Utf8.h"  // DecodeUtf8

// The code page 1251 byte of a Unicode code point, or -1 when it has none.
int UnicodeToCp1251(uint32_t codePoint);
// The Unicode code point of a code page 1251 byte (0 for the one unassigned byte, 0x98).
uint32_t Cp1251ToUnicode(uint8_t byte);
// Whether a code page 1251 byte is a letter or a digit (Latin, Cyrillic and
// the micro sign), as the typed-character test of code page 1251 answers.
bool IsCp1251AlphaNumeric(uint8_t byte);
// Converts UTF-8 text to code page 1251; characters without a byte become '?'.
std::string Utf8ToCp1251(const std::string& utf8);
// Converts code page 1251 text to UTF-8 (for the log and the window title).
std::string Cp1251ToUtf8(const std::string& cp1251);
