// The game data kept between levels and screens. So far: the text table that
// localises every interface string ("Data\strings.txt"). Main thread only.
#pragma once

#include <string>
#include <unordered_map>

class CPGameData {
 public:
  CPGameData();
  virtual ~CPGameData();
  CPGameData(const CPGameData&) = delete;
  CPGameData& operator=(const CPGameData&) = delete;

  static CPGameData* Instance() { return s_instance; }

  // Reads "Data\strings.txt": one "key~text" entry per line (double quotes
  // honoured), a later key replacing an earlier one. A missing file leaves the
  // table empty.
  void LoadStrings();

  // The text of a key; an unknown key is added with an empty text and gives "".
  const std::string& GetString(const std::string& key);
  size_t GetStringCount() const { return m_strings.size(); }

 private:
  static CPGameData* s_instance;

  std::unordered_map<std::string, std::string> m_strings;
};

inline CPGameData* GetGameData() {
  return CPGameData::Instance();
}
