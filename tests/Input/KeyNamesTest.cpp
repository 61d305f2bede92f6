/*
 * Checks the key-name table both ways: GetKeyName turns a code into its spelling or "undefined
 * key", FindKeyCode turns an exact spelling back into a code, and every named code must
 * round-trip. It also checks which named codes ScanCodeFromSdlScancode can reach, and how
 * CNInputBinding takes its code from a name or a number.
 */
#include <gtest/gtest.h>

#include <set>

#include "Input/KeyNames.h"
#include "Input/NInputBinding.h"
#include "platform/input/InputDevice.h"

namespace {

// The codes without a key, as ranges.
bool IsUnnamed(int code) {
  // Inclusive first..last ranges; codes inside them must be unnamed, and every other code below
  // kKeyNameCount must be named.
  const std::pair<int, int> ranges[] = {
      {0x00, 0x00}, {0x54, 0x56}, {0x59, 0x63}, {0x67, 0x6F}, {0x71, 0x78}, {0x7A, 0x7A},
      {0x7C, 0x7C}, {0x7E, 0x8C}, {0x8E, 0x8F}, {0x98, 0x9B}, {0x9E, 0xB2}, {0xB4, 0xB4},
      {0xB6, 0xB6}, {0xB9, 0xC4}, {0xC6, 0xC6}, {0xCA, 0xCA}, {0xCC, 0xCC}, {0xCE, 0xCE},
  };
  for (const auto& [first, last] : ranges) {
    if (code >= first && code <= last) {
      return true;
    }
  }
  return false;
}

TEST(KeyNames, UndefinedExactlyWhereNoKeyIs) {
  int named = 0;
  for (int code = 0; code < kKeyNameCount; ++code) {
    const std::string& name = GetKeyName(code);
    if (IsUnnamed(code)) {
      EXPECT_EQ(name, "undefined key") << "code " << code;
    } else {
      EXPECT_NE(name, "undefined key") << "code " << code;
      ++named;
    }
  }
  EXPECT_EQ(named, 118);
}

TEST(KeyNames, SpellingsThatAreEasyToGetWrong) {
  const std::pair<int, const char*> cases[] = {
      {0x01, "Esc"},      {0x0E, "Backspace"}, {0x2B, "\\"},         {0x27, ";"},
      {0x33, ","},        {0x37, "*"},         {0x47, "NumPad 7"},   {0x4A, "NumPad -"},
      {0x53, "NumPad ."}, {0x8D, "Numpad ="},  {0x90, "CircumFlex"}, {0x9C, "NumPad Enter"},
      {0xB3, "Numpad ,"}, {0xB5, "Numpad /"},  {0xB7, "SysRq"},      {0xC9, "PgUp"},
      {0xD1, "PgDn"},     {0xD2, "Ins"},       {0xD3, "Del"},        {0x3A, "CapsLock"},
  };
  for (const auto& [code, name] : cases) {
    EXPECT_EQ(GetKeyName(code), name);
    EXPECT_EQ(FindKeyCode(name), code) << name;
  }
}

TEST(KeyNames, LookupIsExactAndFirstMatch) {
  // Code 0 itself is spelled "undefined key", so that lookup finds 0; -1 means no entry matched,
  // and matching is exact in case and spacing.
  EXPECT_EQ(FindKeyCode("undefined key"), 0);
  EXPECT_EQ(FindKeyCode("NumPad 8"), 0x48);
  EXPECT_EQ(FindKeyCode("numpad 8"), -1);
  EXPECT_EQ(FindKeyCode("Numpad 8"), -1);
  EXPECT_EQ(FindKeyCode(" A"), -1);
  EXPECT_EQ(FindKeyCode("a"), -1);
  EXPECT_EQ(FindKeyCode(""), -1);
  // Codes past the table (the Windows keys among them) have no name.
  EXPECT_EQ(GetKeyName(0xD4), "undefined key");
  EXPECT_EQ(GetKeyName(0xDB), "undefined key");
  EXPECT_EQ(GetKeyName(255), "undefined key");
  EXPECT_EQ(GetKeyName(-1), "undefined key");
  // Starts from 1 because code 0 is unnamed; each spelling must lead back to its own code, so no
  // two codes share a name.
  for (int code = 1; code < kKeyNameCount; ++code) {
    if (!IsUnnamed(code)) {
      EXPECT_EQ(FindKeyCode(GetKeyName(code)), code);
    }
  }
}

// Every named key a PC keyboard has can be pressed; the six left over exist only
// on old Japanese keyboards that no SDL scancode describes.
TEST(KeyNames, EveryNamedKeyHasAnSdlKey) {
  std::set<int> reachable;
  for (int sdl = 0; sdl < 512; ++sdl) {
    reachable.insert(ScanCodeFromSdlScancode(sdl));
  }
  const std::set<int> unreachable = {0x91, 0x92, 0x93, 0x94, 0x96, 0x97};
  for (int code = 1; code < kKeyNameCount; ++code) {
    if (!IsUnnamed(code)) {
      // A named code is missed by every scancode exactly when it is one of the six.
      EXPECT_EQ(reachable.count(code) == 0, unreachable.count(code) == 1)
          << "code " << code << " " << GetKeyName(code);
    }
  }
}

TEST(InputBinding, SetTakesTheCodeFromNameOrNumber) {
  struct Case {
    const char* key;
    bool numeric;
    uint8_t before;
    uint8_t expected;
  };
  // Names are looked up: an unknown one keeps the old code 7, and "undefined key" finds 0. Numbers
  // keep the leading integer in 8 bits: 300 - 256 = 44, -1 gives 255, "12abc" gives 12, and no
  // digits give 0.
  const Case cases[] = {
      {"Space", false, 0, 0x39},
      {"NumPad Enter", false, 0, 0x9C},
      {"no such key", false, 7, 7},
      {"undefined key", false, 7, 0},
      {"3", true, 0, 3},
      {"300", true, 0, 44},
      {"-1", true, 0, 255},
      {"abc", true, 9, 0},
      {"12abc", true, 0, 12},
      {"", true, 5, 0},
  };
  for (const Case& c : cases) {
    CNInputBinding binding;
    binding.code = c.before;
    binding.Set(c.key, "Label", c.numeric);
    EXPECT_EQ(binding.code, c.expected) << c.key;
    EXPECT_EQ(binding.keyName, c.key);
    EXPECT_EQ(binding.target, "Label");
    // Bound is set even when no code was found.
    EXPECT_EQ(binding.bound, 1);
    EXPECT_EQ(binding.numeric, c.numeric ? 1 : 0);
  }
}

TEST(InputBinding, SetKeyKeepsTheNumericFlag) {
  CNInputBinding binding;
  binding.Set("7", "Label", true);
  // SetKey looks up Q (0x10) and replaces the target, but leaves numeric as Set made it.
  binding.SetKey("Q", "fire");
  EXPECT_EQ(binding.code, 0x10);
  EXPECT_EQ(binding.target, "fire");
  EXPECT_EQ(binding.numeric, 1);
  binding.SetKey("Nothing", "fire");
  EXPECT_EQ(binding.code, 0x10);
  EXPECT_EQ(binding.keyName, "Nothing");
}

}  // namespace
