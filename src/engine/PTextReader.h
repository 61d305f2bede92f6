// Cuts a text buffer into logical lines, the way every text data file is read.
//
// A raw line ends at a line feed or a NUL byte. A line holding "//" anywhere is
// dropped whole; a line holding "/*" opens a comment block that drops every
// line up to and including the next line holding "*/" (a "/*" or "*/" on a line
// with "//" does not count). Lines are trimmed (space, tab, CR, LF) and empty
// ones skipped. "[name]" is a section line: ReadLine gives "name" and
// IsPlainLine is false until the next line; "[]" is skipped like a blank line.
//
// A UTF-8 byte-order mark at the start is skipped. A text whose byte-order mark
// says UTF-16 gives no line at all, with a log line naming the source (every
// reader names its file, so that the player learns which one to save again).
//
// The buffer is not copied: the caller keeps it alive while reading (normally
// the CPFileReader's data). Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/PObject.h"

class CPTextReader : public CPObject {
 public:
  // `source` names the text in the log line that refuses UTF-16 (a file name).
  CPTextReader(const void* text, size_t size, std::string_view source);

  // The next logical line into `line`; false (and `line` empty) when no
  // further non-empty line remains.
  bool ReadLine(std::string& line);
  // False when the line just produced was a section line.
  bool IsPlainLine() const { return m_plain; }
  // The line number in the file (from 1) of the line just produced, so that
  // readers can name a bad line.
  int GetLineNumber() const { return m_lineNumber; }
  // Whether the text was refused as UTF-16 (and so gives no line).
  bool IsUtf16() const { return m_utf16; }

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPTextReader"; }

 private:
  const char* m_data;
  size_t m_size;
  size_t m_position = 0;
  std::string m_line;
  bool m_inComment = false;
  bool m_plain = true;
  int m_rawLines = 0;
  int m_lineNumber = 0;
  bool m_utf16 = false;
};
