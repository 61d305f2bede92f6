#include "engine/script/ScriptSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/script/PLuaScript.h"
#include "support/ScriptTestSupport.h"

namespace {

std::unique_ptr<CPLuaScript> MakeSandboxScript(const std::string& text,
                                               const std::string& name = "test") {
  auto script = std::make_unique<CPLuaScript>();
  script->LoadText(name, text.data(), text.size());
  return script;
}

// Runs the code in a fresh script for one slice and answers tostring(r).
std::string RunForR(const std::string& code) {
  auto script = MakeSandboxScript(code);
  script->Start();
  script->Update();
  EXPECT_FALSE(script->IsKilled()) << code;
  return Global(*script, "r");
}

void SetGlobalString(const CPLuaScript& script, const char* name, const std::string& value) {
  lua_pushlstring(script.GetState(), value.data(), value.size());
  lua_setglobal(script.GetState(), name);
}

// A precompiled chunk of the code, as string.dump wrote them.
std::string BinaryChunk(const char* code) {
  lua_State* L = luaL_newstate();
  std::string bytes;
  if (luaL_loadstring(L, code) == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* data, size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
          return 0;
        },
        &bytes);
  }
  lua_close(L);
  return bytes;
}

struct SandboxCase {
  std::string code;  // sets r
  std::string expected;
};

}  // namespace

TEST(ScriptSandbox, LibrariesKeepWhatScriptsUseAndNothingThatBreaksTheGame) {
  TempDir dir;
  const SandboxCase cases[] = {
      // No finalizers: newproxy and gcinfo are gone, files' metatable is locked.
      {"r = tostring(newproxy) .. tostring(gcinfo)", "nilnil"},
      {"r = getmetatable(io.stdout)", "false"},
      {"r = pcall(setmetatable, io.stdout, {})", "false"},
      // The io library makes the metatable its own __index.
      {"r = tostring(io.stdout.__index) .. tostring(io.stdout.__gc)", "nilnil"},
      {"r = pcall(function() io.stdout.__gc = print end)", "false"},
      // Files keep every method.
      {"r = io.type(io.stdout) .. tostring(io.stdout:write(''))", "filetrue"},
      {"local f = io.open('ScriptData/m.txt', 'w') f:setvbuf('no') f:write('ab') "
       "f:seek('set', 1) f:write('c') f:flush() f:close() f = io.open('ScriptData/m.txt') "
       "r = f:read('*a') for l in io.open('ScriptData/m.txt'):lines() do r = r .. l end "
       "f:close() os.remove('ScriptData/m.txt')",
       "acac"},
      // No precompiled chunks; no process, environment or locale.
      {"r = tostring(string.dump)", "nil"},
      {"r = tostring(os.getenv) .. tostring(os.exit) .. tostring(os.setlocale) .. "
       "tostring(os.tmpname) .. tostring(io.tmpfile) .. tostring(os.execute) .. "
       "tostring(io.popen)",
       "nilnilnilnilnilnilnil"},
      // Kept: time, dates, garbage collection, the rest of the libraries.
      {"r = type(os.clock()) .. type(os.time()) .. type(os.date('%Y')) .. "
       "type(os.difftime(2, 1))",
       "numbernumberstringnumber"},
      {"r = os.date('!%Y-%m-%d', 0)", "1970-01-01"},
      {"collectgarbage() r = type(collectgarbage('count'))", "number"},
      {"r = type(string.rep) .. type(table.concat) .. type(math.floor) .. type(coroutine.wrap)",
       "functionfunctionfunctionfunction"},
      {"r = loadstring('return 1 + 1')()", "2"},
      {"local n = 0 r = load(function() n = n + 1 if n == 1 then return 'return 3' end end)()",
       "3"},
      {"r = select(2, loadstring('x ='))", "[string \"x =\"]:1: unexpected symbol near '<eof>'"},
  };
  for (const SandboxCase& c : cases) {
    const std::string result = RunForR(c.code);
    EXPECT_EQ(result.substr(0, c.expected.size()), c.expected) << c.code;
  }
}

// Lua 5.1's matcher recurses once per pattern item with no bound: a long
// pattern must be a script error, not a crash.
TEST(ScriptSandbox, PatternsHaveABoundedLength) {
  const std::string bound = std::to_string(kMaxPatternBytes);
  const SandboxCase cases[] = {
      {"r = pcall(string.find, string.rep('a', 1000000), string.rep('a?', 1000000))", "false"},
      {"r = select(2, pcall(string.find, 'a', string.rep('a?', 2049)))",
       "bad argument #2 to '?' (pattern of 4098 bytes, longer than " + bound + ")"},
      {"r = select(2, pcall(function() return string.match('a', string.rep('.', 4097)) end))",
       ":1: bad argument #2 to 'match' (pattern of 4097 bytes"},
      {"r = pcall(string.gmatch, 'a', string.rep('(', 5000))", "false"},
      {"r = pcall(string.gfind, 'a', string.rep('.', 5000))", "false"},
      {"r = pcall(string.gsub, 'a', string.rep('.', 5000), '')", "false"},
      // At the bound patterns work; so does a plain search for a long text.
      {"r = string.find(string.rep('a', 5000), string.rep('a?', 2048))", "1"},
      {"r = ('x'):gsub(string.rep('.?', 2048), 'y')", "yy"},
      {"r = string.find(string.rep('b', 9000) .. '.', string.rep('b', 9000) .. '.', 1, true)", "1"},
      {"r = string.find('-' .. string.rep('c', 9000), string.rep('c', 9000))", "2"},
  };
  for (const SandboxCase& c : cases) {
    EXPECT_NE(RunForR(c.code).find(c.expected), std::string::npos) << c.code;
  }
}

TEST(ScriptSandbox, PrecompiledChunksAreRefusedEverywhere) {
  TempDir dir;
  LogCapture log;
  const std::string binary = BinaryChunk("r = 'ran'");
  ASSERT_EQ(binary[0], '\x1b');
  WriteScript("binary", binary);
  WriteScript("shebang", "#!/usr/bin/lua\n" + binary);
  WriteScript("marked", "\xEF\xBB\xBF" + binary);
  const std::string refusal = "precompiled chunks are not loaded: a script must be text";
  const SandboxCase cases[] = {
      {"local f, e = loadstring(binary) r = tostring(f) .. ': ' .. e", "nil: " + refusal},
      {"local f, e = load(function() local b = binary binary = nil return b end) "
       "r = tostring(f) .. ': ' .. e",
       "nil: " + refusal},
      // The first piece with text decides.
      {"local pieces = {'', binary} local f, e = load(function() return table.remove(pieces, 1) "
       "end) "
       "r = tostring(f) .. ': ' .. e",
       "nil: " + refusal},
      {"local f, e = loadfile('Data\\\\Scripts\\\\binary.lua') r = tostring(f) .. ': ' .. e",
       "nil: Data/Scripts/binary.lua: " + refusal},
      {"local f, e = loadfile('Data\\\\Scripts\\\\shebang.lua') r = tostring(f) .. ': ' .. e",
       "nil: Data/Scripts/shebang.lua: " + refusal},
      {"local f, e = loadfile('Data\\\\Scripts\\\\marked.lua') r = tostring(f) .. ': ' .. e",
       "nil: Data/Scripts/marked.lua: " + refusal},
      {"local ok, e = pcall(dofile, 'Data\\\\Scripts\\\\binary.lua') r = tostring(ok) .. ': ' .. e",
       "false: Data/Scripts/binary.lua: " + refusal},
  };
  for (const SandboxCase& c : cases) {
    auto script = MakeSandboxScript(c.code);
    SetGlobalString(*script, "binary", binary);
    script->Start();
    script->Update();
    EXPECT_EQ(Global(*script, "r"), c.expected) << c.code;
  }

  // The script loader: a compile error, reported at load.
  auto loaded = MakeSandboxScript(binary, "compiled");
  EXPECT_TRUE(loaded->IsDead());
  EXPECT_TRUE(log.Contains("\nScript Error!\ncompiled: " + refusal + "\n")) << log.Text();
  CPLuaScript fromFile;
  EXPECT_EQ(fromFile.Load("binary"), 0);
  EXPECT_TRUE(fromFile.IsDead());
  fromFile.Start();
  fromFile.Update();
  EXPECT_TRUE(fromFile.IsKilled());
  EXPECT_EQ(Global(fromFile, "r"), "nil");
}

// Windows editors save UTF-8 with a byte-order mark, which Lua reads as a
// syntax error; UTF-16 cannot be read at all and says so.
TEST(ScriptSandbox, ByteOrderMarkIsSkippedAndUtf16Refused) {
  TempDir dir;
  LogCapture log;
  const std::string mark = "\xEF\xBB\xBF";
  WriteScript("marked", mark + "r = 'marked'");
  WriteScript("lines", mark + "\nlocal x = 1\nerror('line three')");
  WriteScript("wide", std::string("\xFF\xFEr\0=\0", 6));
  WriteScript("big", std::string("\xFE\xFF\0r\0=", 6));
  const std::string refusal = "the script is UTF-16 text: save it as UTF-8";
  const SandboxCase cases[] = {
      {"dofile('Data\\\\Scripts\\\\marked.lua')", "marked"},
      {"loadfile('data\\\\scripts\\\\MARKED.lua')()", "marked"},
      {"r = select(2, pcall(dofile, 'Data\\\\Scripts\\\\lines.lua'))",
       "Data/Scripts/lines.lua:3: line three"},
      {"r = select(2, loadfile('Data\\\\Scripts\\\\wide.lua'))",
       "Data/Scripts/wide.lua: " + refusal},
      {"r = select(2, pcall(dofile, 'Data\\\\Scripts\\\\big.lua'))",
       "Data/Scripts/big.lua: " + refusal},
      {"r = select(2, loadstring('\\255\\254x'))", refusal},
      {"r = loadstring('\\239\\187\\191return 5')()", "5"},
  };
  for (const SandboxCase& c : cases) {
    EXPECT_EQ(RunForR(c.code), c.expected) << c.code;
  }

  // The script loader, from text and from its file.
  auto text = MakeSandboxScript(mark + "r = 'loaded'");
  text->Start();
  text->Update();
  EXPECT_EQ(Global(*text, "r"), "loaded");
  CPLuaScript file;
  ASSERT_EQ(file.Load("marked"), 0);
  file.Start();
  file.Update();
  EXPECT_EQ(Global(file, "r"), "marked");
  EXPECT_FALSE(file.IsKilled());
  EXPECT_EQ(log.Text(), "");

  CPLuaScript wide;
  ASSERT_EQ(wide.Load("wide"), 0);
  EXPECT_TRUE(wide.IsDead());
  EXPECT_TRUE(log.Contains("\nScript Error!\nwide: " + refusal + "\n")) << log.Text();
}

// The path check looks at the spelling; the open follows links. A link inside
// the folder must not lead a script's file functions out of it.
TEST(ScriptSandbox, FilesStayInsideTheFolderPastSymbolicLinks) {
  namespace fs = std::filesystem;
  TempDir outer;
  TempDir::WriteFile("secret.txt", "outside");
  fs::create_directory("game");
  fs::current_path("game");
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/other.lua", "loaded = 'other'");
  const fs::path away = outer.Path();
  fs::create_directory_symlink(away, "Data/out");
  fs::create_symlink(away / "secret.txt", "Data/passwd");
  fs::create_symlink(away / "created.txt", "Data/dangling.log");
  fs::create_symlink(away / "secret.txt", "Data/Scripts/other.lnk");
  fs::create_directory_symlink("Scripts", "Data/inside");
  fs::create_symlink("Scripts/list.dat", "Data/list.lnk");
  fs::create_directory("ScriptData");
  fs::create_symlink(away / "secret.txt", "ScriptData/passwd");
  LogCapture log;
  const SandboxCase cases[] = {
      // Reading through a link to a file or a directory outside.
      {R"(r = pcall(io.open, "Data\\passwd"))", "false"},
      {R"(r = pcall(io.open, "Data\\OUT\\secret.txt", "rb"))", "false"},
      {R"(r = pcall(io.open, "Data\\passwd", "r+"))", "false"},
      {R"(r = pcall(io.lines, "Data\\out\\secret.txt"))", "false"},
      {R"(r = pcall(io.input, "Data\\passwd"))", "false"},
      {R"(r = pcall(dofile, "Data\\Scripts\\other.lnk"))", "false"},
      {R"(r = pcall(loadfile, "Data\\out\\secret.txt"))", "false"},
      // Writing: through a dangling link, into a linked directory, appending.
      {R"(r = pcall(io.open, "Data\\dangling.log", "w"))", "false"},
      {R"(r = pcall(io.open, "Data\\out\\new.txt", "w"))", "false"},
      {R"(r = pcall(io.open, "Data\\passwd", "a"))", "false"},
      {R"(r = pcall(io.output, "Data\\out\\new.txt"))", "false"},
      // Removing and renaming inside a linked directory, or out through it.
      {R"(r = pcall(os.remove, "Data\\out\\secret.txt"))", "false"},
      {R"(r = pcall(os.rename, "Data\\out\\secret.txt", "Data\\mine.txt"))", "false"},
      {R"(r = pcall(os.rename, "Data\\Scripts\\other.lua", "Data\\out\\other.lua"))", "false"},
      {R"(r = select(2, pcall(io.open, "Data\\passwd")))",
       "Data\\passwd: only files inside the game folder can be used"},
      // Links that stay inside work.
      {R"(local f = io.open("Data\\inside\\LIST.DAT") r = f:read("*l") f:close())",
       "main t_system"},
      {R"(local f = io.open("data\\list.lnk") r = f:read("*l") f:close())", "main t_system"},
      {R"(dofile("Data\\inside\\other.lua") r = loaded)", "other"},
      // A link is an entry of the folder: removing it leaves its target alone.
      {R"(r = os.remove("ScriptData\\passwd"))", "true"},
  };
  for (const SandboxCase& c : cases) {
    EXPECT_EQ(RunForR(c.code), c.expected) << c.code << "\n" << log.Text();
  }
  EXPECT_EQ(TempDir::ReadFile((away / "secret.txt").string()), "outside");
  EXPECT_FALSE(fs::exists(away / "created.txt"));
  EXPECT_FALSE(fs::exists(away / "new.txt"));
  EXPECT_FALSE(fs::exists(away / "other.lua"));
  EXPECT_TRUE(fs::exists("Data/Scripts/other.lua"));
  EXPECT_FALSE(fs::exists("Data/mine.txt"));
}
