/*
 * Decodes UTF-8 into code points, replacing each malformed sequence with U+FFFD, and checks a
 * text's first bytes for a byte-order mark.
 */
#include "platform/Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::u32string DecodeUtf8(const std::string& utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
      extra = 0, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // The last byte needed sits at i + extra: a three-byte lead at i = 5 of a 7-byte string needs
    // index 7, so one U+FFFD ends the output.
    if (i + extra >= utf8.size()) {  // truncated at the end
      out += kReplacement;
      break;
    }
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      // E2 82 AC gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += kReplacement;
      // Only the lead is skipped, so the byte that broke the sequence is examined again as a lead.
      ++i;
      continue;
    }
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

TextStart ExamineTextStart(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  TextStart start;
  if (!bytes) {
    return start;
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    start.markBytes = 3;
  } else if (size >= 2 &&
             ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    // Either byte order counts as UTF-16; markBytes stays 0 since such a file is refused, not
    // skipped.
    start.utf16 = true;
  }
  return start;
}
