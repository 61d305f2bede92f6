// The game's six car models: the asset key the level stores with each car
// (its model files are "<key>_enemy.rdf" and the like), the display key the
// scripts know it by, its side in the rivalry, and which models a level's
// slot words "1_" to "5_" stand for beside it. The keys are spelled here
// only; the rules that single out one model name it by its constant.
#pragma once

#include <array>
#include <string_view>

inline constexpr const char kCarAudi[] = "audi_tt";
inline constexpr const char kCarUaz[] = "uaz";
inline constexpr const char kCarGaz[] = "gaz_3110_main";
inline constexpr const char kCarVolkswagen[] = "volswagen_toureg";
inline constexpr const char kCarBmw[] = "bmw";
inline constexpr const char kCarZil[] = "zil_130_";

// Side one (the light side) and side two (the dark side).
enum class ECarSide { kNone, kLight, kDark };

struct CPCarModel {
  const char* key;
  const char* displayKey;
  ECarSide side;
  // The models a level's slot words "1_" to "5_" make beside a player's car
  // of this model.
  std::array<const char*, 5> opponents;
};

// The six, in the order the panel lists them.
const std::array<CPCarModel, 6>& GetCarRoster();
// The model of the asset key, or null for a key outside the roster.
const CPCarModel* FindCarModel(std::string_view key);
// The model of the display key, or null.
const CPCarModel* FindCarModelByDisplayKey(std::string_view displayKey);
// The side of the asset key; kNone outside the roster.
ECarSide CarSide(std::string_view key);
