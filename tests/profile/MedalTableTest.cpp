// The medal table: a level's entry only gets better, and the count of gold
// and silver medals.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "profile/PProfile.h"
#include "support/LogCapture.h"

namespace {

class MedalTable : public ::testing::Test {
 protected:
  LogCapture m_log;
  CPProfile m_profile;
};

}  // namespace

TEST_F(MedalTable, MedalsOnlyGetBetter) {
  EXPECT_TRUE(m_profile.SetLevelMedalTime(2, 90, 1));
  EXPECT_TRUE(m_profile.SetLevelMedalTime(2, 80, 1));
  EXPECT_EQ(m_profile.medals[2], (CPMedalResult{80, 1}));
  EXPECT_FALSE(m_profile.SetLevelMedalTime(2, 70, 2));
  EXPECT_FALSE(m_profile.SetLevelMedalTime(2, 80, 1));
  EXPECT_TRUE(m_profile.SetLevelMedalTime(2, 95, 0));
  EXPECT_EQ(m_profile.medals[2], (CPMedalResult{95, 0}));
  // No medal never enters a fresh entry.
  EXPECT_FALSE(m_profile.SetLevelMedalTime(5, 10, 4));
  EXPECT_EQ(m_profile.medals[5], CPMedalResult{});

  // Out of range: no entry is touched.
  const auto before = m_profile.medals;
  for (const auto& [level, time, medal] :
       {std::tuple{-1, 10.0f, 0}, std::tuple{15, 10.0f, 0}, std::tuple{3, 10.0f, -1},
        std::tuple{3, 10.0f, 5}, std::tuple{3, NAN, 0}, std::tuple{3, -1.0f, 0}}) {
    EXPECT_FALSE(m_profile.SetLevelMedalTime(level, time, medal)) << level << " " << medal;
  }
  EXPECT_EQ(m_profile.medals, before);
  EXPECT_TRUE(m_log.Contains("out of range")) << m_log.Text();

  m_profile.SetLevelMedalTime(7, 60, 0);
  m_profile.SetLevelMedalTime(8, 60, 1);
  m_profile.medals[9] = {0, 0};  // no time: not counted
  EXPECT_EQ(m_profile.GetMedalsCount(0), 2);
  EXPECT_EQ(m_profile.GetMedalsCount(1), 1);
  EXPECT_EQ(m_profile.GetMedalsCount(2), 0);
  EXPECT_EQ(m_profile.GetMedalsCount(4), 0);
}
