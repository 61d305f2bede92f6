// The line reader of the sky's text files (sky description, weather list,
// cloud layers, cloud descriptions): the file is read whole through the file
// reader and cut into lines by the text reader; every line is a key word,
// which is not read, followed by values separated by single spaces (double
// quotes honoured). Nothing is looked up by key: lines come in a fixed order.
// A missing line or value reads as empty, so as 0.
//
// A value that is there is read whole by the checked number readers: one that
// is no number, an integer beyond 32 bits, or a real that is not finite or
// lies beyond kMaxSkyNumber reads as 0 and marks the file as faulty (the first
// fault is kept, naming its line); the loaders test Failed and refuse the
// file with ReportFault.
//
// Counts read from a file are checked with TakeCount against the lines that
// are left, so a count can never make a loader run past its file or allocate
// more than the file describes. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math3D.h"

// The largest magnitude of a real in a sky file: far beyond any colour,
// angle, time or distance of a sky, and small enough that their products
// stay finite.
constexpr float kMaxSkyNumber = 1e9f;

class SkyTextFile {
 public:
  // Reads "Data\Clouds\<name>". False when the file cannot be read.
  bool Load(const std::string& name);
  // Uses the text as the file "Data\Clouds\<name>" (for the fuzz targets and
  // the tests).
  void SetText(const std::string& name, const char* text, size_t size);

  // The values of the next line (empty past the end).
  std::vector<std::string> NextValues();
  float Number();
  int Integer();
  PVector3 Vector();
  std::string Name();
  // One of the values NextValues just gave, read as an integer (0 for "").
  int ToInteger(const std::string& value);
  // Reads a count line and checks that `count` blocks of `linesPerBlock`
  // lines fit in what is left of the file; `limit` bounds it further. False
  // (the count is then 0) for a negative count or one that does not fit.
  bool TakeCount(int linesPerBlock, int limit, int* count);

  size_t LinesLeft() const { return m_lines.size() - m_next; }
  const std::string& GetName() const { return m_name; }

  // Whether a value did not read; the log line ReportFault writes says which.
  bool Failed() const { return !m_fault.empty(); }
  // Logs the first fault as ReportMalformed does; returns false.
  bool ReportFault() const;

 private:
  struct Line {
    std::string text;
    int number = 0;  // in the file, from 1
  };
  // The first value of the next line; empty past the end.
  std::string FirstValue();
  // The value (of the line just read) as an integer, 0 when it is empty;
  // nothing, with the fault noted, when it does not read.
  std::optional<int32_t> CheckedInteger(const std::string& value);
  std::optional<int32_t> NextInteger();
  void NoteFault(const std::string& value);

  std::string m_name;
  std::vector<Line> m_lines;
  size_t m_next = 0;
  std::string m_fault;
};

// Writes "<what> in \"<file>\" is malformed: <reason>" to the log; returns false.
bool ReportMalformed(const std::string& file, const char* reason);
