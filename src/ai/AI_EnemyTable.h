// The enemy types of the game: what each is made of and how it fights, read
// from "Data\enemies.txt" (format: docs/enemies.md). The scripts read the
// five values of a type ("GetEnemyData") and place enemies of a type
// ("AddEnemy"). One instance, made by the application after the game data;
// null before. Main thread only.
#pragma once

#include <string>
#include <unordered_map>

#include "ai/AI_Enemy.h"

// The five values the scripts read of a type, in the file's words: health
// and reward (number 1 and 2), model, weapon kind and splash (text 1 to 3).
struct AI_EnemyData {
  float number1 = 0;
  float number2 = 0;
  std::string text1;
  std::string text2;
  std::string text3;
};

struct AI_EnemyType {
  AI_EnemyData data;
  AI_EnemySetup setup;
  // Read from the file (not added empty by a query).
  bool described = false;
};

class AI_EnemyTable {
 public:
  AI_EnemyTable();
  ~AI_EnemyTable();
  AI_EnemyTable(const AI_EnemyTable&) = delete;
  AI_EnemyTable& operator=(const AI_EnemyTable&) = delete;

  static AI_EnemyTable* Instance() { return s_instance; }

  // Reads "Data\enemies.txt"; false, with a log line, when it cannot be read.
  bool Load();
  // Reads the text (`source` names it in log lines) into the table, behind
  // what was read before. A line that does not fit is skipped with its line
  // number and reason in the log, and so is a type without a model.
  void Read(const void* text, size_t size, const std::string& source);

  // The type of the name, or null.
  const AI_EnemyType* Find(const std::string& name) const;
  // The values of the name; a name not in the table is added with empty
  // values first.
  const AI_EnemyData& GetData(const std::string& name);

 private:
  static AI_EnemyTable* s_instance;
  std::unordered_map<std::string, AI_EnemyType> m_types;
};

inline AI_EnemyTable* GetEnemyTable() {
  return AI_EnemyTable::Instance();
}
