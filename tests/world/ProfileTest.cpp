// What the shop keeps of a profile: the automatic setting within the money,
// and money that never goes below zero.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/PGameData.h"

namespace {

// Presets of missions 1 and 2 worth 100 to 600, cheapest first.
const char kShop[] =
    "[weapons]\n"
    "w100;t;100;1;0;0;1;0;10;1;0;t;1\n"
    "w200;t;200;1;0;0;1;0;10;1;0;t;1\n"
    "w300;t;300;1;0;0;1;0;10;1;0;t;1\n"
    "w400;t;400;1;0;0;1;0;10;1;0;t;2\n"
    "w500;t;500;1;0;0;1;0;10;1;0;t;2\n"
    "w600;t;600;1;0;0;1;0;10;1;0;t;2\n"
    "[setups]\n"
    "1;a;w100;none;none;none;none;none;none;none;none;0;none\n"
    "1;b;w200;none;none;none;none;none;none;none;none;0;none\n"
    "1;c;w300;none;none;none;none;none;none;none;none;0;none\n"
    "2;d;w400;none;none;none;none;none;none;none;none;0;none\n"
    "2;e;w500;none;none;none;none;none;none;none;none;0;none\n"
    "2;f;w600;none;none;none;none;none;none;none;none;0;none\n";

class Profile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_data.ReadCatalogues(kShop, sizeof(kShop) - 1, "shop")); }
  void Edit(const std::string& weapon) {
    CPCarSetup setup;
    setup.weapon1 = weapon;
    m_data.SetCarSetup(setup);
  }

  TempDir m_dir;
  LogCapture m_log;
  CPGameData m_data;
};

}  // namespace

TEST_F(Profile, AutoSettingFitsTheBestPresetTheMoneyPays) {
  struct Case {
    int mission;
    float money;
    const char* edited;
    const char* fitted;  // "" when nothing changes
    float moneyAfter;
  };
  const Case cases[] = {
      // The edited setup's worth counts as money: 0 + 500 buys w500.
      {2, 0, "w500", "w500", 0},
      {2, 0, "w200", "w200", 0},
      {2, 150, "w300", "w400", 50},
      {1, 1000, "", "w300", 700},
      // Mission 2's presets are out of reach in mission 1.
      {1, 5000, "w100", "w300", 4800},
      {2, 50, "", "", 50},
      // Missions with no presets, or beyond the list: only presets that exist.
      {0, 1000, "", "", 1000},
      {-3, 1000, "", "", 1000},
      {15, 1000, "", "w600", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mission) + " " + c.edited);
    m_data.currentMission = c.mission;
    ASSERT_TRUE(m_data.SetMoney(c.money));
    Edit(c.edited);
    const CPCarSetup working = m_data.GetWorkingCarSetup();
    EXPECT_EQ(m_data.AutoSetting(), *c.fitted != 0);
    EXPECT_EQ(m_data.GetEditedCarSetup().weapon1, *c.fitted ? c.fitted : c.edited);
    EXPECT_EQ(m_data.GetMoney(), c.moneyAfter);
    EXPECT_EQ(m_data.GetWorkingCarSetup(), working);
  }
  EXPECT_TRUE(m_log.Contains("mission 0 has no car-setup presets")) << m_log.Text();
}

TEST_F(Profile, MoneyNeverGoesBelowZero) {
  ASSERT_TRUE(m_data.SetMoney(300));
  for (float amount : {-0.01f, -500.0f, NAN, INFINITY, -INFINITY}) {
    EXPECT_FALSE(m_data.SetMoney(amount)) << amount;
    EXPECT_EQ(m_data.GetMoney(), 300);
  }
  EXPECT_TRUE(m_log.Contains("refused")) << m_log.Text();
  EXPECT_TRUE(m_data.SetMoney(0));
  EXPECT_EQ(m_data.GetMoney(), 0);
}
