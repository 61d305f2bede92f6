/*
 * Checks the entries of one weapons line for a shot kind. Every reader looks its entry up through
 * Entry, and Fail keeps only the first reason, so later reads on a refused list still return 0 or
 * empty without hiding why. Values outside a kind's range are clamped and logged as notes, not
 * failures. Positions in messages count from 1 and are shifted by m_first.
 */
#include "weapons/PShotParams.h"

#include <algorithm>

#include "engine/Helpers.h"
#include "engine/PTokenizer.h"

void CPShotParamReader::Fail(const std::string& reason) {
  if (m_error.empty()) {
    m_error = reason;
  }
}

void CPShotParamReader::RequireCount(size_t count) {
  if (m_params.size() < count) {
    // Example: m_first 2, three entries and a count of 6 give "5 parameters where the kind reads
    // 8".
    Fail(std::to_string(m_first + m_params.size()) + " parameters where the kind reads " +
         std::to_string(m_first + count) + " (the launch sound last)");
  }
}

const std::string* CPShotParamReader::Entry(size_t index, const char* what) {
  if (index >= m_params.size()) {
    Fail("parameter " + std::to_string(m_first + index + 1) + " (" + what + ") is missing");
    return nullptr;
  }
  return &m_params[index];
}

std::string CPShotParamReader::Text(size_t index, const char* what, bool mayBeEmpty) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return {};
  }
  if (entry->empty() && !mayBeEmpty) {
    Fail("parameter " + std::to_string(m_first + index + 1) + " (" + what + ") is empty");
  }
  return *entry;
}

std::optional<float> CPShotParamReader::ReadNumber(size_t index, const char* what) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return std::nullopt;
  }
  const std::optional<float> value = ReadFloat(*entry);
  if (!value) {
    Fail(Named(index, what) + " is no number");
  }
  return value;
}

std::optional<int32_t> CPShotParamReader::ReadWhole(size_t index, const char* what) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return std::nullopt;
  }
  const std::optional<int32_t> value = ReadInt(*entry);
  if (!value) {
    Fail(Named(index, what) + " is no whole number");
  }
  return value;
}

// Indexes m_params unchecked, so it runs only once Entry has found the index present.
std::string CPShotParamReader::Named(size_t index, const char* what) const {
  return "parameter " + std::to_string(m_first + index + 1) + " (" + what + ") \"" +
         m_params[index] + "\"";
}

void CPShotParamReader::Note(size_t index, const char* what, const std::string& taken,
                             const std::string& low, const std::string& high) {
  m_notes.push_back(Named(index, what) + " taken as " + taken + " (the kind uses " + low + " to " +
                    high + ")");
}

float CPShotParamReader::Number(size_t index, const char* what) {
  return Float(index, what, -kMaxDataCoordinate, kMaxDataCoordinate);
}

float CPShotParamReader::Float(size_t index, const char* what, float low, float high) {
  const std::optional<float> value = ReadNumber(index, what);
  if (!value) {
    return 0;
  }
  // Example: low 0, high 10 and "15" written give 10 and a note; an unchanged value leaves no
  // note.
  const float taken = std::clamp(*value, low, high);
  if (taken != *value) {
    Note(index, what, FloatToString(taken), FloatToString(low), FloatToString(high));
  }
  return taken;
}

float CPShotParamReader::FloatAbove(size_t index, const char* what, float floor, float low,
                                    float high) {
  const std::optional<float> value = ReadNumber(index, what);
  // The entry is read twice, here for the floor and in Float for the range. A missing or
  // non-numeric entry fails on the first read, and the second read adds nothing because only the
  // first reason is kept. With floor 0, "0" is refused and "0.5" passes.
  if (value && *value <= floor) {
    Fail(Named(index, what) + " is not above " + FloatToString(floor));
  }
  return value && *value > floor ? Float(index, what, low, high) : 0.0f;
}

int32_t CPShotParamReader::Int(size_t index, const char* what, int32_t low, int32_t high) {
  const std::optional<int32_t> value = ReadWhole(index, what);
  if (!value) {
    return 0;
  }
  const int32_t taken = std::clamp(*value, low, high);
  if (taken != *value) {
    Note(index, what, std::to_string(taken), std::to_string(low), std::to_string(high));
  }
  return taken;
}

int32_t CPShotParamReader::IntAtLeast(size_t index, const char* what, int32_t least, int32_t high) {
  const std::optional<int32_t> value = ReadWhole(index, what);
  // Same pattern: a value below `least` refuses the list, and one above `high` is clamped with a
  // note.
  if (value && *value < least) {
    Fail(Named(index, what) + " is below " + std::to_string(least));
  }
  return value && *value >= least ? Int(index, what, least, high) : 0;
}

PColorValue CPShotParamReader::Color(size_t index, const char* what) {
  const std::vector<std::string> rgb = SplitFields(Text(index, what), ",");
  // IsGood covers the whole reader, so an earlier failure on another entry also ends here with
  // black.
  if (!IsGood()) {
    return {};
  }
  CPShotParamReader parts(rgb);
  // The sub-reader numbers fields from 1 in its own reasons; all three are still read after a
  // wrong count, and the count reason stays the one kept.
  if (rgb.size() != 3) {
    parts.Fail("not three numbers \"r,g,b\"");
  }
  PColorValue color;
  color.r = parts.Number(0, "red");
  color.g = parts.Number(1, "green");
  color.b = parts.Number(2, "blue");
  color.a = 1;
  for (const std::string& note : parts.GetNotes()) {
    m_notes.push_back(Named(index, what) + ": " + note);
  }
  if (!parts.IsGood()) {
    Fail("parameter " + std::to_string(m_first + index + 1) + " (" + what +
         "): " + parts.GetError());
    return {};
  }
  return color;
}
