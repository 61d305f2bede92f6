// The line reader of the sky's text files (sky description, weather list,
// cloud layers, cloud descriptions): the file is read whole through the file
// reader and cut into lines by the text reader; every line is a key word,
// which is not read, followed by values separated by single spaces (double
// quotes honoured). Nothing is looked up by key: lines come in a fixed order.
// A missing line or value reads as empty, so as 0.
//
// Counts read from a file are checked with TakeCount against the lines that
// are left, so a count can never make a loader run past its file or allocate
// more than the file describes. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/Math3D.h"

class SkyTextFile {
 public:
  // Reads "Data\Clouds\<name>". False when the file cannot be read.
  bool Load(const std::string& name);
  // Uses the text as the file (for the fuzz targets and the tests).
  void SetText(const char* text, size_t size);

  // The values of the next line (empty past the end).
  std::vector<std::string> NextValues();
  float Number();
  int Integer();
  PVector3 Vector();
  std::string Name();
  // Reads a count line and checks that `count` blocks of `linesPerBlock`
  // lines fit in what is left of the file; `limit` bounds it further. False
  // (the count is then 0) for a negative count or one that does not fit.
  bool TakeCount(int linesPerBlock, int limit, int* count);

  size_t LinesLeft() const { return m_lines.size() - m_next; }
  const std::string& GetName() const { return m_name; }

 private:
  std::string m_name;
  std::vector<std::string> m_lines;
  size_t m_next = 0;
};

// Writes "<what> in \"<file>\" is malformed: <reason>" to the log; returns false.
bool ReportMalformed(const std::string& file, const char* reason);
