/*
 * Cuts delimited text into fields. NextField first tries to take a field as a plain slice up to
 * the delimiter; on meeting a double quote it restarts that field and builds it piecewise with
 * quote handling. SplitFields tries the header's one-character fast path and falls back to
 * NextField when that path meets a quote, while CPTokenizer and the vector-returning SplitFields
 * step NextField over a trimmed copy of the text.
 */
#include "engine/PTokenizer.h"

#include <cstring>

bool NextField(std::string_view text, std::string_view delimiter, bool quotes, size_t& position,
               std::string& field) {
  field.clear();
  const size_t size = text.size();
  if (position >= size) {
    return false;
  }
  const char* data = text.data();
  const size_t delimiterSize = delimiter.size();
  // Never matches when the delimiter is empty.
  const int lead = delimiterSize ? static_cast<unsigned char>(delimiter[0]) : -1;
  const auto delimiterAt = [&](size_t at) {
    return static_cast<unsigned char>(data[at]) == lead && size - at >= delimiterSize &&
           std::memcmp(data + at, delimiter.data(), delimiterSize) == 0;
  };
  // A field without quotes is a slice of the text: trimmed and copied once.
  const size_t start = position;
  while (position < size && !(quotes && data[position] == '"')) {
    if (delimiterAt(position)) {
      const std::string_view raw(data + start, position - start);
      // A field of exactly one blank is kept as it is, where trimming would empty it.
      field.assign(raw == " " ? raw : TrimmedView(raw));
      position += delimiterSize;
      return true;
    }
    ++position;
  }
  if (position == size) {
    const std::string_view raw(data + start, size - start);
    field.assign(raw == " " ? raw : TrimmedView(raw));
    return true;
  }
  // A quote: the field is built character by character from its start.
  position = start;
  bool inQuotes = false;
  // Plain characters are appended in runs, not one by one.
  size_t run = position;
  while (position < size) {
    const char c = data[position];
    if (quotes && c == '"') {
      field.append(data + run, position - run);
      // Inside quotes a doubled quote yields one quote, so "a""b" gives a"b.
      if (inQuotes && position + 1 < size && data[position + 1] == '"') {
        field += '"';
        ++position;
      } else {
        inQuotes = !inQuotes;
      }
      run = ++position;
      continue;
    }
    if (!inQuotes && delimiterAt(position)) {
      field.append(data + run, position - run);
      position += delimiterSize;
      run = position;
      break;
    }
    ++position;
  }
  if (run < position) {
    field.append(data + run, position - run);
  }
  // Trims in place, erasing the tail before the head so that the offset stays valid.
  if (field != " ") {
    const std::string_view trimmed = TrimmedView(field);
    if (trimmed.size() != field.size()) {
      const size_t offset = size_t(trimmed.data() - field.data());
      field.erase(offset + trimmed.size());
      field.erase(0, offset);
    }
  }
  return true;
}

void SplitFields(std::string_view text, std::string_view delimiter, bool quotes,
                 std::vector<std::string>& fields) {
  text = TrimmedView(text);
  size_t count = 0;
  size_t position = 0;
  // The common case, cut as NextField cuts it without its general checks.
  if (delimiter.size() == 1 &&
      ForEachPlainField(text, delimiter[0], quotes, [&](std::string_view field) {
        if (count == fields.size()) {
          fields.emplace_back();
        }
        fields[count++].assign(field);
      })) {
    fields.resize(count);
    return;
  }
  // The fast path may already have stored fields before it met a quote, so refilling starts again
  // from the first slot.
  count = 0;
  while (true) {
    // A slot is added before each call so that NextField reuses its storage; the final failing
    // call leaves one extra slot, which resize drops.
    if (count == fields.size()) {
      fields.emplace_back();
    }
    if (!NextField(text, delimiter, quotes, position, fields[count])) {
      break;
    }
    ++count;
  }
  fields.resize(count);
}

CPTokenizer::CPTokenizer(const std::string& text, const std::string& delimiter, bool quotes)
    : m_text(TrimmedView(text)), m_delimiter(delimiter), m_quotes(quotes) {}

bool CPTokenizer::Next(std::string& token) {
  return NextField(m_text, m_delimiter, m_quotes, m_position, token);
}

std::vector<std::string> SplitFields(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> fields;
  CPTokenizer tokenizer(text, delimiter, true);
  std::string field;
  while (tokenizer.Next(field)) {
    fields.push_back(field);
  }
  return fields;
}
