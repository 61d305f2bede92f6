/*
 * Checks how the script manager turns Data/Scripts/list.dat into named scripts and groups, and how
 * it routes commands by name, group or object to scripts that are started and can still run. It
 * also checks that each queue is bounded by count and by bytes, with drop counts written to the
 * log at most once a second. On shut-down the manager gives live scripts one last release_all
 * slice and then deletes every script, and extra function tables are registered by slot. Most
 * tests write files into a temporary directory, load the list, then drive scripts by hand or
 * through a kernel. The recorder and noter scripts turn each command they take into text that the
 * tests compare.
 */
#include "engine/script/PScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PKernel.h"
#include "support/FakeClock.h"
#include "support/ScriptTestSupport.h"

namespace {

// Records every command it takes, as "name(p1|p2)", in the global "log", and
// counts its slices in "slices".
const char kRecorder[] = R"lua(
log = ""
slices = 0
while true do
  slices = slices + 1
  while SetNextCommand(globalObject) do
    local params = table.concat({GetCurrentParams(globalObject)}, "|")
    log = log .. GetCurrentCommand(globalObject) .. "(" .. params .. ")" .. slices .. " "
  end
  Update()
end
)lua";

// Collects the names in group order; a null list gives an empty vector, so an unknown group
// compares equal to an empty expectation instead of being dereferenced.
std::vector<std::string> Names(const CPScriptManager::ScriptList* list) {
  std::vector<std::string> names;
  if (list) {
    for (const auto& script : *list) {
      names.push_back(script->GetName());
    }
  }
  return names;
}

// Members are built in declaration order and torn down in reverse, so the manager is created
// inside the temporary directory with the log already captured, and is destroyed before either of
// them.
class ScriptManagerTest : public ::testing::Test {
 protected:
  // Writes the list and one recorder script per name.
  void WriteScripts(const std::string& list, const std::vector<std::string>& names) {
    WriteList(list);
    for (const auto& name : names) {
      WriteScript(name, kRecorder);
    }
  }
  // Fatal assertions cannot be used in a function that returns a value, so a missing script only
  // fails the test here and comes back null.
  CPSmartPtr<CPLuaScript> Script(const std::string& name) {
    auto script = manager.GetScript(name);
    EXPECT_TRUE(script) << name;
    return script;
  }

  TempDir dir;
  LogCapture log;
  CPScriptManager manager;
};

}  // namespace

TEST_F(ScriptManagerTest, ListLinesGiveNameKindAndGroups) {
  // The list covers a comment line, a CRLF ending, a blank line, leading and trailing blanks, a
  // double blank, a block comment and a quoted group.
  WriteScripts(
      "// name kind groups\n"
      "main t_system action_listener interface\r\n"
      "\n"
      "  Menu T_System Menu  \n"
      "hud  t_interface Interface\n"
      "level1 t_level\n"
      "/* a block\n"
      "skipped t_level\n"
      "*/\n"
      "odd custom Level \"Two Words\"\n",
      {"main", "menu", "hud", "Level1", "odd"});  // file names match in any case
  ASSERT_TRUE(manager.LoadList());

  struct Expect {
    const char* name;
    int32_t kind;
  };
  // Names are stored lower-cased while kind words must match exactly, so T_System, the empty kind
  // word and custom all give kind 0; every script keeps the default priority.
  const Expect scripts[] = {{"main", TASK_SYSTEM},
                            {"menu", 0},  // the kind word is compared case-sensitively
                            {"hud", 0},   // two blanks: an empty kind word
                            {"level1", TASK_LEVEL},
                            {"odd", 0}};
  for (const Expect& e : scripts) {
    SCOPED_TRACE(e.name);
    auto script = Script(e.name);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->GetTaskType(), e.kind);
    EXPECT_EQ(script->GetPriority(), kDefaultTaskPriority);
  }
  // Lookups do not lower-case their argument, so the listed spelling Menu is not found; a line
  // inside a block comment registers nothing.
  EXPECT_FALSE(manager.GetScript("Menu"));
  EXPECT_FALSE(manager.GetScript("skipped"));

  EXPECT_EQ(Names(manager.GetGroup("action_listener")), std::vector<std::string>{"main"});
  // A group lists its scripts in list order; group names are lower-cased, and a quoted group keeps
  // its inner blank, as the two-words lookup shows.
  EXPECT_EQ(Names(manager.GetGroup("interface")), (std::vector<std::string>{"main", "hud"}));
  EXPECT_EQ(Names(manager.GetGroup("menu")), std::vector<std::string>{"menu"});
  // The kind word after two blanks counts as the first group.
  EXPECT_EQ(Names(manager.GetGroup("t_interface")), std::vector<std::string>{"hud"});
  EXPECT_EQ(Names(manager.GetGroup("level")), std::vector<std::string>{"odd"});
  EXPECT_EQ(Names(manager.GetGroup("two words")), std::vector<std::string>{"odd"});
  // Group lookups are case-sensitive against the lower-cased names, and an unknown group gives
  // null rather than an empty list.
  EXPECT_EQ(manager.GetGroup("Interface"), nullptr);
}

// The second line rebinds the name to a new script of its own kind, while the first script, a
// separate object, stays in the group it joined.
TEST_F(ScriptManagerTest, RepeatedNameReplacesTheScriptButNotItsGroups) {
  WriteScripts("twin t_system first\ntwin t_level second\n", {"twin"});
  ASSERT_TRUE(manager.LoadList());
  auto twin = Script("twin");
  EXPECT_EQ(twin->GetTaskType(), TASK_LEVEL);
  const auto* first = manager.GetGroup("first");
  ASSERT_TRUE(first && first->size() == 1);
  EXPECT_NE((*first)[0].Get(), twin.Get());
  EXPECT_EQ((*first)[0]->GetTaskType(), TASK_SYSTEM);
  ASSERT_EQ(manager.GetGroup("second")->size(), 1u);
  EXPECT_EQ((*manager.GetGroup("second"))[0].Get(), twin.Get());
}

// Loading halts at the first script whose file is missing and reports failure: a stays registered
// in g, b after it is never read, and the missing name is written to the log.
TEST_F(ScriptManagerTest, MissingScriptFileStopsTheList) {
  WriteScripts("a t_system g\nmissing t_system g\nb t_system g\n", {"a", "b"});
  EXPECT_FALSE(manager.LoadList());
  EXPECT_TRUE(manager.GetScript("a"));
  EXPECT_FALSE(manager.GetScript("missing"));
  EXPECT_FALSE(manager.GetScript("b"));
  EXPECT_EQ(Names(manager.GetGroup("g")), std::vector<std::string>{"a"});
  EXPECT_TRUE(log.Contains("missing"));
}

// A list saved by a Windows editor: a UTF-8 byte-order mark is not part of the
// first script's name; UTF-16 is refused by name.
TEST(ScriptManager, ListsSavedByWindowsEditors) {
  const struct {
    const char* name;
    std::string list;
    bool loaded;
  } cases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFmain t_system g\r\n", true},
      {"UTF-16", std::string("\xFF\xFEm\0a\0i\0n\0\r\0\n\0", 14), false},
  };
  // Each case gets its own directory, files, log capture and manager, so nothing loaded or logged
  // in one case shows in the other.
  for (const auto& c : cases) {
    TempDir dir;
    WriteScript("main", kRecorder);
    WriteList(c.list);
    LogCapture log;
    CPScriptManager manager;
    manager.LoadList();
    EXPECT_EQ(bool(manager.GetScript("main")), c.loaded) << c.name;
    EXPECT_EQ(log.Contains("Data\\Scripts\\list.dat is UTF-16 text"), !c.loaded)
        << c.name << ": " << log.Text();
  }
}

// With no list file, LoadList reports failure and registers no script.
TEST_F(ScriptManagerTest, MissingListLoadsNothing) {
  EXPECT_FALSE(manager.LoadList());
  EXPECT_FALSE(manager.GetScript("main"));
}

// A compile error does not stop the list: the script is registered as dead, LoadList still
// succeeds, and the error is logged under the script's name.
TEST_F(ScriptManagerTest, ScriptThatDoesNotCompileIsStillRegistered) {
  WriteList("broken t_system\n");
  WriteScript("broken", "while do");
  ASSERT_TRUE(manager.LoadList());
  auto broken = Script("broken");
  EXPECT_TRUE(broken->IsDead());
  EXPECT_TRUE(log.Contains("\nScript Error!\nbroken: "));
}

TEST_F(ScriptManagerTest, ParametersAreSplitAtCommasAndTrimmed) {
  WriteScripts("s t_system\n", {"s"});
  ASSERT_TRUE(manager.LoadList());
  auto s = Script("s");
  // Only started scripts accept commands, so the script is started first; it never runs, so each
  // command stays queued until NextCommand takes it.
  s->Start();
  struct Case {
    const char* params;
    std::vector<std::string> expected;
  };
  // An empty string gives no parameters rather than one empty one; double quotes keep a comma
  // inside and are removed; blanks around each parameter are trimmed; an empty field between two
  // commas is kept.
  const Case cases[] = {
      {"", {}},
      {"1, 2,3", {"1", "2", "3"}},
      {" a ,\"b, c\", d", {"a", "b, c", "d"}},
      {"x,,y", {"x", "", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    manager.SendCommandToScript("s", "cmd", c.params);
    ASSERT_TRUE(s->NextCommand());
    EXPECT_EQ(s->GetCurrentCommand()->command, "cmd");
    EXPECT_EQ(s->GetCurrentCommand()->params, c.expected);
  }
}

TEST_F(ScriptManagerTest, CommandsArriveFirstInFirstOut) {
  WriteScripts("main t_system\n", {"main"});
  ASSERT_TRUE(manager.LoadList());
  auto main = Script("main");
  main->Start();
  manager.SendCommandToScript("main", "A", "1");
  manager.SendCommandToScript("main", "B", "");
  manager.SendCommandToScript("main", "C", "2,3");
  // One slice lets the recorder drain all three commands, so each is tagged slice 1; the
  // parameters of C, split at the comma, are joined back with a bar.
  main->Update();
  EXPECT_EQ(Global(*main, "log"), "A(1)1 B()1 C(2|3)1 ");
}

TEST_F(ScriptManagerTest, OnlyStartedScriptsReceive) {
  WriteScripts(
      "one t_interface interface\ntwo t_interface interface\nthree t_interface interface\n",
      {"one", "two", "three"});
  ASSERT_TRUE(manager.LoadList());
  // Adding to the kernel starts one and three; two is never started, and three is stopped right
  // after.
  CPKernel kernel;
  kernel.AddTask(Script("one"));
  kernel.AddTask(Script("three"));
  Script("three")->Stop();  // stopped by the kernel: no longer started

  manager.SendCommandToGroup("interface", "key", "65");
  manager.SendCommandToScript("two", "key", "66");
  manager.SendCommandToObject(Script("two"), "key", "67");
  manager.SendCommandToObject(nullptr, "key", "68");
  manager.SendCommandToGroup("Interface", "key", "69");
  manager.SendCommandToGroup("nobody", "key", "70");
  manager.SendCommandToScript("One", "key", "71");
  manager.SendCommandToObject(Script("one"), "mouse", "");

  // Of the eight sends only the group key 65 and the mouse command reach one: One and Interface
  // miss because names and groups match case-sensitively, two and three are not started, and a
  // null object or an unknown group reaches nobody.
  EXPECT_EQ(Script("one")->GetQueueSize(), 2u);
  EXPECT_EQ(Script("two")->GetQueueSize(), 0u);
  EXPECT_EQ(Script("three")->GetQueueSize(), 0u);
  ASSERT_TRUE(Script("one")->NextCommand());
  EXPECT_EQ(Script("one")->GetCurrentCommand()->params, std::vector<std::string>{"65"});
}

TEST_F(ScriptManagerTest, ScriptLaterInThePassTakesACommandInTheSamePass) {
  WriteScripts("early t_system\nlate t_system\n", {"early", "late"});
  WriteScript("sender",
              "while true do SendCommandByName('late', 'ping', '') "
              "SendCommandByName('early', 'ping', '') Update() end");
  // Rewrites the list so that it also names sender, which the call above left out.
  TempDir::WriteFile("Data/Scripts/list.dat", "early t_system\nlate t_system\nsender t_system\n");
  ASSERT_TRUE(manager.LoadList());
  CPKernel kernel;
  auto early = Script("early");
  auto sender = Script("sender");
  auto late = Script("late");
  // The test expects each pass to run early, then sender, then late, so late takes pings sent just
  // before it in the same pass, while early sees them only in its next slice.
  early->SetPriority(10);
  sender->SetPriority(20);
  late->SetPriority(30);
  kernel.AddTask(early);
  kernel.AddTask(sender);
  kernel.AddTask(late);
  // In pass 1 early finds nothing, sender sends both pings and late logs ping()1; in pass 2 early
  // logs ping()2 in its second slice, and late logs ping()2 again.
  RunPasses(kernel, 2);
  // The late script sees each ping in the slice of the pass it was sent in, the
  // early one a pass later.
  EXPECT_EQ(Global(*late, "log"), "ping()1 ping()2 ");
  EXPECT_EQ(Global(*early, "log"), "ping()2 ");
}

TEST_F(ScriptManagerTest, ScriptsThatCanNeverRunAgainGetNoCommands) {
  WriteList("ended t_system g\nfailed t_system g\nbroken t_system g\nyielded t_system g\n");
  WriteScript("ended", "x = 1");
  WriteScript("failed", "error('no')");
  WriteScript("broken", "(");
  // Gave control back with something other than 7: never resumed again.
  WriteScript("yielded", std::string("coroutine.yield(6) ") + kRecorder);
  ASSERT_TRUE(manager.LoadList());
  // Each script gets one slice: ended finishes, failed raises an error, broken never compiled, and
  // yielded gives back 6; each still counts as started until a kernel removes it.
  for (const char* name : {"ended", "failed", "broken", "yielded"}) {
    auto script = Script(name);
    script->Start();
    script->Update();
    EXPECT_TRUE(script->IsStarted());  // until the kernel removes it
  }
  // Group, name and object sends all skip a script that can never run again, so every queue stays
  // empty.
  manager.SendCommandToGroup("g", "tick", "");
  manager.SendCommandToScript("yielded", "tick", "");
  manager.SendCommandToObject(Script("yielded"), "tick", "");
  for (const char* name : {"ended", "failed", "broken", "yielded"}) {
    EXPECT_EQ(Script(name)->GetQueueSize(), 0u) << name;
  }
}

namespace {

// What the scripts of the shut-down tests noted, through the function "Note".
std::string g_notes;
// Appends the string argument and a blank to g_notes and returns no value; an argument that is
// neither a string nor a number raises a Lua error through luaL_checkstring.
int Note(lua_State* L) {
  g_notes += luaL_checkstring(L, 1);
  g_notes += " ";
  return 0;
}
// Null-terminated, as luaL_Reg arrays are by convention.
const luaL_Reg kNote[] = {{"Note", Note}, {nullptr, nullptr}};

// Notes every command it takes with its slice number.
const char kNoter[] = R"lua(
slices = 0
while true do
  slices = slices + 1
  while SetNextCommand(globalObject) do
    Note(GetCurrentCommand(globalObject) .. slices)
  end
  Update()
end
)lua";

}  // namespace

TEST(ScriptManager, ShutDownSendsReleaseAllWithOneLastSliceThenDeletesTheScripts) {
  TempDir dir;
  // live is listed twice, so the first live script is replaced by the second, yet it must still be
  // freed, as the object count at the end checks.
  WriteList("live t_system\nfinished t_system\nidle t_system\nlive t_system again\n");
  WriteScript("live", kNoter);
  WriteScript("finished", std::string("coroutine.yield(6) ") + kNoter);
  WriteScript("idle", kNoter);
  // Counts live objects before loading, so the end can check that the manager left none behind.
  const size_t before = GetLiveObjectCount();
  g_notes.clear();
  // Held on the heap so that it can be deleted in the middle of the test while the script handles
  // are still in scope.
  auto* manager = new CPScriptManager();
  // Adds Note to the engine slot so the noter scripts can call it.
  manager->AddFunctionTable(EScriptFunctionTable::kEngine, kNote);
  ASSERT_TRUE(manager->LoadList());
  auto live = manager->GetScript("live");
  auto finished = manager->GetScript("finished");
  auto idle = manager->GetScript("idle");
  // live and finished each run one slice: live then waits in Update, and finished yields 6 and is
  // never resumed; idle is never started.
  for (auto* script : {live.Get(), finished.Get()}) {
    script->Start();
    script->Update();
  }
  EXPECT_GT(GetLiveObjectCount(), before);
  // Deleting the manager gives live its second slice, where it notes release_all2, then deletes
  // every script and clears the global manager.
  delete manager;
  EXPECT_EQ(GetScriptManager(), nullptr);

  // Only the live script took "release_all", in its second slice; a finished
  // script gets no slice and one never started is never run.
  EXPECT_EQ(g_notes, "release_all2 ");
  // Every script is gone, the one a repeated name replaced too.
  EXPECT_FALSE(live);
  // The handles read as empty once their scripts are deleted, even though they were taken before
  // the shut-down.
  EXPECT_FALSE(finished);
  EXPECT_FALSE(idle);
  EXPECT_EQ(GetLiveObjectCount(), before);
}

// Builds and destroys a kernel and a manager twenty times, running two passes each time, and
// expects the live object count to end where it began.
TEST(ScriptManager, TwentyLifetimesLeaveNoObjectBehind) {
  TempDir dir;
  WriteList("main t_system\nmenu t_interface interface\n");
  WriteScript("main", kNoter);
  WriteScript("menu", kNoter);
  const size_t before = GetLiveObjectCount();
  for (int i = 0; i < 20; ++i) {
    // The kernel is declared first, so the manager, destroyed in reverse order, goes while the
    // kernel still holds its scripts as tasks.
    CPKernel kernel;
    CPScriptManager manager;
    manager.AddFunctionTable(EScriptFunctionTable::kEngine, kNote);
    ASSERT_TRUE(manager.LoadList());
    kernel.AddTask(manager.GetScript("main"));
    kernel.AddTask(manager.GetScript("menu"));
    RunPasses(kernel, 2);
  }
  EXPECT_EQ(GetLiveObjectCount(), before);
}

namespace {

// The counts of the drop lines in the log, in order.
std::vector<std::string> DropCounts(const std::string& log) {
  const std::string mark = "commands dropped: ";
  std::vector<std::string> counts;
  // Each search starts one past the last mark, so the same line is not found twice; on a last line
  // with no newline, npos minus start makes substr take the rest of the text.
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    counts.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return counts;
}

// A running script that never reads its commands.
class DeafScriptTest : public ScriptManagerTest {
 protected:
  // The list names only deaf, and deaf never calls SetNextCommand; one slice leaves it waiting in
  // Update, started and able to run, so sends to it are queued.
  CPSmartPtr<CPLuaScript> StartDeafScript() {
    WriteScripts("deaf t_system\n", {});
    WriteScript("deaf", "while true do Update() end");
    EXPECT_TRUE(manager.LoadList());
    auto script = Script("deaf");
    script->Start();
    script->Update();
    return script;
  }
};

}  // namespace

TEST_F(DeafScriptTest, ARunningScriptsQueueIsBounded) {
  // The fake clock decides when a held-back drop count is due, so the test steps time by hand.
  FakeClock clock;
  CPSmartPtr<CPLuaScript> script = StartDeafScript();
  const size_t limit = CPLuaScript::kMaxQueuedCommands;
  // Ten more than the limit: the oldest ten, c0 to c9, are dropped and c10 is first in line.
  for (size_t i = 0; i < limit + 10; ++i) {
    manager.SendCommandToScript("deaf", "c" + std::to_string(i), "");
  }
  EXPECT_EQ(script->GetQueueSize(), limit);
  // The oldest were dropped; the first one left is the eleventh sent.
  ASSERT_TRUE(script->NextCommand());
  EXPECT_EQ(script->GetCurrentCommand()->command, "c10");
  // While a command is current, it stays; the oldest behind it goes.
  manager.SendCommandToScript("deaf", "late", "");
  EXPECT_EQ(script->GetQueueSize(), limit);
  EXPECT_EQ(script->GetCurrentCommand()->command, "c10");
  ASSERT_TRUE(script->NextCommand());
  EXPECT_EQ(script->GetCurrentCommand()->command, "c12");
  // The first drop is logged at once; the ten after it within the same second
  // are counted, and their count is written a second later.
  EXPECT_TRUE(
      log.Contains("Script deaf: the command queue is full (at most 4096 commands, "
                   "4194304 bytes); commands dropped: 1\n"))
      << log.Text();
  // Only the drop of c0 is written at once; c1 to c9 and c11, ten in all, wait in a counter.
  EXPECT_EQ(DropCounts(log.Text()), std::vector<std::string>{"1"});
  clock.AdvanceSeconds(0.5);
  script->Update();
  // Half a second after the first line is not yet a second, so nothing new is written.
  EXPECT_EQ(DropCounts(log.Text()), std::vector<std::string>{"1"});
  clock.AdvanceSeconds(0.5);
  script->Update();
  // A full second on, this Update writes the held count of 10.
  EXPECT_EQ(DropCounts(log.Text()), (std::vector<std::string>{"1", "10"}));
  // A drop after a quiet second is written at once.
  clock.AdvanceSeconds(1);
  // The second NextCommand left one slot free, so fills fits and overflows drops one; a second has
  // passed since the last line, so its count of 1 is written at once.
  manager.SendCommandToScript("deaf", "fills", "");
  manager.SendCommandToScript("deaf", "overflows", "");
  EXPECT_EQ(DropCounts(log.Text()), (std::vector<std::string>{"1", "10", "1"}));
}

TEST_F(DeafScriptTest, QueueHoldsABoundedNumberOfBytes) {
  FakeClock clock;
  CPSmartPtr<CPLuaScript> script = StartDeafScript();
  const std::string big(256 * 1024, 'p');
  const size_t budget = CPLuaScript::kMaxQueuedBytes;
  // Whole 256 KiB commands that fit in the byte budget; the checks below expect the queue size to
  // end just under this count.
  const size_t fit = budget / big.size();  // whole commands of this size in the budget
  for (int i = 0; i < 100; ++i) {
    manager.SendCommandToScript("deaf", "big" + std::to_string(i), big);
    // The byte budget holds after every single send, not only at the end.
    ASSERT_LE(script->GetQueuedBytes(), budget);
  }
  EXPECT_LT(script->GetQueueSize(), fit);
  EXPECT_GE(script->GetQueueSize(), fit - 1);
  // The newest stay, in order; the current one stays while newer ones push
  // the rest out.
  ASSERT_TRUE(script->NextCommand());
  // The newest commands survive: with n left, counting the current one, they are big(100-n) to
  // big99, so the current one is the first of them.
  const size_t firstLeft = 100 - script->GetQueueSize();
  EXPECT_EQ(script->GetCurrentCommand()->command, "big" + std::to_string(firstLeft));
  for (int i = 100; i < 200; ++i) {
    manager.SendCommandToScript("deaf", "big" + std::to_string(i), big);
  }
  // A hundred more sends push out everything but the current command, which keeps its name and its
  // full parameter.
  EXPECT_EQ(script->GetCurrentCommand()->command, "big" + std::to_string(firstLeft));
  EXPECT_EQ(script->GetCurrentCommand()->params, std::vector<std::string>{big});
  EXPECT_LE(script->GetQueuedBytes(), budget);
  ASSERT_TRUE(script->NextCommand());
  // The current command and the fit minus two newest remain, big(200-fit+2) to big199, so the next
  // one is the first of those.
  EXPECT_EQ(script->GetCurrentCommand()->command, "big" + std::to_string(200 - fit + 2));

  // A command larger than the whole budget is dropped itself, with its line.
  const size_t before = script->GetQueueSize();
  // Waits a second and updates so the held drop count is written, clears the log, then waits
  // another second so the next drop is written at once.
  clock.AdvanceSeconds(1);
  script->Update();  // writes the count of the drops above
  log.Clear();
  clock.AdvanceSeconds(1);
  // A command over the whole budget is itself dropped without pushing anything out, so the size is
  // unchanged and a single drop line is written.
  manager.SendCommandToScript("deaf", "huge", std::string(budget + 1, 'h'));
  EXPECT_EQ(script->GetQueueSize(), before);
  EXPECT_EQ(DropCounts(log.Text()), std::vector<std::string>{"1"});
  // Draining shows that huge was never queued; once nothing is current, no bytes stay charged.
  while (script->NextCommand()) {
    EXPECT_NE(script->GetCurrentCommand()->command, "huge");
  }
  EXPECT_EQ(script->GetQueuedBytes(), 0u);
}

namespace {

// Returns one string naming its caller, so the probe can tell which table's function a name was
// bound to.
int Identify(lua_State* L, const char* who) {
  lua_pushstring(L, who);
  return 1;
}
int EngineExtra(lua_State* L) {
  return Identify(L, "engine extra");
}
int FirstTable(lua_State* L) {
  return Identify(L, "first table");
}
int SecondTable(lua_State* L) {
  return Identify(L, "second table");
}
int SecondTableLater(lua_State* L) {
  return Identify(L, "second table, added later");
}

// Both appears in three tables; the table registered last keeps the name, so its result shows the
// registration order.
const luaL_Reg kEngineExtra[] = {{"ToInt", EngineExtra}, {"Both", EngineExtra}, {nullptr, nullptr}};
const luaL_Reg kFirst[] = {{"Both", FirstTable}, {"OnlyFirst", FirstTable}, {nullptr, nullptr}};
const luaL_Reg kSecond[] = {{"Both", SecondTable}, {nullptr, nullptr}};
const luaL_Reg kSecondLater[] = {{"Late", SecondTableLater}, {nullptr, nullptr}};

}  // namespace

TEST_F(ScriptManagerTest, FunctionTablesAreRegisteredInSlotOrder) {
  WriteList("probe t_system\n");
  WriteScript("probe",
              "toint, both, first, late = ToInt(), Both(), OnlyFirst(), Late() "
              "update, delta = type(Update), type(GetDeltaTime)");
  // Added out of order on purpose: the slot decides.
  manager.AddFunctionTable(EScriptFunctionTable::kSecondGame, kSecond);
  manager.AddFunctionTable(EScriptFunctionTable::kFirstGame, kFirst);
  // The engine slot adds ToInt; Update and GetDeltaTime must still be functions afterwards.
  manager.AddFunctionTable(EScriptFunctionTable::kEngine, kEngineExtra);
  // A second table for the same slot adds its names beside the first one's: Both still answers
  // second table, and Late is reachable.
  manager.AddFunctionTable(EScriptFunctionTable::kSecondGame, kSecondLater);
  // A null table is accepted and leaves the probe runnable.
  manager.AddFunctionTable(EScriptFunctionTable::kFirstGame, nullptr);
  ASSERT_TRUE(manager.LoadList());
  auto probe = Script("probe");
  probe->Start();
  probe->Update();
  // A call to a name that no table registered would kill the probe, so the log text is shown on
  // failure.
  EXPECT_FALSE(probe->IsKilled()) << log.Text();
  EXPECT_EQ(Global(*probe, "toint"), "engine extra");
  // Both resolves to the second game slot even though that table was added first, so the slot, not
  // the call order, decides which table wins.
  EXPECT_EQ(Global(*probe, "both"), "second table");
  EXPECT_EQ(Global(*probe, "first"), "first table");
  EXPECT_EQ(Global(*probe, "late"), "second table, added later");
  EXPECT_EQ(Global(*probe, "update"), "function");
  EXPECT_EQ(Global(*probe, "delta"), "function");
}
