// The lightning crack: it grows from its start, stops at the first car in
// its way (giving it back) or ends after its reach; it is never copied.
#include <gtest/gtest.h>

#include "ShotScene.h"
#include "weapons/PLightningShot.h"
#include "weapons/PShotParams.h"

namespace {

std::unique_ptr<CPLightningShot> Crack(const PVector3& from, const PVector3& along) {
  auto crack = std::make_unique<CPLightningShot>("bolt");
  const std::vector<std::string> params = {"enemy", "10",  "1.5",    "1.5", "razlom.dds",
                                           "fx",    "103", "sparks", "none"};
  CPShotParamReader reader(params);
  EXPECT_TRUE(crack->SetParams(reader)) << reader.GetError();
  crack->Launch(from, along, 10, {}, 0);
  return crack;
}

TEST(LightningShotTest, ItGrowsUntilItReachesACar) {
  ShotScene scene;
  CPGameObject* car = scene.Box("car", {8, 0, 0}, {1, 1, 1}, false);
  scene.level.cars.push_back(car);
  // Scenery is not in a crack's way.
  scene.Box("wall", {4, 0, 0}, {0.5f, 5, 5});
  auto crack = Crack({0, 0, 0}, {1, 0, 0});
  g_FrameTime = 0.1f;
  CPGameObject* hit = nullptr;
  // Steps of 1: the head grows, the tail stays at the start.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(crack->Step(&hit), 1);
    EXPECT_EQ(hit, nullptr);
  }
  EXPECT_FLOAT_EQ(crack->GetHead().x, 6);
  EXPECT_EQ(crack->GetTail(), PVector3(0, 0, 0));
  EXPECT_EQ(crack->Step(&hit), 1);
  EXPECT_EQ(crack->Step(&hit), 0);
  EXPECT_EQ(hit, car);
  EXPECT_FLOAT_EQ(crack->GetHead().x, 7);
}

TEST(LightningShotTest, ItEndsAfterTwentyUnitsAndIsNeverCopied) {
  ShotScene scene;
  auto crack = Crack({0, 0, 0}, {0, 1, 0});
  g_FrameTime = 0.5f;
  CPGameObject* hit = nullptr;
  int steps = 0;
  while (crack->Step(&hit) == 1 && steps < 100) {
    ++steps;
  }
  // 5 units a step: 20 is reached in four, the fifth goes beyond.
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(crack->Step(&hit), -1);
  EXPECT_FALSE(crack->Update());
  EXPECT_EQ(crack->Clone().Get(), nullptr);
}

}  // namespace
