// Appends little-endian values to a byte buffer: the shape of every binary
// file the data tools write (the game reads them the same way on any host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytewriter {

inline void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(uint8_t(value >> (8 * i)));
  }
}

// Two's complement, as the readers take it.
inline void PutInt(std::vector<uint8_t>& out, int32_t value) {
  Put32(out, uint32_t(value));
}

// The IEEE-754 bits of the float.
inline void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(out, bits);
}

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// A 32-bit length, then the bytes, with no terminator.
inline void PutString(std::vector<uint8_t>& out, const std::string& text) {
  PutInt(out, int32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace bytewriter
