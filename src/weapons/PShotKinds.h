// The object factory of "Data\weapons.dat": every kind word the game knows, in
// the order the factory tests it, with the class it makes. A kind that is
// built has a maker; the others are known by name only, so a line naming one
// is reported as a kind not built yet rather than as an unknown word. A new
// kind is built by giving its entry a maker in PShotKinds.cpp.
#pragma once

#include <string>

#include "engine/PSmartPtr.h"
#include "weapons/PShot.h"

struct CPShotKind {
  // Compared exactly and case-sensitively.
  const char* word;
  const char* className;
  // A new, empty shot of the kind for the prototype name; null while the kind
  // is not built.
  CPShot* (*make)(const std::string& prototypeName);
};

// The entry of a kind word, or null for a word the factory does not know.
const CPShotKind* FindShotKind(const std::string& word);
