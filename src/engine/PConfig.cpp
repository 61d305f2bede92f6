#include "engine/PConfig.h"

#include <algorithm>
#include <limits>

#include "engine/Helpers.h"
#include "engine/PFileWriter.h"
#include "platform/PathResolver.h"

CPSettings g_Settings;
CPConfig* CPConfig::s_instance = nullptr;

namespace {

struct KeyRow {
  const char* name;
  int32_t CPSettings::*integer;
  float CPSettings::*real;
};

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
static_assert(kKeyCount == 34);

// The store's own reference to each of its dators, dropped by ReleaseKeys.
CPSmartPtr<CPDator> s_keyDators[kKeyCount];

constexpr size_t kMaxLineLength = 1023;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the text, after leading blanks, starts with a number that the
// stream conversions read: an optional sign, then a digit (or, for decimals,
// a point and a digit).
bool StartsWithNumber(const std::string& text, bool decimal) {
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

int32_t SaturatingAdd(int32_t a, int64_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool CPDator::Equals(const std::string& value) const {
  std::string text;
  ToString(text);
  return text == value;
}

void CPIntDator::Set(const std::string& value) {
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

CPConfig::CPConfig() {
  s_instance = this;
  RegisterKeys();
}

CPConfig::~CPConfig() {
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
      m_owned.push_back(std::make_unique<CPIntDator>(&(g_Settings.*row.integer)));
    } else {
      m_owned.push_back(std::make_unique<CPFloatDator>(&(g_Settings.*row.real)));
    }
    s_keyDators[i] = m_owned.back().get();
    Register(row.name, m_owned.back().get());
  }
}

void CPConfig::Register(const std::string& name, CPDator* dator) {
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
  auto disk = ResolvePathForReading(fileName);
  if (!disk) {
    return;
  }
  std::FILE* file = std::fopen(disk->c_str(), "r");
  if (!file) {
    return;
  }
  Read(file);
  std::fclose(file);
}

void CPConfig::Read(std::FILE* stream) {
  std::string line;
  bool tooLong = false;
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
    if (!tooLong) {
      ParseLine(line);
    }
    line.clear();
    tooLong = false;
  }
  if (!tooLong) {
    ParseLine(line);
  }
}

void CPConfig::ParseLine(const std::string& line) {
  if (line.empty()) {
    return;
  }
  int mode = 0;
  size_t start = 0;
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
    value.assign(1, mode == 1 ? '1' : '0');
  }
  Apply(TrimString(name), TrimString(value), mode);
}

void CPConfig::Apply(const std::string& name, const std::string& value, int mode) {
  CPDator* dator = GetDator(name);
  if (!dator) {
    return;
  }
  if (!dator->IsList()) {
    dator->Set(value);
    return;
  }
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

HRESULT CPConfig::Save(const std::string& fileName) const {
  CPFileWriter writer(fileName, false);
  std::string text, line;
  for (const std::string& name : m_order) {
    m_map.at(name)->ToString(text);
    line = name + " = " + text + "\r\n";
    writer.Write(line.data(), static_cast<int32_t>(line.size()));
  }
  return writer.Save();
}
