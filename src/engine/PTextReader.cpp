/*
 * Reads a caller-owned buffer byte by byte into logical lines, keeping the block-comment state and
 * the raw line count across ReadLine calls.
 */
#include "engine/PTextReader.h"

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "platform/Utf8.h"

CPTextReader::CPTextReader(const void* text, size_t size, std::string_view source)
    : m_data(static_cast<const char*>(text)), m_size(text ? size : 0) {
  const TextStart start = ExamineTextStart(m_data, m_size);
  m_position = start.markBytes;
  if (start.utf16) {
    m_utf16 = true;
    // Putting the position at the end makes the first ReadLine give no line.
    m_position = m_size;
    const std::string name(source);
    CPLog::Instance().Write(
        0, "%s is UTF-16 text, which the game does not read: save it as UTF-8\n", name.c_str());
  }
}

bool CPTextReader::ReadLine(std::string& line) {
  for (;;) {
    m_line.clear();
    ++m_rawLines;
    while (m_position < m_size) {
      const char c = m_data[m_position++];
      if (c == '\n' || c == '\0') {
        break;
      }
      m_line += c;
    }
    if (m_line.find("//") != std::string::npos) {
      m_line.clear();
    }
    if (m_line.find("/*") != std::string::npos) {
      m_inComment = true;
    }
    if (m_line.find("*/") != std::string::npos) {
      m_inComment = false;
      m_line.clear();
    }
    if (m_inComment) {
      m_line.clear();
    }
    TrimString(m_line);
    m_plain = true;
    if (m_line.size() >= 2 && m_line.front() == '[' && m_line.back() == ']') {
      // An empty section name would otherwise end the file early.
      m_line = m_line.substr(1, m_line.size() - 2);
      m_plain = m_line.empty();
    }
    // Empty lines loop on; at the text's end the loop stops even on an empty line, which makes
    // ReadLine answer false.
    if (!m_line.empty() || m_position >= m_size) {
      break;
    }
  }
  // The raw count includes dropped and blank lines, so the number matches the line in the file.
  m_lineNumber = m_rawLines;
  line = m_line;
  return !line.empty();
}
