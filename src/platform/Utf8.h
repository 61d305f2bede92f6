// UTF-8 decoding for text the platform delivers (typed characters, file names).
#pragma once

#include <string>

// Decodes UTF-8 into code points; malformed sequences give U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);
