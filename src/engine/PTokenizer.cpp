#include "engine/PTokenizer.h"

#include "engine/Helpers.h"

CPTokenizer::CPTokenizer(const std::string& text, const std::string& delimiter, bool quotes)
    : m_text(text), m_delimiter(delimiter), m_quotes(quotes) {
  TrimString(m_text);
}

bool CPTokenizer::DelimiterAt(size_t position) const {
  return !m_delimiter.empty() && m_text.compare(position, m_delimiter.size(), m_delimiter) == 0;
}

bool CPTokenizer::Next(std::string& token) {
  token.clear();
  if (m_position >= m_text.size()) {
    return false;
  }
  bool inQuotes = false;
  while (m_position < m_text.size()) {
    const char c = m_text[m_position];
    if (m_quotes && c == '"') {
      if (inQuotes && m_position + 1 < m_text.size() && m_text[m_position + 1] == '"') {
        token += '"';
        ++m_position;
      } else {
        inQuotes = !inQuotes;
      }
    } else if (!inQuotes && DelimiterAt(m_position)) {
      m_position += m_delimiter.size();
      break;
    } else {
      token += c;
    }
    ++m_position;
  }
  if (token != " ") {
    TrimString(token);
  }
  return true;
}
