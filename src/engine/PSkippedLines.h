// The log lines of a text reader that skips lines it cannot read: each names
// the file and the line's number. A file of junk could hold thousands of such
// lines, so after the first kMaxLogged the rest are only counted, in one line
// written when the reader is done (Finish, or the destructor).
#pragma once

#include <string>

class CPSkippedLines {
 public:
  static constexpr int kMaxLogged = 20;

  // `source` names the file in every line ("config.cfg").
  explicit CPSkippedLines(std::string source);
  ~CPSkippedLines();
  CPSkippedLines(const CPSkippedLines&) = delete;
  CPSkippedLines& operator=(const CPSkippedLines&) = delete;

  // Logs "<source>: line <number>: <why>". `why` may hold text from the file.
  void Skip(int number, const std::string& why);
  // Writes the count of the lines that were not logged, once.
  void Finish();
  int GetCount() const { return m_count; }

 private:
  std::string m_source;
  int m_count = 0;
  bool m_finished = false;
};
