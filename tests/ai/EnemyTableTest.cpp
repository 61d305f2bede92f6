// The enemy types file: what a type is read into, the lines and types it
// skips, and the values the scripts read.
#include <gtest/gtest.h>

#include <string>

#include "ai/AI_EnemyTable.h"
#include "support/LogCapture.h"

namespace {

const char kTypes[] =
    "// two types and faults\n"
    "[zombie]\n"
    "model = zombie.rdf\n"
    "health = 30\n"
    "reward = 50\n"
    "splash = blood1\n"
    "melee_range = 4.5\n"
    "melee_variants = 2\n"
    "melee1 = 4;0,-2.5,1;0,-1,0.3;2500;8\n"
    "melee2 = 3;0,-2,1;1,0,0;2000;6\n"
    "hit1 = punch\n"
    "[robot]\n"
    "model = robot.rdf\n"
    "weapon = mgun\n"
    "fire_range = 40\n"
    "fire = 4;0.5,-0.8,1.1\n"
    "forward = 0,2,0\n"
    "weapon = laser\n"
    "health = -5\n"
    "melee1 = 4;0,-2.5;0,-1,0;1;1\n"
    "melee_variants = 3\n"
    "colour = red\n"
    "[ghost]\n"
    "health = 10\n";

}  // namespace

TEST(EnemyTableTest, TypesAreReadAndEveryFaultyLineOrTypeIsSkippedWithItsReason) {
  LogCapture log;
  AI_EnemyTable table;
  // Making a table registers it as the one Instance returns.
  EXPECT_EQ(AI_EnemyTable::Instance(), &table);
  // The size leaves out the closing null, so only the text of the types is read.
  table.Read(kTypes, sizeof(kTypes) - 1, "enemies.txt");

  const AI_EnemyType* zombie = table.Find("zombie");
  ASSERT_NE(zombie, nullptr);
  const AI_EnemySetup& z = zombie->setup;
  EXPECT_EQ(z.name, "zombie");
  EXPECT_FLOAT_EQ(z.health, 30);
  EXPECT_EQ(z.reward, 50);
  EXPECT_EQ(z.meleeVariants, 2);
  EXPECT_FLOAT_EQ(z.meleeRange, 4.5f);
  EXPECT_EQ(z.melee2.start, 3);
  EXPECT_FLOAT_EQ(z.melee1.reach.y, -2.5f);
  EXPECT_FLOAT_EQ(z.melee1.pushStrength, 2500);
  EXPECT_FLOAT_EQ(z.melee1.damage, 8);
  EXPECT_EQ(z.sounds.at("hit1"), "punch");

  const AI_EnemyType* robot = table.Find("robot");
  ASSERT_NE(robot, nullptr);
  EXPECT_EQ(robot->setup.weaponKind, "mgun");
  EXPECT_FLOAT_EQ(robot->setup.fire.muzzle.x, 0.5f);
  // The forward 0,2,0 comes back with y 1, so it is kept at unit length.
  EXPECT_FLOAT_EQ(robot->setup.referenceForward.y, 1);
  // The faulty lines left the defaults.
  EXPECT_FLOAT_EQ(robot->setup.health, 100);
  EXPECT_EQ(robot->setup.meleeVariants, 1);
  // Each of the five lines is logged with the file's name and its line number.
  for (int line : {18, 19, 20, 21, 22}) {
    EXPECT_TRUE(log.Contains("enemies.txt line " + std::to_string(line) + " skipped")) << line;
  }
  // A type without a model is dropped whole, even though its health line was read.
  EXPECT_TRUE(log.Contains("enemy \"ghost\" has no model"));
  EXPECT_EQ(table.Find("ghost"), nullptr);
}

TEST(EnemyTableTest, TheScriptsValuesOfATypeAndOfANameNotInTheTable) {
  AI_EnemyTable table;
  table.Read(kTypes, sizeof(kTypes) - 1, "enemies.txt");
  // The first number carries the health (30), the second the reward (50); the texts carry the
  // model, the weapon and the splash.
  const AI_EnemyData& zombie = table.GetData("zombie");
  EXPECT_FLOAT_EQ(zombie.number1, 30);
  EXPECT_FLOAT_EQ(zombie.number2, 50);
  EXPECT_EQ(zombie.text1, "zombie.rdf");
  // The zombie has no weapon line, so its weapon text is empty.
  EXPECT_EQ(zombie.text2, "");
  EXPECT_EQ(zombie.text3, "blood1");
  // An unknown name is added empty, and still places nothing.
  const AI_EnemyData& unknown = table.GetData("vampire");
  EXPECT_FLOAT_EQ(unknown.number1, 0);
  EXPECT_EQ(unknown.text1, "");
  EXPECT_EQ(table.Find("vampire"), nullptr);
}
