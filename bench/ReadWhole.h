// The plain reference for reading a file: open, read into a reused buffer,
// close.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

// Reads the whole file into the buffer; the number of bytes read.
inline size_t ReadWhole(const char* path, std::vector<char>& buffer) {
  const int file = open(path, O_RDONLY);
  if (file < 0) {
    return 0;
  }
  size_t total = 0;
  for (;;) {
    if (buffer.size() < total + 65536) {
      buffer.resize(total + 65536);
    }
    const ssize_t got = read(file, buffer.data() + total, buffer.size() - total);
    if (got <= 0) {
      break;
    }
    total += size_t(got);
  }
  close(file);
  return total;
}
