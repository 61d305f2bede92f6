/*
 * Turns the weapons file's text into prototype lines. Each line is cut at blanks, and its first
 * two fields are kept as name and kind. The rest are joined into the parameter text, which
 * SplitShotParams cuts at semicolons.
 */
#include "weapons/PWeaponsFile.h"

#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

std::vector<std::string> SplitShotParams(const std::string& paramText) {
  std::vector<std::string> params;
  SplitFields(paramText, ";", true, params);
  return params;
}

std::vector<CPWeaponsLine> ReadWeaponsLines(const void* data, size_t size,
                                            const std::string& fileName) {
  std::vector<CPWeaponsLine> lines;
  CPTextReader reader(data, size, fileName);
  std::string text;
  std::vector<std::string> tokens;
  while (reader.ReadLine(text)) {
    SplitFields(text, " ", true, tokens);
    CPWeaponsLine line;
    // This is the reader's count after reading this line, so the log below and the kept line both
    // name it.
    line.lineNumber = reader.GetLineNumber();
    line.name = tokens.empty() ? std::string() : tokens[0];
    line.kind = tokens.size() > 1 ? tokens[1] : std::string();
    for (size_t i = 2; i < tokens.size(); ++i) {
      line.paramText += tokens[i];
    }
    if (line.name.empty() || line.kind.empty()) {
      CPLog::Instance().Write(0,
                              "%s line %d skipped: no prototype name and kind word (fields are "
                              "separated by single blanks)\n",
                              fileName.c_str(), line.lineNumber);
      continue;
    }
    line.params = SplitShotParams(line.paramText);
    lines.push_back(std::move(line));
  }
  return lines;
}
