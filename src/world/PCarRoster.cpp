/*
 * Holds the car models and the two sides' rivalry rules as constant data and answers lookups by
 * walking the table in order. Each key is written once as a constant and used both as its own
 * row's key and in the other rows' opponent lists. Lookups of a key outside the roster get kNone,
 * the default rules or a null pointer, and CarInSlot falls back to the truck's row.
 */
#include "world/PCarRoster.h"

namespace {

constexpr const char kCarAudi[] = "audi_tt";
constexpr const char kCarUaz[] = "uaz";
constexpr const char kCarGaz[] = "gaz_3110_main";
constexpr const char kCarVolkswagen[] = "volswagen_toureg";
constexpr const char kCarBmw[] = "bmw";
constexpr const char kCarZil[] = "zil_130_";

// The row order is the order GetCarRoster lists the models in. Each row's opponents name the other
// five models.
constexpr CPCarModel kRoster[] = {
    {.key = kCarAudi,
     .displayKey = "audi_tt",
     .side = ECarSide::kDark,
     .opponents = {kCarGaz, kCarBmw, kCarUaz, kCarVolkswagen, kCarZil},
     .rules = {.action = {"audi_action", ECarRivalTest::kDistance, 20}}},
    {.key = kCarUaz,
     .displayKey = "uaz_469",
     .side = ECarSide::kLight,
     .opponents = {kCarBmw, kCarGaz, kCarAudi, kCarZil, kCarVolkswagen},
     .rules = {.action = {"uaz_action", ECarRivalTest::kRay, 20},
               .hiddenChildren = {"light"},
               .touchesByQueryBox = true}},
    {.key = kCarGaz,
     .displayKey = "gaz_z110",
     .side = ECarSide::kLight,
     .opponents = {kCarAudi, kCarZil, kCarVolkswagen, kCarUaz, kCarBmw},
     .rules = {.action = {"gaz_action", ECarRivalTest::kRay, 30}}},
    {.key = kCarVolkswagen,
     .displayKey = "volk_t",
     .side = ECarSide::kDark,
     .opponents = {kCarGaz, kCarBmw, kCarZil, kCarAudi, kCarUaz},
     .rules = {.action = {"volk_action", ECarRivalTest::kDistance, 10},
               .hiddenChildren = {"halo", "halo_blend"}}},
    {.key = kCarBmw,
     .displayKey = "bmw_i745",
     .side = ECarSide::kDark,
     .opponents = {kCarZil, kCarAudi, kCarUaz, kCarVolkswagen, kCarGaz},
     .rules = {.action = {"bmw_action", ECarRivalTest::kDistance, 15}}},
    {.key = kCarZil,
     .displayKey = "zil_130",
     .side = ECarSide::kLight,
     .opponents = {kCarBmw, kCarGaz, kCarVolkswagen, kCarUaz, kCarAudi},
     .rules = {.action = {"zil_action", ECarRivalTest::kClearRoad},
               .speedUpFactor = 4.8f,
               .throwLift = 31.25f,
               .throwLever = 2}},
};

constexpr CPCarSideRules kLightSide{"ulvane", 40};
constexpr CPCarSideRules kDarkSide{"morgrath", 80};

// Returned by reference for keys outside the roster, and valid for the whole run as static data.
constexpr CPCarRules kDefaultRules{};

}  // namespace

std::span<const CPCarModel> GetCarRoster() {
  return kRoster;
}

// A linear scan that returns the first row whose key matches, compared as string_view.
const CPCarModel* FindCarModel(std::string_view key) {
  for (const CPCarModel& model : kRoster) {
    if (key == model.key) {
      return &model;
    }
  }
  return nullptr;
}

const CPCarModel* FindCarModelByDisplayKey(std::string_view displayKey) {
  for (const CPCarModel& model : kRoster) {
    if (displayKey == model.displayKey) {
      return &model;
    }
  }
  return nullptr;
}

ECarSide CarSide(std::string_view key) {
  const CPCarModel* model = FindCarModel(key);
  return model ? model->side : ECarSide::kNone;
}

const CPCarRules& CarRules(std::string_view key) {
  const CPCarModel* model = FindCarModel(key);
  return model ? model->rules : kDefaultRules;
}

const CPCarSideRules* FindCarSideRules(ECarSide side) {
  switch (side) {
    case ECarSide::kLight:
      return &kLightSide;
    case ECarSide::kDark:
      return &kDarkSide;
    case ECarSide::kNone:
      break;
  }
  return nullptr;
}

// For "uaz", slot 2 gives "gaz_3110_main", and slot 0 or 6 gives null. For a key outside the
// roster, slot 1 gives the truck's first opponent, "bmw".
const char* CarInSlot(std::string_view playerKey, int slot) {
  const CPCarModel* player = FindCarModel(playerKey);
  // Beside a player's car outside the roster the slots are the truck's.
  if (!player) {
    player = FindCarModel(kCarZil);
  }
  // The range is checked before slot is turned into an index, so a negative slot never becomes a
  // huge size_t.
  if (slot < 1 || slot > int(player->opponents.size())) {
    return nullptr;
  }
  return player->opponents[size_t(slot - 1)];
}
