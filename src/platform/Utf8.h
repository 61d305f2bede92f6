// UTF-8 decoding for text the platform delivers (typed characters, file names).
#pragma once

#include <cstddef>
#include <string>

// Decodes UTF-8 into code points; malformed sequences give U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);

// How a text file begins, as editors save it. Every text reader skips a UTF-8
// byte-order mark, and refuses a file whose byte-order mark says UTF-16: read
// byte by byte it would be junk.
struct TextStart {
  size_t markBytes = 0;  // of a UTF-8 byte-order mark, to skip
  bool utf16 = false;
};
TextStart ExamineTextStart(const void* data, size_t size);
