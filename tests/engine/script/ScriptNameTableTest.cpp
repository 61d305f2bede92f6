#include "engine/script/ScriptNameTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Names set through many growths are each found with their own script; names
// never set, prefixes and longer names among them, are not; a name set again
// keeps one slot and takes the new script; a deleted script reads as null.
TEST(ScriptNameTable, FindsEveryNameThroughGrowthAndReplacement) {
  constexpr int kNames = 500;
  std::vector<std::unique_ptr<CPLuaScript>> scripts;
  CScriptNameTable table;
  EXPECT_EQ(table.Find("s0"), nullptr);
  for (int i = 0; i < kNames; ++i) {
    scripts.push_back(std::make_unique<CPLuaScript>());
    table.Set("s" + std::to_string(i), scripts.back().get());
  }
  ASSERT_EQ(table.Size(), size_t(kNames));
  for (int i = 0; i < kNames; ++i) {
    const auto* found = table.Find("s" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->Get(), scripts[i].get()) << i;
  }
  for (const char* absent : {"", "s", "s00", "s500", "S1", "s1 ", "a long name of no script"}) {
    EXPECT_EQ(table.Find(absent), nullptr) << absent;
  }

  auto replacement = std::make_unique<CPLuaScript>();
  table.Set("s7", replacement.get());
  EXPECT_EQ(table.Size(), size_t(kNames));
  EXPECT_EQ(table.Find("s7")->Get(), replacement.get());

  size_t visited = 0;
  table.ForEach([&](const std::string& name, const CPSmartPtr<CPLuaScript>& script) {
    ++visited;
    EXPECT_EQ(script.Get(),
              name == "s7" ? replacement.get() : scripts[std::stoi(name.substr(1))].get());
  });
  EXPECT_EQ(visited, size_t(kNames));

  replacement.reset();
  ASSERT_NE(table.Find("s7"), nullptr);
  EXPECT_EQ(table.Find("s7")->Get(), nullptr);
}
