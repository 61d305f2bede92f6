// The car roster: each model once with its display key and side, three a
// side, each model's slot words naming the five others, every row's rival
// action and side, and the rules of a model outside the roster.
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

// A row without its computer player's action, or a side without its
// rivalry, would leave that car silent among its rivals.
TEST(CarRosterTest, EveryModelActsOnItsRivalsInItsOwnWayAndEachSideHasItsRivalry) {
  std::set<std::string> commands;
  for (const CPCarModel& model : GetCarRoster()) {
    SCOPED_TRACE(model.key);
    const CPCarAction& action = CarRules(model.key).action;
    ASSERT_NE(action.command, nullptr);
    commands.insert(action.command);
    EXPECT_NE(action.test, ECarRivalTest::kNone);
    if (action.test == ECarRivalTest::kRay || action.test == ECarRivalTest::kDistance) {
      EXPECT_GT(action.reach, 0);
    }
    const CPCarSideRules* rivalry = FindCarSideRules(model.side);
    ASSERT_NE(rivalry, nullptr);
    EXPECT_NE(rivalry->rivalScript, nullptr);
    EXPECT_GT(rivalry->rivalPeriod, 0);
  }
  EXPECT_EQ(commands.size(), GetCarRoster().size());
  EXPECT_EQ(FindCarSideRules(ECarSide::kNone), nullptr);
}

TEST(CarRosterTest, AModelOutsideTheRosterFollowsTheDefaultsAndTheTrucksSlots) {
  const CPCarRules& rules = CarRules("tractor");
  EXPECT_EQ(rules.action.command, nullptr);
  EXPECT_EQ(rules.action.test, ECarRivalTest::kNone);
  for (const char* child : rules.hiddenChildren) {
    EXPECT_EQ(child, nullptr);
  }
  EXPECT_FALSE(rules.touchesByQueryBox);
  EXPECT_EQ(rules.speedUpFactor, 1);
  EXPECT_EQ(rules.throwLift, 62.5f);
  EXPECT_EQ(rules.throwLever, 1);
  for (int slot = 1; slot <= 5; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_NE(CarInSlot("tractor", slot), nullptr);
    EXPECT_STREQ(CarInSlot("tractor", slot), CarInSlot("zil_130_", slot));
  }
  EXPECT_STREQ(CarInSlot("uaz", 1), "bmw");
  EXPECT_EQ(CarInSlot("uaz", 0), nullptr);
  EXPECT_EQ(CarInSlot("uaz", 6), nullptr);
}

}  // namespace
