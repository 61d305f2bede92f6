#include "engine/script/ScriptFileAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ScriptTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<CPLuaScript> RunScript(const std::string& code, const std::string& name = "test") {
  auto script = std::make_unique<CPLuaScript>();
  script->LoadText(name, code.data(), code.size());
  script->Start();
  script->Update();
  return script;
}

// The game folder as a player has it, "game" in the current directory, made
// the current directory: the program, the launcher, the settings, the
// bindings, the log, a save slot, a data file, and the script data folder
// with a note, an executable file, another name of the program and a link to
// it. A data package unpacked into the folder left more names there (hard
// links): of a save, of the settings, of a file outside the game folder, and
// two names of one file of its own.
void MakeGameFolder() {
  TempDir::WriteFile("outside.txt", "original ../outside.txt");
  fs::create_directory("game");
  fs::current_path("game");
  const struct {
    const char* path;
    fs::perms mode;
  } files[] = {
      {"Mudcrusher", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
      {"launcher", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
      {"config.cfg", fs::perms::owner_read | fs::perms::owner_write},
      {"Actions.cfg", fs::perms::owner_read | fs::perms::owner_write},
      {"log.txt", fs::perms::owner_read | fs::perms::owner_write},
      {"Data/Saves/save0.sav", fs::perms::owner_read | fs::perms::owner_write},
      {"Data/strings.txt", fs::perms::owner_read | fs::perms::owner_write},
      {"ScriptData/notes.txt", fs::perms::owner_read | fs::perms::owner_write},
      {"ScriptData/spare.txt", fs::perms::owner_read | fs::perms::owner_write},
      {"ScriptData/tool.sh", fs::perms::owner_all},
  };
  for (const auto& file : files) {
    TempDir::WriteFile(file.path, std::string("original ") + file.path);
    fs::permissions(file.path, file.mode);
  }
  fs::create_hard_link("Mudcrusher", "ScriptData/copy");
  fs::create_symlink("../Mudcrusher", "ScriptData/program.lnk");
  fs::create_hard_link("Data/Saves/save0.sav", "ScriptData/save.dat");
  fs::create_hard_link("config.cfg", "ScriptData/settings.txt");
  fs::create_hard_link("../outside.txt", "ScriptData/outside.txt");
  TempDir::WriteFile("ScriptData/pair1.txt", "original ScriptData/pair1.txt");
  fs::create_hard_link("ScriptData/pair1.txt", "ScriptData/pair2.txt");
}

// The files no script may change, with what they hold.
const char* const kGameFiles[] = {"Mudcrusher",       "launcher",       "config.cfg",
                                  "Actions.cfg",      "log.txt",        "Data/Saves/save0.sav",
                                  "Data/strings.txt", "../outside.txt", "ScriptData/pair1.txt"};

}  // namespace

// What a script may change: files of the script data folder only, and there
// neither executable files nor files of more than one name (hard links, which
// lead anywhere on the same disk). Every way a script changes a file is
// tried on each: update ("r+"), write, append, renaming another file over
// it, renaming it away, removing it.
TEST(ScriptFileAccess, ScriptsChangeOnlyTheirOwnFiles) {
  const std::string notInFolder = "a script may change files only in the folder \"ScriptData\"";
  const std::string gameFile =
      "the game's own files and executable files cannot be changed by a script";
  const std::string hardLink =
      "a file of more than one name (a hard link) cannot be changed by a script";
  const struct {
    const char* path;     // as the script names it
    const char* answers;  // per operation: + done, - refused
    std::string refusal;
  } cases[] = {
      {"Mudcrusher", "------", notInFolder},
      {"LAUNCHER", "------", notInFolder},
      {"config.cfg", "------", notInFolder},
      {"actions.cfg", "------", notInFolder},
      {"log.txt", "------", notInFolder},
      {"Data\\Saves\\save0.sav", "------", notInFolder},
      {"Data\\strings.txt", "------", notInFolder},
      {"new.txt", "------", notInFolder},  // a file beside the program is not made either
      {"ScriptData\\tool.sh", "------", gameFile},
      {"ScriptData\\copy", "------", gameFile},
      {"ScriptData\\save.dat", "------", hardLink},
      {"ScriptData\\settings.txt", "------", hardLink},
      {"ScriptData\\outside.txt", "------", hardLink},
      {"ScriptData\\pair2.txt", "------", hardLink},
      // Opening follows the link to the program; renaming and removing take
      // the link itself.
      {"ScriptData\\program.lnk", "---+++", notInFolder},
      {"ScriptData\\notes.txt", "++++++", ""},
      {"scriptdata\\NEW.txt", "-+++--", ""},  // made by a write; nothing to update, move or remove
  };
  const char* const operations[] = {
      "local f = assert(io.open(P, 'r+')) f:write('changed') f:close()",
      "local f = assert(io.open(P, 'w')) f:write('changed') f:close()",
      "local f = assert(io.open(P, 'a')) f:write('changed') f:close()",
      "assert(os.rename('ScriptData/spare.txt', P))",
      "assert(os.rename(P, 'ScriptData/moved.txt'))",
      "assert(os.remove(P))",
  };
  for (const auto& c : cases) {
    for (size_t op = 0; op < std::size(operations); ++op) {
      SCOPED_TRACE(std::string(c.path) + ": " + operations[op]);
      TempDir dir;
      MakeGameFolder();
      LogCapture log;
      auto script = RunScript(std::string("P = [[") + c.path +
                              "]] ok, message = pcall(function() " + operations[op] + " end)");
      const bool done = c.answers[op] == '+';
      EXPECT_EQ(Global(*script, "ok"), done ? "true" : "false") << Global(*script, "message");
      if (!done && !c.refusal.empty()) {
        EXPECT_NE(Global(*script, "message").find(c.refusal), std::string::npos)
            << Global(*script, "message");
      }
      for (const char* file : kGameFiles) {
        EXPECT_EQ(TempDir::ReadFile(file), std::string("original ") + file);
      }
      EXPECT_EQ(TempDir::ReadFile("ScriptData/tool.sh"), "original ScriptData/tool.sh");
    }
  }
}

// The folder is made by the first write into it; a script cannot make any
// other folder, nor reach one of another name.
TEST(ScriptFileAccess, TheScriptDataFolderIsMadeByTheFirstWrite) {
  TempDir dir;
  LogCapture log;
  auto script = RunScript(R"(
    local f = assert(io.open("scriptdata\\first.txt", "w")) f:write("one") f:close()
    other = io.open("ScriptData2\\x.txt", "w")
    deeper = io.open("ScriptData\\sub\\x.txt", "w")
  )");
  EXPECT_FALSE(script->IsKilled()) << log.Text();
  EXPECT_EQ(TempDir::ReadFile("ScriptData/first.txt"), "one");
  EXPECT_EQ(Global(*script, "other"), "nil");
  EXPECT_EQ(Global(*script, "deeper"), "nil");  // no folder is made below it
  EXPECT_FALSE(fs::exists("ScriptData2"));
  EXPECT_FALSE(fs::exists("ScriptData/sub"));
}

// The script data folder must be a folder of its own: a "ScriptData" that is
// a link, even to a folder inside the game's, would let scripts change what
// lies there (the data files, the saves). Scripts then change no file
// through it, and the log says why once.
TEST(ScriptFileAccess, AScriptDataFolderThatIsALinkTakesNoChange) {
  const std::string refusal =
      "the folder \"ScriptData\" is a link, not a folder of its own: scripts change no "
      "files in it";
  const char* const operations[] = {
      "local f = assert(io.open('ScriptData/strings.txt', 'w')) f:write('changed') f:close()",
      "local f = assert(io.open('ScriptData/Saves/save0.sav', 'r+')) f:write('x') f:close()",
      "local f = assert(io.open('scriptdata/new.txt', 'a')) f:write('new') f:close()",
      "io.output('ScriptData/new.txt') io.write('new') io.output():close()",
      "assert(os.remove('ScriptData/strings.txt'))",
      "assert(os.rename('ScriptData/strings.txt', 'ScriptData/moved.txt'))",
  };
  for (const char* target : {"Data", ".", "Data/Saves", "nowhere"}) {
    SCOPED_TRACE(std::string("ScriptData -> ") + target);
    TempDir dir;
    TempDir::WriteFile("Data/strings.txt", "original");
    TempDir::WriteFile("Data/Saves/save0.sav", "original");
    TempDir::WriteFile("strings.txt", "original");
    fs::create_directory_symlink(target, "ScriptData");
    LogCapture log;
    std::string code = "messages = {}";
    for (const char* operation : operations) {
      code += std::string(" table.insert(messages, select(2, pcall(function() ") + operation +
              " end)) or 'done')";
    }
    auto script = RunScript(code + " message = table.concat(messages, '\\n')", "linked");
    const std::string messages = Global(*script, "message");
    size_t refused = 0;
    for (size_t at = 0; (at = messages.find(refusal, at)) != std::string::npos; ++at) {
      ++refused;
    }
    EXPECT_EQ(refused, std::size(operations)) << messages;
    for (const char* file : {"Data/strings.txt", "Data/Saves/save0.sav", "strings.txt"}) {
      EXPECT_EQ(TempDir::ReadFile(file), "original") << file;
    }
    EXPECT_FALSE(fs::exists("Data/new.txt"));
    EXPECT_FALSE(fs::exists("new.txt"));
    const std::string line = "Script linked: ScriptData/strings.txt: " + refusal + "\n";
    EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(refusal), log.Text().rfind(refusal)) << "logged once";
  }
}

// A script may write a bounded number of bytes to files (io.write and
// file:write together); past the bound a write answers nil and why, writes
// nothing, and the log says so once. A new state starts afresh.
TEST(ScriptFileAccess, AScriptWritesABoundedNumberOfBytes) {
  TempDir dir;
  LogCapture log;
  const std::string code = R"(
    local f = assert(io.open("ScriptData\\big.bin", "wb"))
    local piece = string.rep("x", 2^20)
    for i = 1, 32 do assert(f:write(piece)) end
    f:close()
    io.output("ScriptData\\other.bin")
    for i = 1, 31 do assert(io.write(piece)) end
    -- Each of the two files made costs its share as well.
    assert(io.write(string.rep("y", 2^20 - 10 - 2 * COST), 123456789))
    first, why = io.write("zz")
    last = io.write("z")
    after = io.stdout:write("z")
    io.output():close()
  )";
  auto script = RunScript("COST = " + std::to_string(kScriptFileCost) + code, "writer");
  EXPECT_FALSE(script->IsKilled()) << log.Text();
  EXPECT_EQ(Global(*script, "first"), "nil");
  EXPECT_EQ(Global(*script, "why"), "the script's file writes reached their bound of " +
                                        std::to_string(kMaxScriptWrittenBytes) + " bytes");
  EXPECT_NE(Global(*script, "last"), "nil");  // the last byte still fits
  EXPECT_EQ(Global(*script, "after"), "nil");
  EXPECT_EQ(fs::file_size("ScriptData/big.bin") + fs::file_size("ScriptData/other.bin"),
            kMaxScriptWrittenBytes - 2 * kScriptFileCost);
  const std::string line = "Script writer: its file writes reached the bound of " +
                           std::to_string(kMaxScriptWrittenBytes) +
                           " bytes; later writes are refused\n";
  EXPECT_TRUE(log.Contains(line)) << log.Text();
  EXPECT_EQ(log.Text().find(line), log.Text().rfind(line));

  // Each state counts its own writes.
  auto fresh = RunScript(R"(ok = io.open("ScriptData\\small.txt", "w"):write("fresh"))");
  EXPECT_NE(Global(*fresh, "ok"), "nil");
}

// What a write costs is how far it moves the file's end, whatever it
// writes, and each file the script makes costs kScriptFileCost: a seek far
// past the end is paid for in full (no sparse file of terabytes for one
// byte), a write over bytes already there costs nothing. Each case ends
// with a probe that finds exactly how much the script may still write.
TEST(ScriptFileAccess, AScriptPaysForTheEndsItMovesAndTheFilesItMakes) {
  const uint64_t all = kMaxScriptWrittenBytes;
  const uint64_t file = kScriptFileCost;
  const struct {
    const char* name;
    const char* code;
    uint64_t left;  // what the script may still write after the code
  } cases[] = {
      {"a new empty file costs its share", "io.open('ScriptData/e.txt', 'w'):close()", all - file},
      {"a file already there costs nothing to open", "io.open('ScriptData/old.txt', 'w'):close()",
       all},
      {"rewriting bytes already there costs nothing",
       "local f = io.open('ScriptData/old.txt', 'r+') "
       "for i = 1, 200 do f:seek('set', 0) assert(f:write(string.rep('a', 1000))) end f:close()",
       all},
      {"a write past the end costs what it adds",
       "local f = io.open('ScriptData/old.txt', 'r+') f:seek('set', 500) "
       "assert(f:write(string.rep('a', 1000))) f:close()",
       all - 500},
      {"appending lands at the end wherever the file stands",
       "local f = io.open('ScriptData/old.txt', 'a+') f:seek('set', 0) "
       "assert(f:write(string.rep('a', 100))) f:close()",
       all - 100},
      {"an emptied file costs its bytes again",
       "local f = io.open('ScriptData/old.txt', 'w') assert(f:write(string.rep('a', 1000))) "
       "f:close()",
       all - 1000},
      {"a seek past the end costs the gap",
       "local f = io.open('ScriptData/gap.bin', 'wb') f:seek('set', 1000000) "
       "assert(f:write('x')) f:close()",
       all - file - 1000001},
      {"a seek of terabytes is refused",
       "local f = io.open('ScriptData/sparse.bin', 'wb') f:seek('set', 2^43) "
       "refused, why = f:write('x') f:close()",
       all - file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir::WriteFile("ScriptData/old.txt", std::string(1000, 'o'));
    LogCapture log;
    // The probe makes a file and writes one byte where exactly what is left
    // is then taken, then one byte more.
    const std::string probe =
        " local p = assert(io.open('ScriptData/probe.bin', 'wb')) p:seek('set', " +
        std::to_string(c.left - file - 1) +
        ") fits = p:write('x') ~= nil over = p:write('y') p:close()";
    auto script = RunScript(std::string(c.code) + probe);
    EXPECT_FALSE(script->IsKilled()) << log.Text();
    EXPECT_EQ(Global(*script, "fits"), "true");
    EXPECT_EQ(Global(*script, "over"), "nil");
    if (std::string(c.name) == "a seek of terabytes is refused") {
      EXPECT_EQ(Global(*script, "refused"), "nil");
      EXPECT_EQ(Global(*script, "why"), "the script's file writes reached their bound of " +
                                            std::to_string(kMaxScriptWrittenBytes) + " bytes");
      EXPECT_EQ(fs::file_size("ScriptData/sparse.bin"), 0u);
    }
  }
}

// A script makes files in its folder up to a bound on the files the folder
// holds: past it opening a new name answers nil and why (io.output raises
// it), the log says so once, and files already there are still written.
TEST(ScriptFileAccess, TheScriptDataFolderHoldsABoundedNumberOfFiles) {
  TempDir dir;
  for (size_t i = 0; i + 2 < kMaxScriptDataFiles; ++i) {
    TempDir::WriteFile("ScriptData/note" + std::to_string(i) + ".txt", "");
  }
  LogCapture log;
  auto script = RunScript(R"(
    first = io.open("ScriptData/new1.txt", "w") ~= nil
    second = io.open("ScriptData/new2.txt", "a") ~= nil
    third, why = io.open("ScriptData/new3.txt", "w")
    again = io.open("ScriptData/new4.txt", "w+")
    existing = io.open("ScriptData/note0.txt", "w"):write("kept") ~= nil
    output, raised = pcall(function() io.output("ScriptData/new5.txt") end)
    assert(os.remove("ScriptData/new1.txt"))
    afterRemoval = io.open("ScriptData/new3.txt", "w") ~= nil
  )",
                          "full");
  EXPECT_FALSE(script->IsKilled()) << log.Text();
  const std::string why = "ScriptData/new3.txt: the folder \"ScriptData\" holds " +
                          std::to_string(kMaxScriptDataFiles) + " files, the most it may";
  EXPECT_EQ(Global(*script, "first"), "true");
  EXPECT_EQ(Global(*script, "second"), "true");
  EXPECT_EQ(Global(*script, "third"), "nil");
  EXPECT_EQ(Global(*script, "why"), why);
  EXPECT_EQ(Global(*script, "again"), "nil");
  EXPECT_EQ(Global(*script, "existing"), "true");
  EXPECT_EQ(Global(*script, "output"), "false");
  EXPECT_NE(Global(*script, "raised").find("new5.txt: the folder \"ScriptData\" holds"),
            std::string::npos)
      << Global(*script, "raised");
  EXPECT_EQ(Global(*script, "afterRemoval"), "true");
  EXPECT_FALSE(fs::exists("ScriptData/new4.txt"));
  EXPECT_FALSE(fs::exists("ScriptData/new5.txt"));
  const std::string line = "Script full: " + why + "\n";
  EXPECT_TRUE(log.Contains(line)) << log.Text();
  EXPECT_EQ(log.Text().find("the most it may"), log.Text().rfind("the most it may"))
      << "logged once";
}

// io.open takes the modes Lua documents, each with an optional "b" at the
// end; any other mode is an argument error before the C library sees it
// (some of its own extensions hold memory for good).
TEST(ScriptFileAccess, OpenTakesOnlyTheDocumentedModes) {
  const struct {
    std::string mode;
    bool opens;
  } cases[] = {
      {"r", true},
      {"w", true},
      {"a", true},
      {"r+", true},
      {"w+", true},
      {"a+", true},
      {"rb", true},
      {"wb", true},
      {"ab", true},
      {"r+b", true},
      {"w+b", true},
      {"a+b", true},
      {"r,ccs=UTF-8", false},
      {"rb+", false},
      {"", false},
      {"x", false},
      {"R", false},
      {"rw", false},
      {"wx", false},
      {"we", false},
      {"rbb", false},
      {"+r", false},
      {"r+ ", false},
      {std::string("r\0w", 3), false},
      {std::string("w\0", 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode \"" + c.mode + "\"");
    TempDir dir;
    TempDir::WriteFile("ScriptData/notes.txt", "notes");
    LogCapture log;
    std::string quoted;
    for (char ch : c.mode) {
      quoted += "\\" + std::to_string(static_cast<unsigned char>(ch));
    }
    auto script = RunScript("ok, file = pcall(function() return io.open('ScriptData/notes.txt', '" +
                            quoted + "') end) if ok and file then file:close() end");
    EXPECT_EQ(Global(*script, "ok"), c.opens ? "true" : "false") << Global(*script, "file");
    if (!c.opens) {
      EXPECT_NE(Global(*script, "file").find("bad argument #2 to 'open' (invalid mode"),
                std::string::npos)
          << Global(*script, "file");
    }
  }
}
