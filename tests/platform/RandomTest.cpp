/*
 * Pins the first ten values Rand gives after SRand(1), and checks that reseeding with the same
 * value replays a sequence whose values all lie in 0..kRandMax.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

TEST(Random, FreshSequenceMatchesTheClassicGenerator) {
  SRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) {
    EXPECT_EQ(Rand(), value);
  }
}

TEST(Random, ReseedingRepeatsTheSequenceAndStaysInRange) {
  SRand(12345);
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) {
    first.push_back(Rand());
    ASSERT_GE(first.back(), 0);
    ASSERT_LE(first.back(), kRandMax);
  }
  SRand(12345);
  for (int value : first) {
    EXPECT_EQ(Rand(), value);
  }
}
