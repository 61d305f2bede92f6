// The car roster: each model once with its display key and side, three a
// side, and each model's slot words naming the five others.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "world/PCarRoster.h"

namespace {

TEST(CarRosterTest, SixModelsThreeASideEachKnownByBothKeys) {
  std::set<std::string> keys;
  std::set<std::string> displayKeys;
  int light = 0;
  int dark = 0;
  for (const CPCarModel& model : GetCarRoster()) {
    SCOPED_TRACE(model.key);
    keys.insert(model.key);
    displayKeys.insert(model.displayKey);
    light += model.side == ECarSide::kLight;
    dark += model.side == ECarSide::kDark;
    EXPECT_EQ(FindCarModel(model.key), &model);
    EXPECT_EQ(FindCarModelByDisplayKey(model.displayKey), &model);
    EXPECT_EQ(CarSide(model.key), model.side);
  }
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_EQ(displayKeys.size(), 6u);
  EXPECT_EQ(light, 3);
  EXPECT_EQ(dark, 3);
  EXPECT_EQ(CarSide("uaz_469"), ECarSide::kNone) << "a display key is no asset key";
  EXPECT_EQ(FindCarModel("tractor"), nullptr);
  EXPECT_EQ(FindCarModelByDisplayKey("uaz"), nullptr);
}

TEST(CarRosterTest, EachModelsSlotsNameTheFiveOthersOnce) {
  for (const CPCarModel& model : GetCarRoster()) {
    SCOPED_TRACE(model.key);
    std::set<std::string> others;
    for (const char* opponent : model.opponents) {
      ASSERT_NE(FindCarModel(opponent), nullptr) << opponent;
      others.insert(opponent);
    }
    EXPECT_EQ(others.size(), 5u);
    EXPECT_EQ(others.count(model.key), 0u);
  }
}

}  // namespace
