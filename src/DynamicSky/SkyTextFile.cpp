/*
 * Reads the sky's text files line by line and turns their values into checked numbers, names and
 * counts. Load or SetText fills m_lines with each line's text and its line number in the file, and
 * resets the cursor and the fault. Each reader takes the next line through NextValues, drops its
 * key word and converts what follows. A value that does not read becomes 0, and the first such
 * value is recorded with its line number in m_fault, which Failed and ReportFault expose.
 * TakeCount bounds counts by the lines still unread.
 */
#include "DynamicSky/SkyTextFile.h"

#include <cmath>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"

namespace {

constexpr char kSkyFolder[] = "Data\\Clouds\\";

}  // namespace

bool SkyTextFile::Load(const std::string& name) {
  m_name = name;
  CPFileReader reader(kSkyFolder + name, false);
  // The state is emptied on failure, so later reads give empty values, never lines from a file
  // read earlier.
  if (::Failed(reader.Load())) {
    m_lines.clear();
    m_next = 0;
    m_fault.clear();
    return false;
  }
  // SetText copies the bytes into line strings, so nothing refers to the reader's buffer after
  // this call.
  SetText(name, reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
  return true;
}

void SkyTextFile::SetText(const std::string& name, const char* text, size_t size) {
  m_name = name;
  m_lines.clear();
  m_next = 0;
  m_fault.clear();
  CPTextReader lines(text, size, kSkyFolder + name);
  std::string line;
  while (lines.ReadLine(line)) {
    // The text reader's line number is stored with each line, so NoteFault can name the line as it
    // stands in the file.
    m_lines.push_back({line, lines.GetLineNumber()});
  }
}

std::vector<std::string> SkyTextFile::NextValues() {
  std::vector<std::string> values;
  if (m_next >= m_lines.size()) {
    return values;
  }
  // The cursor advances even for a line with no values, so each call consumes exactly one line.
  CPTokenizer tokenizer(m_lines[m_next++].text, " ", true);
  std::string field;
  tokenizer.Next(field);  // the key word
  while (tokenizer.Next(field)) {
    values.push_back(field);
  }
  return values;
}

std::string SkyTextFile::FirstValue() {
  std::vector<std::string> values = NextValues();
  return values.empty() ? std::string() : std::move(values[0]);
}

void SkyTextFile::NoteFault(const std::string& value) {
  if (m_fault.empty()) {
    // NextValues has moved past the line the value came from.
    m_fault = "line " + std::to_string(m_lines[m_next - 1].number) + ": \"" + value +
              "\" is not a number within range";
  }
}

namespace {

// A real of a sky file: 0 for no value; nothing for a value that does not
// read or lies out of range.
std::optional<float> SkyReal(const std::string& value) {
  // An absent value reads as 0 without a fault, so a short line is not an error.
  if (value.empty()) {
    return 0.0f;
  }
  const std::optional<float> number = ReadFloat(value);
  // A value that parses but lies beyond the bound, such as 2e9, is refused like one that does not
  // parse at all.
  if (!number || std::abs(*number) > kMaxSkyNumber) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

float SkyTextFile::Number() {
  const std::string value = FirstValue();
  const std::optional<float> number = SkyReal(value);
  if (!number) {
    NoteFault(value);
  }
  // A refused value gives 0 so that loading can go on to the caller's next Failed check.
  return number.value_or(0.0f);
}

std::optional<int32_t> SkyTextFile::CheckedInteger(const std::string& value) {
  if (value.empty()) {
    return 0;
  }
  const std::optional<int32_t> number = ReadInt(value);
  if (!number) {
    NoteFault(value);
  }
  return number;
}

std::optional<int32_t> SkyTextFile::NextInteger() {
  return CheckedInteger(FirstValue());
}

int SkyTextFile::Integer() {
  return NextInteger().value_or(0);
}

int SkyTextFile::ToInteger(const std::string& value) {
  return CheckedInteger(value).value_or(0);
}

PVector3 SkyTextFile::Vector() {
  const std::vector<std::string> values = NextValues();
  float v[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < values.size(); ++i) {
    const std::optional<float> number = SkyReal(values[i]);
    if (!number) {
      NoteFault(values[i]);
    }
    v[i] = number.value_or(0.0f);
  }
  return PVector3(v[0], v[1], v[2]);
}

std::string SkyTextFile::Name() {
  const std::vector<std::string> values = NextValues();
  return values.empty() ? std::string() : values[0];
}

bool SkyTextFile::TakeCount(int linesPerBlock, int limit, int* count) {
  const std::optional<int32_t> read = NextInteger();
  *count = 0;
  // A count that did not read, a negative count or one above limit all return false with *count
  // still 0.
  if (!read || *read < 0 || *read > limit) {
    return false;
  }
  const int value = *read;
  // Dividing instead of multiplying keeps the check from overflowing. With 10 lines left and 3
  // lines per block, 10 / 3 = 3, so a count of 4 is refused. A linesPerBlock of 0 or less skips
  // this check.
  if (linesPerBlock > 0 && size_t(value) > LinesLeft() / size_t(linesPerBlock)) {
    return false;
  }
  *count = value;
  return true;
}

bool SkyTextFile::ReportFault() const {
  return ReportMalformed(m_name, m_fault.c_str());
}

bool ReportMalformed(const std::string& file, const char* reason) {
  CPLog::Instance().Write(0, "Sky file \"%s\" is malformed: %s\n", file.c_str(), reason);
  // It always returns false, so loaders can return the call directly as their failure.
  return false;
}
