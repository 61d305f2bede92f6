#include "engine/script/PLuaScript.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "platform/Random.h"
#include "support/FakeClock.h"
#include "support/ScriptTestSupport.h"

namespace {

std::unique_ptr<CPLuaScript> MakeScript(const std::string& text, const std::string& name = "test") {
  auto script = std::make_unique<CPLuaScript>();
  script->LoadText(name, text.data(), text.size());
  return script;
}

// Starts the script and gives it a number of slices, as the kernel would.
void RunSlices(CPLuaScript& script, int slices) {
  script.Start();
  for (int i = 0; i < slices; ++i) {
    script.Update();
  }
}

struct YieldCase {
  const char* name;
  const char* value;  // what the coroutine hands back each slice
  bool continues;     // whether it is resumed in the next slice
};

class ScriptYieldTest : public ::testing::TestWithParam<YieldCase> {};

}  // namespace

TEST_P(ScriptYieldTest, OnlyAYieldOfSevenKeepsTheScriptRunning) {
  const YieldCase& c = GetParam();
  auto script =
      MakeScript(std::string("n = 0 while true do n = n + 1 coroutine.yield(") + c.value + ") end");
  RunSlices(*script, 4);
  EXPECT_EQ(Global(*script, "n"), c.continues ? "4" : "1");
  EXPECT_EQ(script->IsFinished(), !c.continues);
  EXPECT_FALSE(script->IsKilled());
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScriptYieldTest,
    ::testing::Values(YieldCase{"Seven", "7", true}, YieldCase{"SevenPointNine", "7.9", true},
                      YieldCase{"TheString7", "'7'", true}, YieldCase{"Nothing", "", false},
                      YieldCase{"Six", "6", false}, YieldCase{"MinusSeven", "-7", false},
                      YieldCase{"AWord", "'seven'", false},
                      YieldCase{"NilThenSeven", "nil, 7", false}, YieldCase{"ATable", "{}", false},
                      YieldCase{"JustBelowEight", "7.999999", true},
                      YieldCase{"JustBelowSeven", "6.999999", false},
                      YieldCase{"Eight", "8", false}, YieldCase{"NotANumber", "0/0", false},
                      YieldCase{"Infinity", "1/0", false}),
    [](const ::testing::TestParamInfo<YieldCase>& info) { return std::string(info.param.name); });

TEST(LuaScript, UpdateLoopIsResumedOncePerKernelPass) {
  auto script = MakeScript("n = 0 while true do n = n + 1 Update() end");
  CPKernel kernel;
  ASSERT_TRUE(kernel.AddTask(script.get()));
  RunPasses(kernel, 5);
  EXPECT_EQ(Global(*script, "n"), "5");
  EXPECT_FALSE(script->IsFinished());
}

TEST(LuaScript, UpdateHandsNothingBackToTheScript) {
  auto script = MakeScript("count = select('#', Update()) Update()");
  RunSlices(*script, 2);
  EXPECT_EQ(Global(*script, "count"), "0");
}

// "Update" gives back the host's frame only on the script's own thread; in a
// coroutine of the script's it yields 7 to the script, and where it cannot
// yield (under pcall) the script goes on and its next yield decides.
TEST(LuaScript, UpdateGivesBackTheFrameOnlyWhereItYieldsTheScriptsOwnThread) {
  auto inner = MakeScript(
      "co = coroutine.create(function() Update() end) "
      "ok, v = coroutine.resume(co) "
      "while true do Update() end");
  RunSlices(*inner, 2);
  EXPECT_EQ(Global(*inner, "v"), "7");
  EXPECT_FALSE(inner->IsFinished());

  auto refused = MakeScript("ok = pcall(Update) coroutine.yield(6) n = 1");
  RunSlices(*refused, 2);
  EXPECT_EQ(Global(*refused, "ok"), "false");
  EXPECT_TRUE(refused->IsFinished());
  EXPECT_EQ(Global(*refused, "n"), "nil");
}

TEST(LuaScript, ChunkThatEndsIsFinishedButStaysAlive) {
  LogCapture log;
  auto script = MakeScript("n = (n or 0) + 1");
  RunSlices(*script, 3);
  EXPECT_EQ(Global(*script, "n"), "1");
  EXPECT_TRUE(script->IsFinished());
  EXPECT_FALSE(script->IsKilled());
  EXPECT_TRUE(script->IsDead());
  EXPECT_EQ(log.Text(), "");

  // Started anew, the ended coroutine is not resumed: the script fails and is killed.
  script->Stop();
  RunSlices(*script, 1);
  EXPECT_TRUE(script->IsKilled());
  EXPECT_EQ(Global(*script, "n"), "1");
  EXPECT_TRUE(log.Contains("\nScript Error!\ntest: cannot resume dead coroutine\n"));
}

TEST(LuaScript, ChunkThatReturnsSevenGetsOneMoreSliceAndIsKilled) {
  LogCapture log;
  auto script = MakeScript("n = (n or 0) + 1 return 7");
  RunSlices(*script, 1);
  EXPECT_FALSE(script->IsFinished());
  EXPECT_FALSE(script->IsKilled());
  script->Update();
  EXPECT_TRUE(script->IsKilled());
  EXPECT_TRUE(script->IsFinished());
  EXPECT_EQ(Global(*script, "n"), "1");
  EXPECT_TRUE(log.Contains("test: cannot resume dead coroutine"));
}

TEST(LuaScript, CompileErrorIsLoggedAtLoadAndKillsAtTheFirstSlice) {
  LogCapture log;
  auto script = MakeScript("while true do Update( end", "broken");
  EXPECT_TRUE(log.Contains("\nScript Error!\nbroken: [string \"broken\"]:1:"));
  EXPECT_TRUE(script->IsDead());
  EXPECT_FALSE(script->IsKilled());
  const std::string afterLoad = log.Text();

  RunSlices(*script, 1);
  EXPECT_TRUE(script->IsKilled());
  EXPECT_TRUE(script->IsFinished());
  EXPECT_EQ(log.Text(), afterLoad);  // reported once
}

TEST(LuaScript, RunTimeErrorsAreLoggedWithTheNameAndKillTheScript) {
  struct Case {
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"Update() Update() local t = nil; t.x = 1",
       "faulty: [string \"faulty\"]:1: attempt to index"},
      {"Update() error('boom', 0)", "faulty: boom\n"},
      {"Update() error({})", "faulty: (error object is a table value)\n"},
      // A required string missing in a native function.
      {"Update() SendCommandByName('a')", "bad argument #2 to 'SendCommandByName'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    auto script = MakeScript(c.text, "faulty");
    script->Start();
    script->Update();
    EXPECT_FALSE(script->IsKilled());
    script->Update();
    script->Update();
    script->Update();
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(script->IsFinished());
    EXPECT_TRUE(log.Contains("\nScript Error!\n"));
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();

    // An errored coroutine is never resumed again, nor reported twice.
    const std::string reported = log.Text();
    script->Stop();
    RunSlices(*script, 2);
    EXPECT_TRUE(script->IsKilled());
    EXPECT_EQ(log.Text(), reported);
  }
}

// "print" writes its values, as tostring gives them and parted by blanks, to
// the log in one line headed by the script's name.
TEST(LuaScript, PrintWritesOneLogLine) {
  LogCapture log;
  auto script = MakeScript("print('race time', 1.5, nil, true)\nprint()", "race");
  RunSlices(*script, 1);
  EXPECT_FALSE(script->IsKilled());
  EXPECT_EQ(log.Text(), "race: race time 1.5 nil true\nrace: \n");
  // A value tostring cannot turn into a string is the script's error.
  auto faulty = MakeScript("tostring = function() return {} end\nprint(1)", "faulty");
  RunSlices(*faulty, 1);
  EXPECT_TRUE(faulty->IsKilled());
  EXPECT_TRUE(log.Contains("must return a string")) << log.Text();
}

// The shell shows the player what stopped the script "main".
TEST(LuaScript, TheErrorThatEndedTheScriptIsKept) {
  const struct {
    const char* text;
    const char* error;  // the start of GetError after three slices; "" for none
  } cases[] = {
      {"while true do Update() end", ""},
      {"while true do Update( end", "broken: [string \"broken\"]:1: "},
      {"Update() error('boom', 0)", "broken: boom"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto script = MakeScript(c.text, "broken");
    RunSlices(*script, 3);
    EXPECT_EQ(script->GetError().rfind(c.error, 0), 0u) << c.text << ": " << script->GetError();
    EXPECT_EQ(script->GetError().empty(), std::string(c.error).empty()) << c.text;
    if (!script->GetError().empty()) {
      EXPECT_TRUE(log.Contains("\nScript Error!\n" + script->GetError() + "\n")) << c.text;
    }
  }
}

TEST(LuaScript, NotStartedScriptGetsNoSlice) {
  auto script = MakeScript("n = 1");
  script->Update();
  EXPECT_EQ(Global(*script, "n"), "nil");
}

TEST(LuaScript, KernelRemovesAKilledScript) {
  LogCapture log;
  auto script = MakeScript("error('x')");
  CPKernel kernel;
  kernel.AddTask(script.get());
  kernel.Run();  // the script fails, is removed, and the empty loop ends
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
  EXPECT_FALSE(script->IsStarted());
}

TEST(LuaScript, NamesKindAndGlobals) {
  auto script = MakeScript("self = globalObject", "menu");
  EXPECT_STREQ(script->GetClassName(), "CPLuaScript-menu");
  EXPECT_EQ(script->GetName(), "menu");
  EXPECT_EQ(script->GetTaskType(), 0);
  script->SetKind(TASK_INTERFACE);
  EXPECT_EQ(script->GetTaskType(), TASK_INTERFACE);
  EXPECT_EQ(script->GetPriority(), kDefaultTaskPriority);
  EXPECT_TRUE(script->IsFinished());

  RunSlices(*script, 1);
  lua_State* L = script->GetState();
  lua_getglobal(L, "self");
  EXPECT_EQ(lua_touserdata(L, -1), GetObjectHandle(script.get()));
  lua_pop(L, 1);
}

TEST(LuaScript, ReloadingReplacesTheState) {
  auto script = MakeScript("a = 1");
  RunSlices(*script, 1);
  const std::string text = "b = 2";
  script->LoadText("test", text.data(), text.size());
  script->Stop();
  RunSlices(*script, 1);
  EXPECT_EQ(Global(*script, "a"), "nil");
  EXPECT_EQ(Global(*script, "b"), "2");
}

TEST(LuaScript, CommandsAreTakenFirstInFirstOut) {
  CPLuaScript script;
  EXPECT_FALSE(script.NextCommand());
  script.PushCommand(CPScriptCommand("A", ""));
  script.PushCommand(CPScriptCommand("B", "1"));
  EXPECT_EQ(script.GetCurrentCommand(), nullptr);
  ASSERT_TRUE(script.NextCommand());
  EXPECT_EQ(script.GetCurrentCommand()->command, "A");
  // A command arriving while one is current does not disturb it.
  script.PushCommand(CPScriptCommand("C", ""));
  EXPECT_EQ(script.GetCurrentCommand()->command, "A");
  ASSERT_TRUE(script.NextCommand());
  EXPECT_EQ(script.GetCurrentCommand()->command, "B");
  ASSERT_TRUE(script.NextCommand());
  EXPECT_EQ(script.GetCurrentCommand()->command, "C");
  EXPECT_FALSE(script.NextCommand());
  EXPECT_EQ(script.GetCurrentCommand(), nullptr);
  EXPECT_EQ(script.GetQueueSize(), 0u);
}

TEST(LuaScript, QueueKeepsOrderAndTheCurrentCommandWhileItGrowsAndWraps) {
  CPLuaScript script;
  std::deque<std::string> expected;  // command names in order of arrival
  int next = 0;
  const auto push = [&] {
    const std::string name = "c" + std::to_string(next++);
    script.PushCommand(name, name + ", 1");
    expected.push_back(name);
  };
  for (int round : {3, 1, 9, 2, 40, 5}) {
    for (int i = 0; i < round; ++i) {
      push();
    }
    // Commands arriving while one is current make the queue wrap and grow
    // under it: the current record must neither move nor change.
    for (size_t n = expected.size() / 2 + 1; n > 0; --n) {
      ASSERT_TRUE(script.NextCommand());
      const CPScriptCommand* current = script.GetCurrentCommand();
      ASSERT_EQ(current->command, expected.front());
      push();
      push();
      EXPECT_EQ(script.GetCurrentCommand(), current);
      EXPECT_EQ(current->command, expected.front());
      EXPECT_EQ(current->params, (std::vector<std::string>{expected.front(), "1"}));
      expected.pop_front();
      EXPECT_EQ(script.GetQueueSize(), expected.size() + 1);
    }
  }
  while (script.NextCommand()) {
    ASSERT_EQ(script.GetCurrentCommand()->command, expected.front());
    expected.pop_front();
  }
  EXPECT_TRUE(expected.empty());
  EXPECT_EQ(script.GetQueueSize(), 0u);
}

TEST(LuaScript, ReleaseAllReachesOnlyAScriptThatReadsItsQueueInTheLastSlice) {
  const std::string reader =
      "while true do while SetNextCommand(globalObject) do seen = GetCurrentCommand(globalObject) "
      "end Update() end";
  auto running = MakeScript(reader);
  RunSlices(*running, 1);
  running->ReleaseAll();
  EXPECT_EQ(Global(*running, "seen"), "release_all");

  auto finished = MakeScript("coroutine.yield(6) " + reader);
  RunSlices(*finished, 1);
  finished->ReleaseAll();
  EXPECT_EQ(Global(*finished, "seen"), "nil");
  EXPECT_EQ(finished->GetQueueSize(), 1u);

  // Queued whether or not the task is started.
  CPLuaScript unloaded;
  unloaded.ReleaseAll();
  ASSERT_TRUE(unloaded.NextCommand());
  EXPECT_EQ(unloaded.GetCurrentCommand()->command, "release_all");
}

// Lua 5.1 stands in for 5.0: these are the 5.0 habits the build keeps, and the
// ones it does not.
TEST(LuaScript, LanguageOfTheOlderScripts) {
  struct Case {
    const char* code;  // sets "r"
    const char* expected;
  };
  const Case cases[] = {
      {"r = table.getn({1, 2, 3})", "3"},
      {"local t = {} for w in string.gfind('a b c', '%a') do table.insert(t, w) end "
       "r = table.concat(t)",
       "abc"},
      {"local function f(...) return arg.n .. arg[2] end r = f('x', 'y', 'z')", "3y"},
      {"r = math.mod(7, 3)", "1"},
      {"r = type(os.time) .. type(io.open) .. type(coroutine.yield) .. type(string.format)",
       "functionfunctionfunctionfunction"},
      {"r = type(unpack) .. type(loadstring) .. type(dofile)", "functionfunctionfunction"},
      // Kept out: no package or debug library, so no require.
      {"r = type(require) .. type(package) .. type(debug)", "nilnilnil"},
      // Differences from 5.0: setn is gone and getn ignores a field n.
      {"r = tostring(pcall(table.setn, {}, 3))", "false"},
      {"r = table.getn({n = 5})", "0"},
      // Nested long strings no longer compile.
      {"r = tostring(loadstring('x = [[a [[b]] c]]'))", "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto script = MakeScript(c.code);
    RunSlices(*script, 1);
    EXPECT_FALSE(script->IsKilled());
    EXPECT_EQ(Global(*script, "r"), c.expected);
  }
}

TEST(LuaScript, MathRandomSharesTheGamesGenerator) {
  SRand(5);
  const int first = Rand();
  const int second = Rand();
  const int third = Rand();
  SRand(5);
  auto script = MakeScript(
      "a = math.random() b = math.random(10) c = math.random(-3, 3) "
      "ok = pcall(math.random, 0) math.randomseed(9)");
  RunSlices(*script, 1);
  EXPECT_NEAR(std::stod(Global(*script, "a")), first / 32767.0, 1e-12);
  EXPECT_EQ(Global(*script, "b"), std::to_string(static_cast<int>(second / 32767.0 * 10) + 1));
  EXPECT_EQ(Global(*script, "c"), std::to_string(static_cast<int>(third / 32767.0 * 7) - 3));
  EXPECT_EQ(Global(*script, "ok"), "false");
  const int afterScriptSeed = Rand();
  SRand(9);
  EXPECT_EQ(afterScriptSeed, Rand());
}

namespace {

bool g_quitAsked = false;
int g_quitChecks = 0;
bool QuitAsked() {
  ++g_quitChecks;
  return g_quitAsked;
}

// Installs the interrupt check for one test.
struct InterruptCheckScope {
  explicit InterruptCheckScope(bool asked) {
    g_quitAsked = asked;
    g_quitChecks = 0;
    CPLuaScript::SetInterruptCheck(&QuitAsked);
  }
  ~InterruptCheckScope() { CPLuaScript::SetInterruptCheck(nullptr); }
};

// The process clock for one test, moving a fixed step at every reading: a
// script looping in one slice sees time pass each time the host looks.
class SteppingClock final : public IClock {
 public:
  explicit SteppingClock(double stepSeconds) : m_step(Microseconds(stepSeconds)) { SetClock(this); }
  ~SteppingClock() override { SetClock(nullptr); }

  int64_t CounterFrequency() override { return 1000000; }
  int64_t Counter() override { return m_now += m_step; }
  uint32_t Milliseconds() override { return static_cast<uint32_t>(Counter() / 1000); }

  // Where the clock stands, without moving it.
  double Seconds() const { return m_now / 1e6; }
  void Advance(double seconds) { m_now += Microseconds(seconds); }

 private:
  static int64_t Microseconds(double seconds) { return static_cast<int64_t>(seconds * 1e6 + 0.5); }

  int64_t m_step;
  int64_t m_now = 0;
};

SteppingClock* g_steppingClock = nullptr;

// "SlowCall()": a native call that takes 30 s of the clock before it returns
// to Lua, as a long library call would.
int SlowCall(lua_State*) {
  g_steppingClock->Advance(30);
  return 0;
}

// Saves the settings a test changes.
struct SettingsScope {
  SettingsScope() : saved(g_Settings) {}
  ~SettingsScope() { g_Settings = saved; }
  CPSettings saved;
};

// The loops a script can make to keep its slice, each defining "spin" first.
struct LoopCase {
  const char* name;
  const char* code;
};

const char kSpin[] = "local function spin() while true do end end ";

const LoopCase kLoops[] = {
    {"plain", "while true do end"},
    {"counting", "n = 0 while true do n = n + 1 end"},
    {"pcall", "while true do pcall(spin) end"},
    {"pcall of pcall", "while true do pcall(pcall, spin) end"},
    // The handler of an error raised by the stop itself would run with the
    // hooks off.
    {"xpcall handler of the stop", "xpcall(spin, spin)"},
    {"xpcall handler of an error", "while true do xpcall(function() error('x') end, spin) end"},
    {"handler catching in a loop", "xpcall(spin, function() while true do pcall(spin) end end)"},
    {"coroutines", "while true do coroutine.resume(coroutine.create(spin)) end"},
    {"wrapped coroutine", "while true do pcall(coroutine.wrap(spin)) end"},
    {"gsub callback", "while true do pcall(string.gsub, 'aaa', 'a', spin) end"},
    {"sort comparator", "table.sort({3, 2, 1}, spin)"},
    {"tostring metamethod", "tostring(setmetatable({}, {__tostring = spin}))"},
    {"allocating", "local t = {} while true do t[#t + 1] = {} end"},
    {"long call, then a loop", "SlowCall() while true do end"},
    // Scripts get no finalizers: these fail at once.
    {"finalizer",
     "local u = newproxy(true) getmetatable(u).__gc = spin u = nil "
     "collectgarbage() while true do end"},
    {"file finalizer",
     "getmetatable(io.stdout).__gc = spin io.open('x.txt', 'w') "
     "collectgarbage() while true do end"},
    {"__index file finalizer",
     "io.stdout.__index.__gc = spin io.open('x.txt', 'w') "
     "collectgarbage() while true do end"},
};

constexpr double kStep = 0.01;

// Runs one slice of each loop with the clock moving kStep a reading: each
// ends with the reason, within two readings of the bound.
void RunEveryLoop(const char* expectedReason, double bound) {
  for (const LoopCase& loop : kLoops) {
    SCOPED_TRACE(loop.name);
    TempDir dir;
    SteppingClock clock(kStep);
    g_steppingClock = &clock;
    LogCapture log;
    auto script = MakeScript(std::string(kSpin) + loop.code, "stuck");
    lua_register(script->GetState(), "SlowCall", SlowCall);
    script->Start();
    const double start = clock.Seconds();
    script->Update();
    const double seconds = clock.Seconds() - start;
    EXPECT_TRUE(script->IsDead());
    EXPECT_TRUE(script->IsKilled());
    EXPECT_TRUE(log.Contains("\nScript Error!\nstuck: ")) << log.Text();
    const bool refused = std::string_view(loop.name).ends_with("finalizer");
    if (refused) {
      EXPECT_LT(seconds, 3 * kStep);
      EXPECT_TRUE(log.Contains("attempt to")) << log.Text();
    } else if (std::string_view(loop.name).starts_with("long call")) {
      // The call itself cannot be stopped; the loop after it at the first look.
      EXPECT_LE(seconds, 30 + 2 * kStep);
      EXPECT_TRUE(log.Contains(expectedReason)) << log.Text();
    } else {
      EXPECT_GE(seconds, bound);
      EXPECT_LE(seconds, bound + 2 * kStep);
      EXPECT_TRUE(log.Contains(expectedReason)) << log.Text();
    }
    g_steppingClock = nullptr;
  }
}

}  // namespace

// A script that never gives back its frame is stopped once the program wants
// to quit, whatever loop it runs and whatever errors it catches; it is
// reported and never runs again.
TEST(LuaScript, EveryLoopEndsWhenTheProgramQuits) {
  InterruptCheckScope quit(true);
  RunEveryLoop("stopped: the program is closing and the script did not give back its frame",
               CPLuaScript::kSliceGraceMs / 1000.0);
}

// With nobody quitting, a slice past "scriptSeconds" is stopped the same way
// and the kernel goes on with the other tasks.
TEST(LuaScript, EveryLoopEndsAtTheSliceBound) {
  SettingsScope settings;
  g_Settings.scriptSeconds = 1;
  RunEveryLoop("stopped: the script ran past the bound of a slice", 1.0);
}

TEST(LuaScript, TheGameGoesOnAfterAStoppedSlice) {
  SettingsScope settings;
  SteppingClock clock(0.5);
  LogCapture log;
  auto stuck = MakeScript("while true do end", "stuck");
  auto counter = MakeScript("n = 0 while true do n = n + 1 Update() end", "counter");
  CPKernel kernel;
  ASSERT_TRUE(kernel.AddTask(stuck.get()));
  ASSERT_TRUE(kernel.AddTask(counter.get()));
  RunPasses(kernel, 4);
  EXPECT_TRUE(stuck->IsDead());
  EXPECT_EQ(Global(*counter, "n"), "4");
  EXPECT_TRUE(log.Contains("Script Error!\nstuck: stopped: the script ran past the bound"))
      << log.Text();
  // A value below 1 gives the default, with a line saying so.
  g_Settings.scriptSeconds = 0;
  auto again = MakeScript("while true do end", "again");
  RunSlices(*again, 1);
  EXPECT_TRUE(again->IsDead());
  EXPECT_TRUE(log.Contains("config.cfg: scriptSeconds = 0")) << log.Text();
}

// A slice that gives back its frame is never stopped, however long a call in
// it took; short slices run on while a quit is pending (the scripts get their
// "release_all" slice at shut-down); a long slice runs on as long as nobody
// wants to quit and the bound is not reached.
TEST(LuaScript, SlicesRunOnWhileNobodyQuits) {
  {
    SteppingClock clock(kStep);
    g_steppingClock = &clock;
    auto script = MakeScript("SlowCall() while true do n = 1 Update() end");
    lua_register(script->GetState(), "SlowCall", SlowCall);
    RunSlices(*script, 3);
    EXPECT_FALSE(script->IsDead());
    g_steppingClock = nullptr;
  }
  {
    InterruptCheckScope quit(true);
    FakeClock still;
    auto script = MakeScript("n = 0 while true do for i = 1, 100000 do n = n + 1 end Update() end");
    RunSlices(*script, 3);
    EXPECT_EQ(Global(*script, "n"), "300000");
    EXPECT_FALSE(script->IsDead());
  }
  InterruptCheckScope quit(false);
  SteppingClock clock(kStep);
  auto script = MakeScript("for i = 1, 1000000 do end done = 1 Update()", "busy");
  script->Start();
  script->Update();
  // A million rounds take about a second of this clock: far past the grace,
  // short of the bound.
  EXPECT_GT(clock.Seconds(), 5 * CPLuaScript::kSliceGraceMs / 1000.0);
  EXPECT_EQ(Global(*script, "done"), "1");
  EXPECT_FALSE(script->IsDead());
  EXPECT_GT(g_quitChecks, 0);
}

TEST(LuaScript, FullCollectionBetweenSlicesLeavesTheCoroutineAlive) {
  auto script = MakeScript(
      "n = 0 while true do local t = {} for i = 1, 100 do t[i] = {i} end n = n + 1 Update() end");
  RunSlices(*script, 1);
  for (int i = 0; i < 3; ++i) {
    lua_gc(script->GetState(), LUA_GCCOLLECT, 0);
    script->Update();
  }
  EXPECT_EQ(Global(*script, "n"), "4");
  EXPECT_FALSE(script->IsFinished());
  EXPECT_FALSE(script->IsKilled());
}

TEST(LuaScript, FilesOfScriptsStayInsideTheGameFolder) {
  TempDir outer;
  TempDir::WriteFile("secret.txt", "outside");
  std::filesystem::create_directory("game");
  std::filesystem::current_path("game");
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/other.lua", "loaded = 'other'");
  LogCapture log;
  const std::string absolute = (outer.Path() / "secret.txt").string();
  const struct {
    std::string code;  // sets r
    std::string expected;
  } cases[] = {
      // Game paths: any case, "\" or "/".
      {R"(local f = io.open("Data\\Scripts\\list.dat") r = f:read("*l") f:close())",
       "main t_system"},
      {R"(local f = io.open("data/scripts/LIST.DAT", "rb") r = f:read("*a") f:close())",
       "main t_system\n"},
      {R"(r = tostring(io.open("Data\\Scripts\\none.txt")))", "nil"},
      {R"(local f = io.open("ScriptData\\new.txt", "w") f:write("x") f:close()
          local g = io.open("scriptdata\\new.txt") r = g:read("*a") g:close())",
       "x"},
      {R"(r = "" for l in io.lines("Data\\Scripts\\list.dat") do r = r .. l end)", "main t_system"},
      {R"(dofile("Data\\Scripts\\other.lua") r = loaded)", "other"},
      {R"(r = type(loadfile("DATA\\Scripts\\other.lua")))", "function"},
      // Append mode creates the file inside the folder.
      {R"(local f = io.open("SCRIPTDATA\\new.log", "a") f:write("a") f:close()
          f = io.open("ScriptData\\new.log", "a") f:write("b") f:close()
          local g = io.open("scriptdata\\NEW.LOG") r = g:read("*a") g:close())",
       "ab"},
      {R"(r = tostring(os.rename("ScriptData\\new.txt", "ScriptData\\old.txt"))
          .. tostring(os.remove("scriptdata\\old.txt")))",
       "truetrue"},
      // Leaving the folder is an error; the programs are gone.
      {"r = pcall(io.open, '" + absolute + "')", "false"},
      {R"(r = pcall(io.open, "..\\secret.txt"))", "false"},
      {R"(r = pcall(io.open, "Data\\..\\..\\secret.txt", "w"))", "false"},
      {R"(r = pcall(io.lines, "../secret.txt"))", "false"},
      {R"(r = pcall(io.input, "../secret.txt"))", "false"},
      {R"(r = pcall(io.output, "/tmp/x.txt"))", "false"},
      {R"(r = pcall(dofile, "..\\secret.txt"))", "false"},
      {R"(r = pcall(loadfile, "/etc/passwd"))", "false"},
      {R"(r = pcall(os.remove, "..\\secret.txt"))", "false"},
      {R"(r = pcall(os.rename, "..\\secret.txt", "stolen.txt"))", "false"},
      {R"(r = pcall(os.rename, "Data\\Scripts\\other.lua", "..\\dropped.lua"))", "false"},
      {"r = tostring(os.execute) .. tostring(io.popen) .. tostring(os.tmpname) .. "
       "tostring(io.tmpfile)",
       "nilnilnilnil"},
      {R"(local ok, message = pcall(io.open, "/etc/passwd") r = message)",
       "/etc/passwd: only files inside the game folder can be used"},
  };
  for (const auto& c : cases) {
    auto script = MakeScript(c.code);
    RunSlices(*script, 1);
    EXPECT_FALSE(script->IsKilled()) << c.code << "\n" << log.Text();
    EXPECT_EQ(Global(*script, "r"), c.expected) << c.code;
  }
  EXPECT_EQ(TempDir::ReadFile("../secret.txt"), "outside");
  EXPECT_TRUE(std::filesystem::exists("Data/Scripts/other.lua"));
  EXPECT_FALSE(std::filesystem::exists("stolen.txt"));
  EXPECT_EQ(TempDir::ReadFile("ScriptData/new.log"), "ab");
}

// Past "scriptMegabytes" the allocator fails: the script gets Lua's "not
// enough memory", can catch it, and the state stays usable once the memory is
// let go; uncaught, it ends the script like any error.
TEST(LuaScript, AStateAllocatesNoMoreThanItsLimit) {
  SettingsScope settings;
  g_Settings.scriptMegabytes = 16;
  const size_t limit = size_t(16) << 20;
  LogCapture log;
  auto script = MakeScript(R"(
    ok, message = pcall(string.rep, "x", 2^30)
    local t = {}
    caught = pcall(function() for i = 1, 2^31 do t[i] = i .. "" end end)
    t = nil
    local u = {}
    for i = 1, 100000 do u[i] = {} end
    after = #u
    Update()
    local s = string.rep("z", 2^30)
  )",
                           "greedy");
  RunSlices(*script, 1);
  EXPECT_EQ(Global(*script, "ok"), "false");
  EXPECT_EQ(Global(*script, "message"), "not enough memory");
  EXPECT_EQ(Global(*script, "caught"), "false");
  EXPECT_EQ(Global(*script, "after"), "100000");
  EXPECT_LE(script->GetAllocatedBytes(), limit);
  EXPECT_FALSE(script->IsDead());
  script->Update();
  EXPECT_TRUE(script->IsKilled());
  EXPECT_TRUE(log.Contains("\nScript Error!\ngreedy: not enough memory\n")) << log.Text();
  EXPECT_LE(script->GetAllocatedBytes(), limit);

  // A limit too small for the libraries: the state is not built, and that is
  // a script error too.
  g_Settings.scriptMegabytes = 1;
  auto tiny = std::make_unique<CPLuaScript>();
  const std::string text = "local t = {} for i = 1, 2^20 do t[i] = i end";
  tiny->LoadText("tiny", text.data(), text.size());
  RunSlices(*tiny, 1);
  EXPECT_TRUE(tiny->IsKilled());
  EXPECT_TRUE(log.Contains("\nScript Error!\ntiny: not enough memory\n")) << log.Text();
}

// "scriptMegabytes" bounds each state; all states together hold at most
// twice that, so that many scripts cannot take the machine's memory either.
// The script whose allocation passes it gets "not enough memory" and the log
// says why, once; memory another script lets go is usable again.
TEST(LuaScript, AllScriptsTogetherStayWithinTwiceTheBoundOfOne) {
  SettingsScope settings;
  g_Settings.scriptMegabytes = 4;
  LogCapture log;
  const std::string code = R"(
    function Fill()
      local t = {}
      for i = 1, 3000 do t[i] = string.rep("x", 1000) .. i end
      return t
    end
    ok, message = pcall(Fill)
    held = ok and message
    Update()
    held = Fill()
    again = true
  )";
  std::vector<std::unique_ptr<CPLuaScript>> scripts;
  for (const char* name : {"first", "second", "third"}) {
    scripts.push_back(MakeScript(code, name));
    RunSlices(*scripts.back(), 1);
  }
  EXPECT_EQ(Global(*scripts[0], "ok"), "true");
  EXPECT_EQ(Global(*scripts[1], "ok"), "true");
  EXPECT_EQ(Global(*scripts[2], "ok"), "false");
  EXPECT_EQ(Global(*scripts[2], "message"), "not enough memory");
  const size_t all = size_t(8) << 20;
  size_t held = 0;
  for (const auto& script : scripts) {
    EXPECT_LE(script->GetAllocatedBytes(), all / 2);
    held += script->GetAllocatedBytes();
  }
  EXPECT_LE(held, all);
  const std::string line = "Script third: all scripts together hold ";
  EXPECT_TRUE(log.Contains(line)) << log.Text();
  EXPECT_TRUE(log.Contains(" of at most " + std::to_string(all) +
                           " bytes (twice scriptMegabytes): its allocation is refused\n"))
      << log.Text();

  scripts[0].reset();
  scripts[2]->Update();
  EXPECT_FALSE(scripts[2]->IsKilled()) << log.Text();
  EXPECT_EQ(Global(*scripts[2], "again"), "true");
  EXPECT_EQ(log.Text().find(line), log.Text().rfind(line));
}
