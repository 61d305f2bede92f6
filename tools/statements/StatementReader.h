// Reads a data tool's text description one statement a line: "#" starts a
// comment, blank lines are skipped, and failure messages name the line.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

class StatementReader {
 public:
  explicit StatementReader(const std::string& text) : m_lines(text) {}

  // The next statement's first word into `word`, the rest of its line left
  // in `words`; false at the end of the text.
  bool Next(std::string& word, std::istringstream& words) {
    while (std::getline(m_lines, m_line)) {
      ++m_number;
      m_line.resize(std::min(m_line.size(), m_line.find('#')));
      words.clear();
      words.str(m_line);
      if (words >> word) {
        return true;
      }
    }
    return false;
  }

  // The current line without its comment.
  const std::string& Line() const { return m_line; }
  // "line N: what", N the current line's number.
  std::string Where(const std::string& what) const {
    return "line " + std::to_string(m_number) + ": " + what;
  }

 private:
  std::istringstream m_lines;
  std::string m_line;
  int m_number = 0;
};
