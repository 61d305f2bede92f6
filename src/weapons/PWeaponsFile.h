// The lines of "Data\weapons.dat": one shot prototype a line, read like every
// text data file (comments and blank lines dropped, lines trimmed). A line is
// cut at single blanks (double quotes keep a blank inside a field): the
// prototype name, the kind word, then every further field joined without a
// separator into the parameter text, which ";" cuts into the parameters
// (quotes honoured, each trimmed). So a tab separates nothing, two blanks in a
// row leave an empty field, and a blank inside a parameter joins its halves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CPWeaponsLine {
  // In the file, from 1.
  int lineNumber = 0;
  std::string name;
  std::string kind;
  std::string paramText;
  std::vector<std::string> params;
};

// Every line that has a prototype name and a kind word, in file order; a line
// lacking either is left out with a log line naming the file and the line.
std::vector<CPWeaponsLine> ReadWeaponsLines(const void* data, size_t size,
                                            const std::string& fileName);
// The parameters of a parameter text.
std::vector<std::string> SplitShotParams(const std::string& paramText);
