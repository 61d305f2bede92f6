/*
 * Checks that values a native adds to CScriptResults come back to Lua as its return values in
 * order, including nested tables, a nul byte inside a string and a table left open at the end.
 * Each test gets a fresh state with the standard libraries, the script runner and four natives,
 * plus Lua helpers that print every result together with the count of results.
 */
#include "engine/script/ScriptResults.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/ScriptValues.h"

namespace {

// Six results: nil, true, 2.5, a three-byte string with a nul inside, a table holding x, an empty
// table, a table of false and 7, then the open table.
void EveryKind(lua_State*, CScriptResults& results) {
  results.AddNil();
  results.AddBoolean(true);
  results.AddNumber(2.5);
  results.AddString(std::string_view("a\0b", 3));
  results.BeginTable();
  results.AddString("x");
  results.BeginTable();
  results.EndTable();
  results.BeginTable();
  results.AddBoolean(false);
  results.EndTable();
  results.AddNumber(7);
  results.EndTable();
  // Left open: it ends with the last value.
  results.BeginTable();
  results.AddString("last");
}

void Nothing(lua_State*, CScriptResults&) {}

// One more string than the C stack limit; the test expects the call to fail with too many results.
void TooMany(lua_State*, CScriptResults& results) {
  for (int i = 0; i < LUAI_MAXCSTACK + 1; ++i) {
    results.AddString("more than the stack takes, and owned by the results");
  }
}

// A table as wide as a script could ask for.
void Wide(lua_State*, CScriptResults& results) {
  results.BeginTable();
  for (int i = 0; i < LUAI_MAXCSTACK + 1; ++i) {
    results.AddNumber(i);
  }
  results.EndTable();
}

class ScriptResults : public ::testing::Test {
 protected:
  void SetUp() override {
    luaL_openlibs(L);
    InstallScriptRunner(L);
    RegisterScriptFunction(L, "EveryKind", ScriptNative<EveryKind>);
    RegisterScriptFunction(L, "Nothing", ScriptNative<Nothing>);
    RegisterScriptFunction(L, "TooMany", ScriptNative<TooMany>);
    RegisterScriptFunction(L, "Wide", ScriptNative<Wide>);
    ASSERT_EQ(
        luaL_dostring(L,
                      "function show(v)\n"
                      "  if type(v) ~= 'table' then return string.format('%q', tostring(v)) end\n"
                      "  local items = {}\n"
                      "  for i = 1, table.maxn(v) do items[i] = show(v[i]) end\n"
                      "  return '{' .. table.concat(items, ',') .. '}'\n"
                      "end\n"
                      "function showAll(...)\n"
                      "  local items = {}\n"
                      "  for i = 1, select('#', ...) do items[i] = show((select(i, ...))) end\n"
                      "  return select('#', ...) .. ':' .. table.concat(items, ' ')\n"
                      "end"),
        0);
  }
  void TearDown() override { lua_close(L); }

  // What the script sees of `code`, or its error.
  std::string Run(const std::string& code) {
    // Prefixing return makes the expression's value the chunk's result; on an error the message is
    // popped and returned as text.
    if (luaL_dostring(L, ("return " + code).c_str()) != 0) {
      const std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    const std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = luaL_newstate();
};

}  // namespace

TEST_F(ScriptResults, ValuesReachTheScriptInOrder) {
  const struct {
    const char* code;
    const char* seen;
  } kCases[] = {
      {"showAll(EveryKind())", R"(6:"nil" "true" "2.5" "a\000b" {"x",{},{"false"},"7"} {"last"})"},
      // The results stand above the arguments, which are left alone.
      {"showAll(Nothing(1, 2, 3))", "0:"},
      {"select('#', EveryKind(1, 2, 3))", "6"},
      {"#(Wide())", "8001"},
      {"select(2, pcall(TooMany))", "too many results"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Run(c.code), c.seen);
  }
}
