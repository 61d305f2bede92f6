#include "world/PGameData.h"

#include "engine/PFileReader.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

CPGameData* CPGameData::s_instance = nullptr;

CPGameData::CPGameData() : m_strings(100) {
  s_instance = this;
}

CPGameData::~CPGameData() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPGameData::LoadStrings() {
  CPFileReader file("Data\\strings.txt", false);
  if (Failed(file.Load())) {
    return;
  }
  CPTextReader text(file.GetData(), file.GetSize());
  std::string line;
  while (text.ReadLine(line)) {
    CPTokenizer tokens(line, "~", true);
    std::string key, value;
    tokens.Next(key);
    tokens.Next(value);
    m_strings[key] = value;
  }
}

const std::string& CPGameData::GetString(const std::string& key) {
  return m_strings[key];
}
