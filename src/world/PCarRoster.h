// The game's car models, one row each: the asset key the level stores with
// each car (its model files are "<key>_enemy.rdf" and the like), the display
// key the scripts know it by, its side in the rivalry, which models a level's
// slot words "1_" to "5_" stand for beside it, and every rule that singles
// the model out (what its computer player does meeting a rival, the lights
// it does not show, how pick-ups touch it, how hard it is pushed and thrown).
// A new car is one row in PCarRoster.cpp and its data files; the keys are
// spelled there only.
//
// The two sides' rivalry (the script a side's "start" goes to and how often)
// is here too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Side one (the light side) and side two (the dark side).
enum class ECarSide { kNone, kLight, kDark };

// When a computer car sends its model's action to the group
// "action_listener".
enum class ECarRivalTest : uint8_t {
  kNone,
  // Each think whose look-ahead finds no sharp bend, rivals or not.
  kClearRoad,
  // A ray of `reach` from the car along its heading hits a rival.
  kRay,
  // A rival is nearer than `reach`.
  kDistance,
};

struct CPCarAction {
  const char* command = nullptr;
  ECarRivalTest test = ECarRivalTest::kNone;
  float reach = 0;
};

// The rules that single out a model; a model outside the roster follows the
// defaults.
struct CPCarRules {
  CPCarAction action;
  // Children of its model hidden when the level makes the car (null: none).
  std::array<const char*, 2> hiddenChildren{};
  // Pick-ups and obstacles meet its query box instead of its cull box.
  bool touchesByQueryBox = false;
  // A speed-up pick-up pushes it this many times as hard.
  float speedUpFactor = 1;
  // "ThrowPlayer" lifts it by this impulse per unit of mass, this many
  // lengths of its forward direction behind its middle.
  float throwLift = 62.5f;
  float throwLever = 1;
};

struct CPCarModel {
  const char* key;
  const char* displayKey;
  ECarSide side;
  // The models a level's slot words "1_" to "5_" make beside a player's car
  // of this model.
  std::array<const char*, 5> opponents;
  CPCarRules rules;
};

struct CPCarSideRules {
  // A computer car of the side near a rival sends "start" to this script,
  // at most once in `rivalPeriod` seconds (shared by the side's cars).
  const char* rivalScript;
  float rivalPeriod;
};

// Every model, in the order the panel lists them.
std::span<const CPCarModel> GetCarRoster();
// The model of the asset key, or null for a key outside the roster.
const CPCarModel* FindCarModel(std::string_view key);
// The model of the display key, or null.
const CPCarModel* FindCarModelByDisplayKey(std::string_view displayKey);
// The side of the asset key; kNone outside the roster.
ECarSide CarSide(std::string_view key);
// The rules of the asset key: its row's, or the defaults outside the roster.
const CPCarRules& CarRules(std::string_view key);
// The rivalry of a side; null for kNone.
const CPCarSideRules* FindCarSideRules(ECarSide side);
// The asset key the slot word "1_" to "5_" (`slot` 1 to 5) stands for beside
// a player's car of `playerKey`; beside a car outside the roster, the truck's
// slots hold. Null for a slot out of range.
const char* CarInSlot(std::string_view playerKey, int slot);
