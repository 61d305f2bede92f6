// The object factory of "Data\weapons.dat": every kind word the game knows, in
// the order the factory tests it, with the maker of its class.
#pragma once

#include <string>

#include "engine/PSmartPtr.h"
#include "weapons/PShot.h"

struct CPShotKind {
  // Compared exactly and case-sensitively.
  const char* word;
  // A new, empty shot of the kind for the prototype name.
  CPShot* (*make)(const std::string& prototypeName);
};

// The entry of a kind word, or null for a word the factory does not know.
const CPShotKind* FindShotKind(const std::string& word);
