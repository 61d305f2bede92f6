#include "DynamicSky/SkyTextFile.h"

#include <cstdlib>

#include "engine/PFileReader.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

bool SkyTextFile::Load(const std::string& name) {
  m_name = name;
  CPFileReader reader("Data\\Clouds\\" + name, false);
  if (Failed(reader.Load())) {
    m_lines.clear();
    m_next = 0;
    return false;
  }
  SetText(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
  return true;
}

void SkyTextFile::SetText(const char* text, size_t size) {
  m_lines.clear();
  m_next = 0;
  CPTextReader lines(text, size);
  std::string line;
  while (lines.ReadLine(line)) {
    m_lines.push_back(line);
  }
}

std::vector<std::string> SkyTextFile::NextValues() {
  std::vector<std::string> values;
  if (m_next >= m_lines.size()) {
    return values;
  }
  CPTokenizer tokenizer(m_lines[m_next++], " ", true);
  std::string field;
  tokenizer.Next(field);  // the key word
  while (tokenizer.Next(field)) {
    values.push_back(field);
  }
  return values;
}

float SkyTextFile::Number() {
  const std::vector<std::string> values = NextValues();
  return values.empty() ? 0.0f : float(std::atof(values[0].c_str()));
}

int SkyTextFile::Integer() {
  const std::vector<std::string> values = NextValues();
  return values.empty() ? 0 : std::atoi(values[0].c_str());
}

PVector3 SkyTextFile::Vector() {
  const std::vector<std::string> values = NextValues();
  float v[3] = {0, 0, 0};
  for (size_t i = 0; i < 3 && i < values.size(); ++i) {
    v[i] = float(std::atof(values[i].c_str()));
  }
  return PVector3(v[0], v[1], v[2]);
}

std::string SkyTextFile::Name() {
  const std::vector<std::string> values = NextValues();
  return values.empty() ? std::string() : values[0];
}

bool SkyTextFile::TakeCount(int linesPerBlock, int limit, int* count) {
  const int value = Integer();
  *count = 0;
  if (value < 0 || value > limit) {
    return false;
  }
  if (linesPerBlock > 0 && size_t(value) > LinesLeft() / size_t(linesPerBlock)) {
    return false;
  }
  *count = value;
  return true;
}

bool ReportMalformed(const std::string& file, const char* reason) {
  CPLog::Instance().Write(0, "Sky file \"%s\" is malformed: %s\n", file.c_str(), reason);
  return false;
}
