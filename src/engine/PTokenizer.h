// Splits a string into fields at a delimiter (matched as a whole string).
//
// Every delimiter separates, so repeated delimiters give empty fields ("a,,b"
// gives "a", "", "b"), while a trailing one gives no trailing field ("a," gives
// "a"). With `quotes`, text between double quotes belongs to the field whatever
// it holds, "" inside quotes is one double quote, and the quote characters
// themselves are dropped. Each field is trimmed unless it is exactly one blank.
// An empty delimiter never matches: the whole text is one field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/PObject.h"

// The text without leading and trailing blanks, tabs and line ends.
std::string_view TrimmedView(std::string_view text);

// The field of an already trimmed text that starts at `position` into `field`
// (its storage reused), moving `position` past it and its delimiter; false (and
// `field` empty) when the text is used up.
bool NextField(std::string_view text, std::string_view delimiter, bool quotes, size_t& position,
               std::string& field);

// Every field of the text (trimmed first) into `fields`, reusing the storage of
// the strings already there.
void SplitFields(std::string_view text, std::string_view delimiter, bool quotes,
                 std::vector<std::string>& fields);

// The same splitting one field at a time, for readers of files. Main thread
// only.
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
  std::string m_text;
  std::string m_delimiter;
  bool m_quotes;
  size_t m_position = 0;
};

// Every field of the text split at the delimiter, quotes honoured.
std::vector<std::string> SplitFields(const std::string& text, const std::string& delimiter);
