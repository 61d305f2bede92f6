#include "engine/Helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>

TEST(Helpers, Trim) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"   ", ""}, {"a b", "a b"}, {"\t\r\n x y \n", "x y"}, {"", ""}, {"abc", "abc"}};
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(TrimString(s), c.out);
  }
  EXPECT_TRUE(IsSpace('\t'));
  EXPECT_FALSE(IsSpace('\v'));
}

TEST(Helpers, NumberAndIntegerTests) {
  const struct {
    const char* s;
    bool number, integer;
  } cases[] = {
      {"-1.5", true, false}, {"", true, true},     {"1e5", false, false}, {"12", true, true},
      {"1.0", true, false},  {"-.-", true, false}, {"-", true, true},     {"1 2", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNumber(c.s), c.number) << c.s;
    EXPECT_EQ(IsInteger(c.s), c.integer) << c.s;
  }
}

TEST(Helpers, CaseConversion) {
  std::string s = "Data\\Textures\\SKY.tga";
  ToLower(s);
  EXPECT_EQ(s, "data\\textures\\sky.tga");
  ToUpper(s);
  EXPECT_EQ(s, "DATA\\TEXTURES\\SKY.TGA");
  std::string high = "\xc0\xe0";  // code page 1251 letters stay untouched
  ToLower(high);
  EXPECT_EQ(high, "\xc0\xe0");
}

TEST(Helpers, Conversions) {
  EXPECT_EQ(ParseInt("  42xyz"), 42);
  EXPECT_EQ(ParseInt("-17"), -17);
  EXPECT_EQ(ParseInt("+8"), 8);
  EXPECT_EQ(ParseInt("abc"), 0);
  EXPECT_EQ(ParseInt(""), 0);
  EXPECT_EQ(ParseInt("99999999999"), INT32_MAX);
  EXPECT_FLOAT_EQ(ParseFloat(" 1.5e2z"), 150.0f);
  EXPECT_FLOAT_EQ(ParseFloat("-0.25"), -0.25f);
  EXPECT_EQ(ParseFloat("none"), 0.0f);
  EXPECT_EQ(IntToString(-305), "-305");
  EXPECT_EQ(IntToString(0), "0");
  EXPECT_EQ(FloatToString(0.5f), "0.5");
  EXPECT_EQ(FloatToString(22050.0f), "22050");
  EXPECT_EQ(FloatToString(0.2f), "0.2");
  EXPECT_EQ(FloatToString(1e-7f), "1e-07");
  EXPECT_EQ(FloatToString(1234567.0f), "1.23457e+06");
}

// The longest leading number counts: an exponent mark without digits after it
// is not part of the number ("soundVolume = 0.25e" must not read as 0).
TEST(Helpers, ParseFloatTakesTheLongestLeadingNumber) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"0.25e", 0.25f}, {"5e+", 5.0f}, {"1.5E", 1.5f},    {"2e-x", 2.0f}, {" \t3.5e1;", 35.0f},
      {".5", 0.5f},     {"7.", 7.0f},  {"-.5e+1", -5.0f}, {"+4", 4.0f},   {"1.2.3", 1.2f},
      {".", 0.0f},      {"-", 0.0f},   {"e5", 0.0f},      {"-e5", 0.0f},  {"", 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ParseFloat(c.text), c.value) << '"' << c.text << '"';
  }
}

// The checked readers take one whole number or nothing: a data line that holds
// junk, a number out of range or a non-finite float is refused, not read as 0.
TEST(Helpers, CheckedReadersTakeOneWholeNumberInRange) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } ints[] = {
      {"42", 42},
      {" -17\t", -17},
      {"+8", 8},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"1073741825000", std::nullopt},
      {"42xyz", std::nullopt},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(ReadInt(c.text), c.value) << '"' << c.text << '"';
  }
  const struct {
    const char* text;
    std::optional<float> value;
  } floats[] = {
      {"0.5", 0.5f},
      {" -1.5e2 ", -150.0f},
      {"+4", 4.0f},
      {".5", 0.5f},
      {"7", 7.0f},
      {"1e20", 1e20f},
      {"1e39", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-INF", std::nullopt},
      {"0.25e", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : floats) {
    EXPECT_EQ(ReadFloat(c.text), c.value) << '"' << c.text << '"';
  }
}

// The range check that readers apply to positions, scales and rotations:
// NaN and infinities fail whatever the limit.
TEST(Helpers, DataRangeRefusesNonNumbersAndFarValues) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const struct {
    float value;
    bool within;
  } cases[] = {
      {0, true},
      {kMaxDataCoordinate, true},
      {-kMaxDataCoordinate, true},
      {1e20f, false},
      {-1.5f * kMaxDataCoordinate, false},
      {nan, false},
      {inf, false},
      {-inf, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWithin(c.value, kMaxDataCoordinate), c.within) << c.value;
  }
  EXPECT_TRUE(IsWithin(PVector3(1, -2, 3), kMaxDataScale));
  EXPECT_FALSE(IsWithin(PVector3(1, nan, 3), kMaxDataScale));
  EXPECT_FALSE(IsWithin(PVector3(1, 2, 2 * kMaxDataScale), kMaxDataScale));
  EXPECT_TRUE(IsWithin(PQuaternion(0, 0, 0.5f, 0.5f), kMaxDataScale));
  EXPECT_FALSE(IsWithin(PQuaternion(0, 0, 0, nan), kMaxDataScale));
  EXPECT_FALSE(IsWithin(PQuaternion(-inf, 0, 0, 1), kMaxDataScale));
}

namespace {
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(Helpers, ConversionsIgnoreTheProcessLocale) {
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_FLOAT_EQ(ParseFloat("0.5"), 0.5f);
  EXPECT_EQ(FloatToString(0.5f), "0.5");
  std::locale::global(saved);
}

TEST(Helpers, RayPlaneDistance) {
  const PPlane ground(0, 0, 1, 0);  // z = 0, normal up
  // A ray meeting the plane's front side is no hit.
  EXPECT_EQ(RayPlaneDistance({0, 0, 5}, {0, 0, -1}, PPlane(0, 0, -1, 0)), -1.0f);
  // Going down onto a plane whose normal points up is a back-side hit.
  EXPECT_FLOAT_EQ(RayPlaneDistance({0, 0, 5}, {0, 0, -1}, ground), 5.0f);
  EXPECT_FLOAT_EQ(RayPlaneDistance({0, 0, 5}, {0, 0, -2}, ground), 2.5f);
  // Parallel.
  EXPECT_EQ(RayPlaneDistance({0, 0, 5}, {1, 0, 0}, ground), -1.0f);
  // Along the normal.
  EXPECT_EQ(RayPlaneDistance({0, 0, -5}, {0, 0, 1}, ground), -1.0f);
}

TEST(Helpers, PointInTriangle) {
  const PVector3 a(0, 0, 0), b(2, 0, 0), c(1, 2, 0);  // in the xy plane
  const struct {
    const char* name;
    PVector3 p;
    bool inside;
  } cases[] = {
      {"inside", {1, 0.5f, 0}, true},
      {"outside right", {3, 0.5f, 0}, false},
      {"outside above", {1, 3, 0}, false},
      {"level with the apex", {1, 1.9f, 0}, true},  // both upper edges meet at p = 1
      {"outside near a corner", {0.1f, 1, 0}, false},
      {"left of everything", {-1, 0, 0}, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(PointInTriangle(k.p, a, b, c), k.inside) << k.name;
  }
  // Triangle in the yz plane: projection onto (y, z); includes a vertical edge.
  const PVector3 d(5, 0, 0), e(5, 0, 2), f(5, 2, 0);
  EXPECT_TRUE(PointInTriangle({5, 0.5f, 0.5f}, d, e, f));
  EXPECT_FALSE(PointInTriangle({5, 1.5f, 1.5f}, d, e, f));
  // Triangle in the xz plane.
  EXPECT_TRUE(PointInTriangle({0.5f, 7, 0.5f}, {0, 7, 0}, {2, 7, 0}, {0, 7, 2}));
  EXPECT_FALSE(PointInTriangle({1.5f, 7, 1.5f}, {0, 7, 0}, {2, 7, 0}, {0, 7, 2}));
}

TEST(Helpers, SafeInverseTrigonometry) {
  EXPECT_EQ(SafeAcos(1.0000001f), 0.0f);
  EXPECT_FLOAT_EQ(SafeAcos(-2.0f), kPi);
  EXPECT_FLOAT_EQ(SafeAsin(5.0f), kPi / 2);
  EXPECT_FLOAT_EQ(SafeAsin(0.5f), std::asin(0.5f));
}
