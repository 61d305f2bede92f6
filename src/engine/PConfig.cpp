/*
 * Binds each setting of g_Settings to its key in the configuration file and moves values between
 * the two as text. A fixed table pairs each key with a member pointer into CPSettings; the
 * constructor turns every row into an integer or float dator pointing at that member and registers
 * it by name, keeping first-registration order. Load confines and opens the file, Read splits it
 * into lines, ParseLine turns each into a name, value and mode, and Apply hands them to the named
 * dator. m_saved holds g_Settings as last read or written, so HasUnsavedChanges compares raw bytes
 * and Save writes every binding in registration order.
 */
#include "engine/PConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PSkippedLines.h"
#include "engine/files/PFileWriter.h"
#include "platform/PathResolver.h"
#include "platform/Utf8.h"

CPSettings g_Settings;
// Set by the constructor; the destructor clears it only while it still points at the object being
// destroyed.
CPConfig* CPConfig::s_instance = nullptr;

namespace {

// Exactly one of the two member pointers is set per row; RegisterKeys makes a float dator whenever
// integer is null.
struct KeyRow {
  const char* name;
  int32_t CPSettings::*integer;
  float CPSettings::*real;
};

// Row order is the registration order, so Save writes the keys in this order, and a row's index is
// also its slot in s_keyDators.
constexpr KeyRow kKeys[] = {
    {"screenWidth", &CPSettings::screenWidth, nullptr},
    {"screenHeight", &CPSettings::screenHeight, nullptr},
    {"screenBPP", &CPSettings::screenBPP, nullptr},
    {"fullScreen", &CPSettings::fullScreen, nullptr},
    {"weight_div", &CPSettings::weight_div, nullptr},
    {"static", &CPSettings::staticScene, nullptr},
    {"rolling", &CPSettings::rolling, nullptr},
    {"texlod", &CPSettings::texlod, nullptr},
    {"quadlevels", &CPSettings::quadlevels, nullptr},
    {"bboxes", &CPSettings::bboxes, nullptr},
    {"channels", &CPSettings::channels, nullptr},
    {"frequency", &CPSettings::frequency, nullptr},
    {"bitrate", &CPSettings::bitrate, nullptr},
    {"soundVolume", nullptr, &CPSettings::soundVolume},
    {"musicVolume", nullptr, &CPSettings::musicVolume},
    {"mouse", nullptr, &CPSettings::mouse},
    {"plane", nullptr, &CPSettings::plane},
    {"cam_speed", &CPSettings::cam_speed, nullptr},
    {"distance", &CPSettings::distance, nullptr},
    {"startmenu", &CPSettings::startmenu, nullptr},
    {"friction", nullptr, &CPSettings::friction},
    {"restitution", nullptr, &CPSettings::restitution},
    {"shadows", &CPSettings::shadows, nullptr},
    {"bloom", &CPSettings::bloom, nullptr},
    {"lensflare", &CPSettings::lensflare, nullptr},
    {"dust", &CPSettings::dust, nullptr},
    {"wheel", &CPSettings::wheel, nullptr},
    {"psystems", &CPSettings::psystems, nullptr},
    {"weather", &CPSettings::weather, nullptr},
    {"blur", &CPSettings::blur, nullptr},
    {"contrast", &CPSettings::contrast, nullptr},
    {"aniso", nullptr, &CPSettings::aniso},
    {"scriptSeconds", &CPSettings::scriptSeconds, nullptr},
    {"scriptMegabytes", &CPSettings::scriptMegabytes, nullptr},
};
constexpr size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
// Together with the size check before HasUnsavedChanges, this ties the table to CPSettings: 34
// members of four bytes each.
static_assert(kKeyCount == 34);

// The store's own reference to each of its dators, dropped by ReleaseKeys.
CPSmartPtr<CPDator> s_keyDators[kKeyCount];

// A line keeps at most this many characters; the next character before its newline marks the whole
// line as too long.
constexpr size_t kMaxLineLength = 1023;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the text, after leading blanks, starts with a number that the
// stream conversions read: an optional sign, then a digit (or, for decimals,
// a point and a digit).
bool StartsWithNumber(const std::string& text, bool decimal) {
  // Example: "  -.5" skips the blanks and the sign and stops at '.', so it counts only as a
  // decimal; "+" alone counts as neither.
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) {
    ++i;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  if (i < text.size() && IsDigit(text[i])) {
    return true;
  }
  return decimal && i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
}

// Summing in 64 bits cannot overflow, so the clamp sees the true sum: 2147483647 + 1 stays
// 2147483647.
int32_t SaturatingAdd(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The default accepts any text, so only dator kinds that override it make ParseLine reject a
// value.
bool CPDator::IsValue(const std::string&) const {
  return true;
}

// Compares the text form, not the value: a float dator holding 0.5 does not equal "0.50".
bool CPDator::Equals(const std::string& value) const {
  std::string text;
  ToString(text);
  return text == value;
}

void CPIntDator::Set(const std::string& value) {
  // The number check comes first, so text such as "abc" leaves the variable untouched rather than
  // setting it.
  if (StartsWithNumber(value, false)) {
    *m_variable = ParseInt(value);
  }
}

void CPIntDator::Add(const std::string& value) {
  if (StartsWithNumber(value, false)) {
    *m_variable = SaturatingAdd(*m_variable, ParseInt(value));
  }
}

void CPIntDator::Subtract(const std::string& value) {
  if (StartsWithNumber(value, false)) {
    *m_variable = SaturatingAdd(*m_variable, -static_cast<int64_t>(ParseInt(value)));
  }
}

void CPIntDator::ToString(std::string& out) const {
  out = IntToString(*m_variable);
}

bool CPIntDator::IsValue(const std::string& value) const {
  return ReadInt(value).has_value();
}

void CPFloatDator::Set(const std::string& value) {
  if (StartsWithNumber(value, true)) {
    *m_variable = ParseFloat(value);
  }
}

void CPFloatDator::Add(const std::string& value) {
  if (StartsWithNumber(value, true)) {
    *m_variable += ParseFloat(value);
  }
}

void CPFloatDator::Subtract(const std::string& value) {
  if (StartsWithNumber(value, true)) {
    *m_variable -= ParseFloat(value);
  }
}

void CPFloatDator::ToString(std::string& out) const {
  out = FloatToString(*m_variable);
}

bool CPFloatDator::IsValue(const std::string& value) const {
  return ReadFloat(value).has_value();
}

// The snapshot is taken before any key is registered or file read, so the built-in defaults count
// as saved.
CPConfig::CPConfig() : m_saved(g_Settings) {
  s_instance = this;
  RegisterKeys();
}

CPConfig::~CPConfig() {
  // Clearing m_map here, ahead of member destruction (which would destroy m_owned first), drops
  // the map's references while the dators m_owned deletes still exist.
  ReleaseKeys();
  m_map.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPConfig::RegisterKeys() {
  for (size_t i = 0; i < kKeyCount; ++i) {
    const KeyRow& row = kKeys[i];
    if (row.integer) {
      // m_owned deletes the dator; s_keyDators and m_map each hold a CPSmartPtr to it as well.
      m_owned.push_back(std::make_unique<CPIntDator>(&(g_Settings.*row.integer)));
    } else {
      m_owned.push_back(std::make_unique<CPFloatDator>(&(g_Settings.*row.real)));
    }
    s_keyDators[i] = m_owned.back().get();
    Register(row.name, m_owned.back().get());
  }
}

void CPConfig::Register(const std::string& name, CPDator* dator) {
  // A repeated name is rebound to the new dator but keeps its first place in m_order, so Save
  // writes each name once.
  auto [it, inserted] = m_map.try_emplace(name);
  it->second = dator;
  if (inserted) {
    m_order.push_back(name);
  }
}

void CPConfig::ReleaseKeys() {
  for (CPSmartPtr<CPDator>& key : s_keyDators) {
    key = nullptr;
  }
}

CPDator* CPConfig::GetDator(const std::string& name) const {
  auto it = m_map.find(name);
  return it == m_map.end() ? nullptr : it->second.Get();
}

void CPConfig::Load(const std::string& fileName) {
  const ConfinedPath confined = ConfineGamePath(fileName, PathUse::kRead);
  // A refused path and a file that cannot be opened are logged; a file that is simply absent
  // returns silently.
  if (const char* refusal = DescribeRefusal(confined.verdict)) {
    CPLog::Instance().Write(0, "%s not read: %s; every setting keeps its value\n", fileName.c_str(),
                            refusal);
    return;
  }
  if (!confined.found) {
    return;
  }
  std::FILE* file = std::fopen(confined.disk.c_str(), "rb");
  if (!file) {
    CPLog::Instance().Write(0, "%s not read: %s; every setting keeps its value\n", fileName.c_str(),
                            std::strerror(errno));
    return;
  }
  Read(file, fileName);
  std::fclose(file);
  // After a UTF-16 refusal no line was applied, so this snapshot equals the one before.
  m_saved = g_Settings;
}

void CPConfig::Read(std::FILE* stream, const std::string& source) {
  // Characters gather into line until each '\n'; apply then handles the line and resets it, and
  // the counter gives the logged line numbers starting at 1.
  CPSkippedLines skipped(source);
  std::string line, problem;
  int number = 1;
  bool tooLong = false;
  const auto apply = [&] {
    // Only the first line is examined: a byte-order mark is erased before parsing, and UTF-16
    // stops the read with no line applied.
    if (number == 1) {
      // The first line shows how an editor saved the file.
      const TextStart start = ExamineTextStart(line.data(), line.size());
      if (start.utf16) {
        m_fileRefused = true;
        CPLog::Instance().Write(0,
                                "%s is UTF-16 text, which the game does not read: save it as "
                                "UTF-8; every setting keeps its value\n",
                                source.c_str());
        return false;
      }
      line.erase(0, start.markBytes);
    }
    if (tooLong) {
      skipped.Skip(number, "longer than " + std::to_string(kMaxLineLength) + " characters");
    } else if (!ParseLine(line, &problem)) {
      skipped.Skip(number, problem);
    }
    line.clear();
    tooLong = false;
    ++number;
    return true;
  };
  for (int c; (c = std::fgetc(stream)) != EOF;) {
    if (c != '\n') {
      // A line too long for the file's format is dropped whole, so that its
      // tail cannot pass for a line of its own.
      tooLong = tooLong || line.size() >= kMaxLineLength;
      if (!tooLong) {
        line += static_cast<char>(c);
      }
      continue;
    }
    if (!apply()) {
      return;
    }
  }
  // Applies a last line that has no newline; after a trailing newline the line is empty and passes
  // as blank.
  apply();
}

bool CPConfig::ParseLine(const std::string& line, std::string* problem) {
  std::string ignored;
  // Without a caller's string, the reason goes into a local that is dropped.
  problem = problem ? problem : &ignored;
  problem->clear();
  std::string blank = line;
  if (TrimString(blank).empty()) {
    return true;
  }
  int mode = 0;
  size_t start = 0;
  // The sign counts only as the very first character; after a leading blank it stays part of the
  // name, which then matches no key.
  if (line[0] == '+' || line[0] == '-') {
    mode = line[0] == '+' ? 1 : -1;
    start = 1;
  }
  std::string name, value;
  const size_t equals = line.find('=', start);
  if (equals != std::string::npos) {
    name = line.substr(start, equals - start);
    value = line.substr(equals + 1);
  } else {
    name = line.substr(start);
    // Without '=', "+key" sets 1 and "-key" or a bare "key" sets 0.
    value.assign(1, mode == 1 ? '1' : '0');
  }
  TrimString(name);
  TrimString(value);
  const CPDator* dator = GetDator(name);
  if (!dator) {
    *problem = "no setting is named \"" + name + "\"; the line is skipped";
    return false;
  }
  // List dators skip the whole-value check here; each item goes to Set, Add or Subtract unchecked.
  if (!dator->IsList() && !dator->IsValue(value)) {
    *problem = "\"" + value + "\" is no value for " + name + "; it keeps its value";
    return false;
  }
  Apply(name, value, mode);
  return true;
}

void CPConfig::Apply(const std::string& name, const std::string& value, int mode) {
  CPDator* dator = GetDator(name);
  if (!dator) {
    return;
  }
  // For a non-list dator the mode is ignored: "+key = 5" sets 5, not adds it.
  if (!dator->IsList()) {
    dator->Set(value);
    return;
  }
  // Items are split at each ';'; "1;2;" yields "1", "2" and a final empty item, which is passed on
  // as well.
  for (size_t start = 0;;) {
    const size_t end = value.find(';', start);
    const std::string item = value.substr(start, end - start);
    if (mode > 0) {
      dator->Add(item);
    } else if (mode < 0) {
      dator->Subtract(item);
    } else {
      dator->Set(item);
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
}

// Four bytes per key means no padding, so memcmp compares setting bytes only.
static_assert(sizeof(CPSettings) == kKeyCount * 4, "settings are compared byte by byte");

bool CPConfig::HasUnsavedChanges() const {
  // Bytes, not values: a NaN a script stored compares unequal to itself.
  return std::memcmp(&m_saved, &g_Settings, sizeof(CPSettings)) != 0;
}

HRESULT CPConfig::Save(const std::string& fileName) {
  CPFileWriter writer(fileName, false);
  std::string text, line;
  for (const std::string& name : m_order) {
    m_map.at(name)->ToString(text);
    // Values are written as ToString gives them, so a reload reads back the same text.
    line = name + " = " + text + "\r\n";
    writer.Write(line.data(), static_cast<int32_t>(line.size()));
  }
  const HRESULT result = writer.Save();
  // A failed write is logged; it is tried again after the next change (or at
  // exit), not in every pass.
  m_saved = g_Settings;
  // A successful save clears the refusal; a failed one keeps it only if it was already set.
  m_fileRefused = m_fileRefused && Failed(result);
  return result;
}
