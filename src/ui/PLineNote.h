// A line of a data file that its reader skipped, or read otherwise than it
// stands, kept for the log line of the caller that names the file.
#pragma once

#include <string>

struct CPLineNote {
  // From 1.
  int line = 0;
  std::string text;
};
