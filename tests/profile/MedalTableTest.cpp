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
  EXPECT_EQ(m_profile.GetMedals()[2], (CPMedalResult{80, 1}));
  EXPECT_FALSE(m_profile.SetLevelMedalTime(2, 70, 2));
  EXPECT_FALSE(m_profile.SetLevelMedalTime(2, 80, 1));
  EXPECT_TRUE(m_profile.SetLevelMedalTime(2, 95, 0));
  EXPECT_EQ(m_profile.GetMedals()[2], (CPMedalResult{95, 0}));
  // No medal never enters a fresh entry.
  EXPECT_FALSE(m_profile.SetLevelMedalTime(5, 10, 4));
  EXPECT_EQ(m_profile.GetMedals()[5], CPMedalResult{});
  // Any time is kept, one below zero too: it beats every time of its medal.
  EXPECT_TRUE(m_profile.SetLevelMedalTime(6, 40, 2));
  EXPECT_TRUE(m_profile.SetLevelMedalTime(6, -3.5f, 2));
  EXPECT_EQ(m_profile.GetMedals()[6], (CPMedalResult{-3.5f, 2}));
  EXPECT_TRUE(m_profile.SetLevelMedalTime(0, -1, 0));
  EXPECT_EQ(m_profile.GetMedals()[0], (CPMedalResult{-1, 0}));

  // Out of range, or a time that is no number: no entry is touched.
  const auto before = m_profile.GetMedals();
  for (const auto& [level, time, medal] :
       {std::tuple{-1, 10.0f, 0}, std::tuple{15, 10.0f, 0}, std::tuple{3, 10.0f, -1},
        std::tuple{3, 10.0f, 5}, std::tuple{3, NAN, 0}, std::tuple{3, -INFINITY, 0}}) {
    EXPECT_FALSE(m_profile.SetLevelMedalTime(level, time, medal)) << level << " " << medal;
  }
  EXPECT_EQ(m_profile.GetMedals(), before);
  EXPECT_TRUE(m_log.Contains("out of range")) << m_log.Text();
}

TEST_F(MedalTable, CountsGoldAndSilverWithATimeAboveZero) {
  m_profile.SetLevelMedalTime(7, 60, 0);
  m_profile.SetLevelMedalTime(8, 60, 1);
  m_profile.SetLevelMedalTime(9, 0, 0);    // no time: not counted
  m_profile.SetLevelMedalTime(10, -5, 0);  // nor a time below zero
  m_profile.SetLevelMedalTime(11, 30, 2);
  EXPECT_EQ(m_profile.GetMedalsCount(0), 1);
  EXPECT_EQ(m_profile.GetMedalsCount(1), 1);
  EXPECT_EQ(m_profile.GetMedalsCount(2), 0);
  EXPECT_EQ(m_profile.GetMedalsCount(4), 0);
}
