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

// Blanks, tabs and line ends: what trimming removes.
inline bool IsFieldBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text without leading and trailing blanks, tabs and line ends. Inline:
// every command parameter a script reads is trimmed.
inline std::string_view TrimmedView(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsFieldBlank(text[first])) {
    ++first;
  }
  while (last > first && IsFieldBlank(text[last - 1])) {
    --last;
  }
  return text.substr(first, last - first);
}

// The field of an already trimmed text that starts at `position` into `field`
// (its storage reused), moving `position` past it and its delimiter; false (and
// `field` empty) when the text is used up.
bool NextField(std::string_view text, std::string_view delimiter, bool quotes, size_t& position,
               std::string& field);

// The fields of an already trimmed text split at a one-character delimiter,
// each handed to `take` as a slice of the text: no copy, so the command
// parameters reach scripts straight from their text. With `quotes`, it stops
// at the first double quote and answers false: such a text is split by
// SplitFields' general rules.
template <class Take>
bool ForEachPlainField(std::string_view text, char delimiter, bool quotes, Take&& take) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t start = 0;
  // Parameters are short: one plain pass beats calls to memchr.
  for (size_t at = 0; at < size; ++at) {
    const char c = data[at];
    if (c == delimiter) {
      const std::string_view raw(data + start, at - start);
      take(raw == " " ? raw : TrimmedView(raw));
      start = at + 1;
    } else if (quotes && c == '"') {
      return false;
    }
  }
  // A trailing delimiter gives no trailing field.
  if (start < size) {
    const std::string_view raw(data + start, size - start);
    take(raw == " " ? raw : TrimmedView(raw));
  }
  return true;
}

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
