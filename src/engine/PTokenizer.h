// Splits a string into fields at a delimiter (matched as a whole string).
//
// Every delimiter separates, so repeated delimiters give empty fields ("a,,b"
// gives "a", "", "b"), while a trailing one gives no trailing field ("a," gives
// "a"). With `quotes`, text between double quotes belongs to the field whatever
// it holds, "" inside quotes is one double quote, and the quote characters
// themselves are dropped. Each field is trimmed unless it is exactly one blank.
// An empty delimiter never matches: the whole text is one field.
// Main thread only.
#pragma once

#include <string>

#include "engine/PObject.h"

class CPTokenizer : public CPObject {
 public:
  // The text is copied and trimmed.
  CPTokenizer(const std::string& text, const std::string& delimiter, bool quotes);

  // The next field into `token`; false (and `token` empty) when the text is
  // used up.
  bool Next(std::string& token);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPTokenizer"; }

 private:
  bool DelimiterAt(size_t position) const;

  std::string m_text;
  std::string m_delimiter;
  bool m_quotes;
  size_t m_position = 0;
};
