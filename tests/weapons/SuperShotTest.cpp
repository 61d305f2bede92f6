// The super weapon's flash: a screen-sized quad that rises, holds and falls
// by game time, the call to the main scripts, the update that ends it, and a
// relaunch that starts it black again.
#include <gtest/gtest.h>

#include <string>

#include "Render/PRenderObject.h"
#include "ShotScene.h"
#include "engine/PConfig.h"
#include "weapons/PSuperShot.h"

namespace {

CPSuperShot* Flash(ShotScene& scene) {
  scene.weapons.CreateShot("super", {}, {}, -1, {}, 0);
  return dynamic_cast<CPSuperShot*>(scene.weapons.GetLiveShots().back().Get());
}

uint32_t FlashCorner(const CPSuperShot* flash, size_t i) {
  return flash->GetQuad()->GetLocalVertices()[i].diffuse;
}

TEST(SuperShotTest, TheFlashCoversTheScreenRisesHoldsAndFallsByGameTime) {
  g_Settings = CPSettings();
  g_Settings.screenWidth = 800;
  g_Settings.screenHeight = 600;
  ShotScene scene;
  scene.Load("super super flash;none\n");
  CPSuperShot* flash = Flash(scene);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->GetFlashSoundName(), "flash");
  EXPECT_EQ(scene.TakeCommands("main"), std::vector<std::string>{"say_super()"});
  const std::vector<CPVertex>& v = flash->GetQuad()->GetLocalVertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(PVector3(v[2].x, v[2].y, 0), PVector3(800, 600, 0));
  EXPECT_EQ(PVector3(v[1].x, v[1].y, 0), PVector3(800, 0, 0));
  EXPECT_EQ(FlashCorner(flash, 0), 0xFF000000u);

  // A frame of no time: alive, black, rising.
  scene.Frame(0);
  EXPECT_EQ(flash->GetState(), CPSuperShot::kRising);
  EXPECT_EQ(FlashCorner(flash, 3), 0xFF000000u);
  // 1000 a second: 0.1 s gives 100.
  scene.Frame(0.1f);
  EXPECT_EQ(FlashCorner(flash, 3), 0xFF646464u);
  // 255 is reached and held.
  scene.Frame(0.1f);
  EXPECT_EQ(flash->GetState(), CPSuperShot::kHolding);
  EXPECT_EQ(FlashCorner(flash, 0), 0xFFFFFFFFu);
  int frames = 0;
  while (flash->GetState() == CPSuperShot::kHolding && frames < 100) {
    scene.Frame(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 8);
  // Falling at 255 a second; it ends at the update that reaches 2 s.
  frames = 0;
  while (IsLive(scene, flash) && frames < 100) {
    scene.Frame(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(flash->GetState(), CPSuperShot::kDone);
  EXPECT_EQ(FlashCorner(flash, 1), 0xFF000000u);

  // Launched again from the pool: black, rising, and the scripts told again.
  EXPECT_EQ(Flash(scene), flash);
  EXPECT_EQ(flash->GetState(), CPSuperShot::kRising);
  EXPECT_FLOAT_EQ(flash->GetTime(), 0);
  EXPECT_EQ(FlashCorner(flash, 2), 0xFF000000u);
  EXPECT_EQ(scene.TakeCommands("main"), std::vector<std::string>{"say_super()"});
  g_Settings = CPSettings();
}

TEST(SuperShotTest, AFlashSeenInLongFramesEndsAtTheFirstUpdatePastTwoSeconds) {
  ShotScene scene;
  scene.Load("super super flash;none\n");
  CPSuperShot* flash = Flash(scene);
  scene.Frame(0.7f);  // risen
  scene.Frame(0.7f);  // held past 1 s: falling
  EXPECT_EQ(flash->GetState(), CPSuperShot::kFalling);
  scene.Frame(0.7f);  // 2.1 s: done, though not yet dark by its rate
  EXPECT_FALSE(IsLive(scene, flash));
  EXPECT_FLOAT_EQ(flash->GetBrightness(), 0);
}

}  // namespace
