/*
 * Tests the table of native functions the engine registers for Lua scripts by loading small chunks
 * into CPLuaScript objects, running an Update and reading globals back as text. Objects reach
 * scripts as handles, and the tests check that handles and their decimal text round-trip, and that
 * the queue, reference and sender functions act only on live objects of the right kind, never a
 * stale or forged one. Queue functions are driven through PushCommand and compared with
 * CPScriptCommand's own splitting. A fixture with a CPScriptManager and a written script list
 * covers sending by name, category and object, and a stress test runs each string-pushing function
 * while finalizers raise errors or refill the queue.
 */
#include "engine/script/EngineScriptFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "engine/script/PScriptManager.h"
#include "engine/script/PScriptOwner.h"
#include "support/ScriptTestSupport.h"

namespace {

class TestObject : public CPObject {
 public:
  // Minimal live object: a handle to it is valid, but it is neither a script nor a script owner.
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "TestObject"; }
};

// Script owner whose script is a public field, so a test can point it at a script after creating
// it or leave it empty.
class TestOwner : public CPObject, public IPScriptOwner {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "TestOwner"; }
  CPSmartPtr<CPLuaScript> GetScript() const override { return script; }
  CPSmartPtr<CPLuaScript> script;
};

// The handle of an object that is gone.
const void* StaleHandle() {
  // The object is deleted before returning, so the handle names nothing live; tests use it to show
  // that functions ignore gone objects.
  auto* object = new TestObject;
  const void* handle = GetObjectHandle(object);
  delete object;
  return handle;
}

// Makes a standalone script named probe that belongs to no manager; it is started here, and its
// chunk runs on Update.
std::unique_ptr<CPLuaScript> LoadChunk(const std::string& code) {
  auto script = std::make_unique<CPLuaScript>();
  script->LoadText("probe", code.data(), code.size());
  script->Start();
  return script;
}

// Runs "r = <expression>" in a script of its own and answers tostring(r).
std::string Evaluate(const std::string& expression) {
  auto script = LoadChunk("r = " + expression);
  script->Update();
  // A killed script is reported against the expression that caused it.
  EXPECT_FALSE(script->IsKilled()) << expression;
  return Global(*script, "r");
}

// One Lua expression and the text expected from tostring of its value.
struct Case {
  const char* expression;
  const char* expected;
};

}  // namespace

TEST(EngineScriptFunctions, TableHoldsTheEngineFunctionsInOrder) {
  std::vector<std::string> names;
  // The list ends at the first entry with a null name, as luaL_Reg arrays do, and every entry
  // before it must carry a function.
  for (const luaL_Reg* entry = EngineScriptFunctions(); entry->name; ++entry) {
    ASSERT_NE(entry->func, nullptr);
    names.push_back(entry->name);
  }
  const std::vector<std::string> expected = {"GetDeltaTime",          "AddRef",
                                             "DumpObjects",           "Release",
                                             "SendCommandByName",     "SendCommandByObject",
                                             "SendCommandByCategory", "SetNextCommand",
                                             "GetCurrentCommand",     "GetCurrentParams",
                                             "PointerToString",       "StringToPointer",
                                             "CheckString",           "SplitString",
                                             "KillAllTasks",          "ToInt"};
  // Order is checked as well as membership.
  EXPECT_EQ(names, expected);
}

TEST(EngineScriptFunctions, ValuesAndStrings) {
  const float savedFrameTime = g_FrameTime;
  // g_FrameTime is a global, so it is set for GetDeltaTime here and restored at the end for later
  // tests.
  g_FrameTime = 0.25f;
  // ToInt truncates toward zero, parses numeric text, gives 0 for no argument or non-numeric text,
  // and keeps values past 32 bits. CheckString answers with its last argument ('a', 'b' gives b)
  // as a string. SplitString trims blanks around fields, keeps separators inside quotes, takes
  // multi-character separators, gives one field for an empty separator and none for empty text,
  // and returns all 1000 fields.
  const Case cases[] = {
      {"GetDeltaTime()", "0.25"},
      {"ToInt(-2.7)", "-2"},
      {"ToInt(2.7)", "2"},
      {"ToInt('3.9')", "3"},
      {"ToInt()", "0"},
      {"ToInt('x')", "0"},
      {"ToInt(1e10 + 0.5)", "10000000000"},
      {"select('#', DumpObjects())", "0"},
      {"CheckString('x')", "x"},
      {"CheckString('a', 'b')", "b"},
      {"type(CheckString(5))", "string"},
      {"select('#', SplitString('', ','))", "0"},
      {"table.concat({SplitString('a;b;c', ';')}, '|')", "a|b|c"},
      {"table.concat({SplitString(' a , \"b,c\" ,d ', ',')}, '|')", "a|b,c|d"},
      {"table.concat({SplitString('x::y', '::')}, '|')", "x|y"},
      {"table.concat({SplitString('x:y', '::')}, '|')", "x:y"},
      {"select('#', SplitString('abc', ''))", "1"},
      {"select('#', SplitString(string.rep('a,', 999) .. 'a', ','))", "1000"},
      {"select(1000, SplitString(string.rep('a,', 999) .. 'z', ','))", "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
  }
  g_FrameTime = savedFrameTime;
}

TEST(EngineScriptFunctions, HandlesAsText) {
  // PointerToString gives 0 for anything that is not a handle; StringToPointer reads leading
  // decimal digits after blanks, so ' 12x' gives 12, and the largest 64-bit value survives the
  // round trip.
  const Case cases[] = {
      {"StringToPointer(PointerToString(globalObject)) == globalObject", "true"},
      {"PointerToString()", "0"},
      {"PointerToString(42)", "0"},
      {"type(StringToPointer('abc'))", "userdata"},
      {"PointerToString(StringToPointer('abc'))", "0"},
      {"PointerToString(StringToPointer('18446744073709551615'))", "18446744073709551615"},
      {"PointerToString(StringToPointer(' 12x'))", "12"},
      // Decimal only: a leading zero is no octal, "0x" no hexadecimal.
      {"PointerToString(StringToPointer('010'))", "10"},
      {"PointerToString(StringToPointer('0x10'))", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
  }
  // The script's serial, in the text other engine code uses.
  auto script = LoadChunk("r = PointerToString(globalObject)");
  script->Update();
  // The script's own handle converts to the same text, and that text back to the same handle.
  const void* handle = GetObjectHandle(script.get());
  EXPECT_EQ(Global(*script, "r"), std::to_string(script->GetSerial()));
  EXPECT_EQ(Global(*script, "r"), HandleToString(handle));
  EXPECT_EQ(StringToHandle(HandleToString(handle)), handle);
}

// A script's own address is no handle, even for its own queue: only the
// serial lookup answers.
TEST(EngineScriptFunctions, AScriptsAddressIsNoHandle) {
  auto script = LoadChunk(
      "byAddress = tostring(SetNextCommand(StringToPointer(address))) "
      "own = tostring(SetNextCommand(globalObject))");
  script->PushCommand(CPScriptCommand("mine", ""));
  script->PushCommand(CPScriptCommand("second", ""));
  // The script object's address as decimal text, set as a Lua global; StringToPointer must not
  // turn it into a handle to the script.
  const std::string address =
      std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(script.get())));
  lua_pushstring(script->GetState(), address.c_str());
  lua_setglobal(script->GetState(), "address");
  script->Update();
  EXPECT_EQ(Global(*script, "byAddress"), "false");
  EXPECT_EQ(Global(*script, "own"), "true");
  // Only the globalObject call advanced the queue, so mine is current and second still waits.
  EXPECT_EQ(script->GetCurrentCommand()->command, "mine");
}

// Lua names a function called through pcall '?'; the game's functions carry
// their names, so their argument errors name them however they are called.
TEST(EngineScriptFunctions, ArgumentErrorsNameTheFunctionThroughPcall) {
  // pcall returns false and the message, and select(2, ...) keeps only the message; called
  // directly, the message also carries the chunk's position prefix.
  const Case cases[] = {
      {"select(2, pcall(SendCommandByName, 'a'))",
       "bad argument #2 to 'SendCommandByName' (string expected, got no value)"},
      {"select(2, pcall(SendCommandByCategory, 'a', {}))",
       "bad argument #2 to 'SendCommandByCategory' (string expected, got table)"},
      {"select(2, pcall(SplitString, 'a'))",
       "bad argument #2 to 'SplitString' (string expected, got no value)"},
      {"select(2, pcall(CheckString))",
       "bad argument #1 to 'CheckString' (string expected, got no value)"},
      {"select(2, pcall(StringToPointer, true))",
       "bad argument #1 to 'StringToPointer' (string expected, got boolean)"},
      // Under another name, and called directly.
      {"select(2, pcall(function() local send = SendCommandByName send('a', 'b') end))",
       "[string \"probe\"]:1: bad argument #3 to 'SendCommandByName' (string expected, got no "
       "value)"},
      // A number is a string to these functions, as to Lua's own.
      {"CheckString(5) .. select('#', SplitString(12, 2))", "51"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
  }
}

TEST(EngineScriptFunctions, MissingRequiredArgumentsEndTheScript) {
  // Required strings missing or given a table; each call must end the script.
  const char* calls[] = {
      "CheckString()",
      "CheckString({})",
      "SplitString('a')",
      "SplitString(nil, ',')",
      "StringToPointer()",
      "SendCommandByName('a', 'b')",
      "SendCommandByName({}, 'b', 'c')",
      "SendCommandByCategory('g')",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    LogCapture log;
    // reached shows whether the script went on past the bad call; it must stay 1.
    auto script = LoadChunk(std::string("reached = 1 ") + call + " reached = 2");
    script->Update();
    EXPECT_TRUE(script->IsKilled());
    EXPECT_EQ(Global(*script, "reached"), "1");
    // The error is logged under a Script Error! header followed by the script name probe.
    EXPECT_TRUE(log.Contains("\nScript Error!\nprobe: ")) << log.Text();
    EXPECT_TRUE(log.Contains("bad argument")) << log.Text();
  }
}

TEST(EngineScriptFunctions, CommandQueueFunctions) {
  // Before the first SetNextCommand nothing is current; the loop walks A, B and C with each one's
  // split params; once the queue is empty nothing is current and further calls answer false. Calls
  // with no handle, or with a made-up one, act on nothing.
  auto script = LoadChunk(R"(
    before = select('#', GetCurrentCommand(globalObject))
    out = ""
    while SetNextCommand(globalObject) do
      out = out .. GetCurrentCommand(globalObject) .. "["
            .. table.concat({GetCurrentParams(globalObject)}, "|") .. "]"
    end
    after = select('#', GetCurrentCommand(globalObject))
    again = SetNextCommand(globalObject)
    missing = tostring(SetNextCommand()) .. select('#', GetCurrentCommand())
              .. select('#', GetCurrentParams())
    forged = tostring(SetNextCommand(StringToPointer('12345')))
  )");
  // Commands are queued before Update, so the chunk finds all three waiting.
  script->PushCommand(CPScriptCommand("A", ""));
  script->PushCommand(CPScriptCommand("B", "1, 2"));
  script->PushCommand(CPScriptCommand("C", "x"));
  script->Update();
  EXPECT_EQ(Global(*script, "before"), "0");
  EXPECT_EQ(Global(*script, "out"), "A[]B[1|2]C[x]");
  EXPECT_EQ(Global(*script, "after"), "0");
  EXPECT_EQ(Global(*script, "again"), "false");
  EXPECT_EQ(Global(*script, "missing"), "false00");
  EXPECT_EQ(Global(*script, "forged"), "false");
}

// Counts about the room a native function starts with (20 slots) and the
// texts copied on its own stack (32), and far past both.
TEST(EngineScriptFunctions, EveryParameterComesBackAsAResult) {
  for (const int count : {1, 20, 21, 32, 33, 1000}) {
    SCOPED_TRACE(count);
    std::string params;
    for (int i = 1; i <= count; ++i) {
      params += (i > 1 ? "," : "") + std::to_string(i);
    }
    auto script = LoadChunk(
        "SetNextCommand(globalObject) n = select('#', GetCurrentParams(globalObject)) "
        "last = select(n, GetCurrentParams(globalObject))");
    script->PushCommand(CPScriptCommand("many", params));
    script->Update();
    EXPECT_FALSE(script->IsKilled());
    // n is the number of results and last the n-th, so a lost or cut tail fails one of the two.
    EXPECT_EQ(Global(*script, "n"), std::to_string(count));
    EXPECT_EQ(Global(*script, "last"), std::to_string(count));
  }
}

// A script takes its parameters straight from the command's text; they must be
// the list native code gets by splitting it, through every way of splitting:
// blanks, empty and blank fields, quotes, texts past the copy on the stack and
// more fields than it holds.
TEST(EngineScriptFunctions, ScriptsGetTheParametersTheSplitListHolds) {
  std::string many;
  for (int i = 0; i < 40; ++i) {
    many += (i ? "," : "") + std::to_string(i);
  }
  const std::string longField(600, 'q');
  const std::string params[] = {"",
                                "   ",
                                "320,240",
                                " a , b ,c ",
                                "x,,y",
                                "a, ,b",
                                ",",
                                "a,",
                                ",a",
                                "\ta\t,\r\nb",
                                "\"b, c\", d",
                                "\"say \"\"hi\"\"\",  \" padded \" ",
                                many,
                                longField + "," + longField,
                                "  " + longField + ",\"q\""};
  for (const std::string& text : params) {
    SCOPED_TRACE("[" + text + "]");
    auto script = LoadChunk(
        "SetNextCommand(globalObject) "
        "local got = {GetCurrentParams(globalObject)} "
        "n = #got out = table.concat(got, '|')");
    // Queued from name and text here, where the other tests pass a built CPScriptCommand.
    script->PushCommand("cmd", text);
    script->Update();
    ASSERT_FALSE(script->IsKilled());
    CPScriptCommand record("cmd", text);
    // The expected list is whatever Split makes of the same text, so the script must follow the
    // splitting rules whatever they are.
    const std::vector<std::string>& expected = record.Split();
    std::string joined;
    for (size_t i = 0; i < expected.size(); ++i) {
      joined += (i ? "|" : "") + expected[i];
    }
    EXPECT_EQ(Global(*script, "n"), std::to_string(expected.size()));
    EXPECT_EQ(Global(*script, "out"), joined);
    // The queued record itself holds the same list after the script read it.
    EXPECT_EQ(script->GetCurrentCommand()->params, expected);
  }
}

namespace {

// A lua_CFunction gets only the Lua state, so RunOther finds the script to run through this
// global; the test sets it before Update and clears it after.
CPLuaScript* g_nestedScript = nullptr;

// "RunOther()": gives another script a slice inside the running one.
int RunOther(lua_State*) {
  g_nestedScript->Update();
  return 0;
}

}  // namespace

// A script reads its own queue from a coroutine of its own, and again after
// another script had a slice inside its own; the other reads its queue.
TEST(EngineScriptFunctions, QueueFunctionsFindTheirScriptFromCoroutinesAndNestedSlices) {
  // other's chunk reads its own queue once, and it runs only when RunOther is called from inside
  // the script.
  auto other = LoadChunk("SetNextCommand(globalObject) got = GetCurrentCommand(globalObject)");
  other->PushCommand(CPScriptCommand("for other", ""));
  // read calls SetNextCommand and GetCurrentCommand inside a coroutine, whose Lua thread is not
  // the script's main one; the queue functions must still find this script.
  auto script = LoadChunk(
      "local read = coroutine.wrap(function() "
      "  SetNextCommand(globalObject) return GetCurrentCommand(globalObject) end) "
      "inner = read() RunOther() "
      "after = tostring(SetNextCommand(globalObject)) .. GetCurrentCommand(globalObject)");
  // Registered on this script only, after loading but before the Update that runs the chunk.
  lua_register(script->GetState(), "RunOther", RunOther);
  g_nestedScript = other.get();
  script->PushCommand(CPScriptCommand("first", ""));
  script->PushCommand(CPScriptCommand("second", ""));
  script->Update();
  g_nestedScript = nullptr;
  EXPECT_FALSE(script->IsKilled()) << script->GetError();
  EXPECT_EQ(Global(*script, "inner"), "first");
  EXPECT_EQ(Global(*other, "got"), "for other");
  // After the nested slice the script's own queue still advances to second.
  EXPECT_EQ(Global(*script, "after"), "truesecond");
}

TEST(EngineScriptFunctions, QueueFunctionsTakeOnlyLiveScripts) {
  // Lives on the stack: a live handle, but not a script.
  TestObject notAScript;
  auto other = LoadChunk("");
  other->PushCommand(CPScriptCommand("theirs", "p"));
  auto script = LoadChunk(
      "wrong = tostring(SetNextCommand(plain)) .. select('#', GetCurrentCommand(plain)) "
      "stale = tostring(SetNextCommand(stale)) "
      "theirs = tostring(SetNextCommand(other)) .. GetCurrentCommand(other) "
      ".. GetCurrentParams(other)");
  SetGlobalHandle(*script, "plain", &notAScript);
  SetGlobalHandleValue(*script, "stale", StaleHandle());
  SetGlobalHandle(*script, "other", other.get());
  script->Update();
  // false, then 0: a non-script neither advances nor yields any results.
  EXPECT_EQ(Global(*script, "wrong"), "false0");
  EXPECT_EQ(Global(*script, "stale"), "false");
  // Another live script's queue can be advanced and read through its handle, params included.
  EXPECT_EQ(Global(*script, "theirs"), "truetheirsp");
}

TEST(EngineScriptFunctions, OldHandleNeverFindsTheObjectMadeAfterIt) {
  // The allocator hands the freed block straight to the next object of the
  // same size; the old handle must still name nothing.
  auto first = LoadChunk("");
  const void* oldHandle = GetObjectHandle(first.get());
  const std::string oldText = HandleToString(oldHandle);
  first.reset();
  auto second = LoadChunk("");
  second->PushCommand(CPScriptCommand("mine", "p"));
  auto script = LoadChunk(
      "byHandle = tostring(SetNextCommand(old)) "
      "byText = tostring(SetNextCommand(StringToPointer(oldText))) "
      "AddRef(old) AddRef(StringToPointer(oldText))");
  SetGlobalHandleValue(*script, "old", oldHandle);
  lua_pushstring(script->GetState(), oldText.c_str());
  lua_setglobal(script->GetState(), "oldText");
  script->Update();
  EXPECT_EQ(Global(*script, "byHandle"), "false");
  EXPECT_EQ(Global(*script, "byText"), "false");
  // AddRef through the old handle did not reach second, and its one queued command stays unread.
  EXPECT_EQ(second->GetCounter(), 0);
  EXPECT_EQ(second->GetCurrentCommand(), nullptr);
  EXPECT_EQ(second->GetQueueSize(), 1u);
  EXPECT_EQ(FindLiveObject<CPLuaScript>(oldHandle), nullptr);
}

TEST(EngineScriptFunctions, AddRefAndReleaseMarkLiveObjectsOnly) {
  TestObject object;
  // Three AddRefs, then Update() yields the slice, so the Release runs only on the next Update;
  // stale, absent and non-handle arguments are ignored rather than killing the script.
  auto script = LoadChunk(
      "AddRef(h) AddRef(h) AddRef(h) two = 1 Update() Release(h) "
      "AddRef(stale) Release(stale) AddRef() Release() AddRef(7)");
  SetGlobalHandle(*script, "h", &object);
  SetGlobalHandleValue(*script, "stale", StaleHandle());
  script->Update();
  // After the first slice the three AddRefs show as 3.
  EXPECT_EQ(object.GetCounter(), 3);
  script->Update();
  // The one Release after resuming brings the counter to 0.
  EXPECT_EQ(object.GetCounter(), 0);
  EXPECT_FALSE(script->IsKilled());
}

TEST(EngineScriptFunctions, KillAllTasksKillsEveryRunningTask) {
  {
    // Without a kernel it does nothing.
    auto script = LoadChunk("KillAllTasks() done = true");
    script->Update();
    EXPECT_EQ(Global(*script, "done"), "true");
  }
  // With a kernel, both scripts are stopped and added as tasks, and Run returns only once the
  // running list is empty.
  CPKernel kernel;
  auto bystander = LoadChunk("while true do Update() end");
  bystander->Stop();
  auto script = LoadChunk("KillAllTasks()");
  script->Stop();
  kernel.AddTask(bystander.get());
  kernel.AddTask(script.get());
  kernel.Run();  // the script's call ends the loop
  EXPECT_TRUE(kernel.GetRunningTasks().empty());
  // The bystander's endless loop is ended too: it is no longer started.
  EXPECT_FALSE(bystander->IsStarted());
}

namespace {

class SendingTest : public ::testing::Test {
 protected:
  // The list names three scripts; target and other share grp, which SendCommandByCategory matches
  // below, and both get empty code.
  void SetUp() override {
    WriteList("target t_level grp\nother t_level grp\nprobe t_system\n");
    WriteScript("target", "");
    WriteScript("other", "");
  }
  // Loads the list with this probe, starts the two receivers and returns the probe.
  CPSmartPtr<CPLuaScript> LoadProbe(const std::string& code) {
    // The probe's file is written before LoadList, so loading the list finds its code.
    WriteScript("probe", code);
    EXPECT_TRUE(manager.LoadList());
    target = manager.GetScript("target");
    other = manager.GetScript("other");
    target->Start();
    other->Start();
    auto probe = manager.GetScript("probe");
    probe->Start();
    return probe;
  }
  // "name(p1|p2)" of every queued command, oldest first.
  static std::string Drain(CPLuaScript& script) {
    std::string out;
    // NextCommand makes the oldest waiting command current, and the loop ends when none remain.
    while (script.NextCommand()) {
      const CPScriptCommand* c = script.GetCurrentCommand();
      out += c->command + "(";
      for (size_t i = 0; i < c->params.size(); ++i) {
        out += (i ? "|" : "") + c->params[i];
      }
      out += ")";
    }
    return out;
  }

  TempDir dir;
  LogCapture log;
  CPScriptManager manager;
  CPSmartPtr<CPLuaScript> target;
  CPSmartPtr<CPLuaScript> other;
};

}  // namespace

TEST_F(SendingTest, ByNameAndByCategory) {
  // Names and categories match exactly, so Target and GRP reach nobody, and unknown names are
  // ignored; params are split, so a, b arrives as a and b.
  auto probe = LoadProbe(
      "SendCommandByName('target', 'hello', 'a, b') SendCommandByName('nobody', 'x', '') "
      "SendCommandByName('Target', 'x', '') SendCommandByCategory('grp', 'all', '') "
      "SendCommandByCategory('GRP', 'x', '') SendCommandByCategory('none', 'x', '') done = 1");
  probe->Update();
  // done = 1 shows that none of the misses stopped the script.
  EXPECT_EQ(Global(*probe, "done"), "1");
  EXPECT_EQ(Drain(*target), "hello(a|b)all()");
  EXPECT_EQ(Drain(*other), "all()");
}

TEST_F(SendingTest, ByObject) {
  TestOwner owner;
  TestOwner withoutScript;
  TestObject notAnOwner;
  // Owners without a script, non-owners, stale handles and missing arguments are passed over
  // without error up to done = 1; only the owner with no command kills the script.
  auto probe = LoadProbe(
      "SendCommandByObject(owner, 'obj', 'x,y') SendCommandByObject(bare, 'c', 'p') "
      "SendCommandByObject(plain, 'c', 'p') SendCommandByObject(stale, 'c', 'p') "
      "SendCommandByObject() SendCommandByObject(nil, {}) SendCommandByObject(stale) done = 1 "
      "SendCommandByObject(owner) done = 2");
  // The owner's script is set after loading; it is read when the probe runs.
  owner.script = target;
  SetGlobalHandle(*probe, "owner", &owner);
  SetGlobalHandle(*probe, "bare", &withoutScript);
  SetGlobalHandle(*probe, "plain", &notAnOwner);
  SetGlobalHandleValue(*probe, "stale", StaleHandle());
  probe->Update();
  EXPECT_EQ(Drain(*target), "obj(x|y)");
  EXPECT_EQ(Drain(*other), "");
  // A live owner with no command is a script error.
  EXPECT_EQ(Global(*probe, "done"), "1");
  EXPECT_TRUE(probe->IsKilled());
  EXPECT_TRUE(log.Contains("bad argument #2 to 'SendCommandByObject'"));
}

namespace {

// Each native function that pushes strings, called in rounds while garbage
// with hostile finalizers is collected at every allocation. A finalizer runs
// inside whatever call allocates: "refill" takes the next command and sends
// new ones (reassigning the record a function may be reading), "raise"
// raises an error (which must not skip C++ destructors on its way out).
const char kHostileRounds[] = R"lua(
collectgarbage("setpause", 0) collectgarbage("setstepmul", 100000000)
local function list(p, n)
  local t = {} for i = 1, n do t[i] = p .. string.rep("x", 40) .. i end
  return table.concat(t, ",")
end
local refill = list("r", 300)
local hostile = {
  refill = function()
    SetNextCommand(globalObject)
    for i = 1, 16 do SendCommandByName("probe", string.rep("R", 1000) .. i, refill) end
  end,
  raise = function() error("finalizer") end,
}
local own = PointerToString(globalObject)
-- Results land in a table made beforehand: making one here would collect
-- garbage before the native function runs rather than inside it.
local results = {}
local function keep(...)
  for i = 1, #results do results[i] = nil end
  for i = 1, select("#", ...) do results[i] = select(i, ...) end
  return select("#", ...)
end
local function isList(prefix, n)
  if #results ~= n then return false end
  for k = 1, n do
    if results[k] ~= prefix .. string.rep("x", 40) .. k then return false end
  end
  return true
end
local text = list("s", 200)
-- loadfile and loadstring answer an error (a finalizer's too) as nil and the
-- message.
local function compiled(f, message)
  if not f then error(message, 0) end
  return f
end
local checks = {
  -- The command current when the function was called, whole, even though
  -- the finalizer takes the next one while the strings are pushed.
  GetCurrentCommand = function(round)
    local command = GetCurrentCommand(globalObject)
    return command == string.rep("V", 100) .. round
  end,
  GetCurrentParams = function(round)
    keep(GetCurrentParams(globalObject))
    return isList("v" .. round, 100)
  end,
  PointerToString = function() return PointerToString(globalObject) == own end,
  SplitString = function()
    keep(SplitString(text, ","))
    return isList("s", 200)
  end,
  ["io.open"] = function()
    local f = io.open("Data\\Scripts\\value.lua") local line = f:read("*l") f:close()
    return line == "return 42"
  end,
  ["io.lines"] = function()
    for line in io.lines("Data\\Scripts\\value.lua") do return line == "return 42" end
  end,
  ["os.rename"] = function()
    return os.rename("ScriptData\\value.lua", "ScriptData\\moved.lua")
           and os.rename("ScriptData\\moved.lua", "ScriptData\\value.lua")
  end,
  loadfile = function() return compiled(loadfile("Data\\Scripts\\value.lua"))() == 42 end,
  dofile = function() return dofile("Data\\Scripts\\value.lua") == 42 end,
  loadstring = function() return compiled(loadstring("\239\187\191return 7"))() == 7 end,
}
local check = checks[native]
local round = 0
local function play()
  SendCommandByName("probe", string.rep("V", 100) .. round, list("v" .. round, 100))
  SetNextCommand(globalObject)
  MakeFinalized(hostile[kind])
  return check(round)
end
local function drain() while SetNextCommand(globalObject) do end end
-- Nothing below allocates outside a pcall: a raising finalizer runs inside
-- whatever call allocates.
rounds, wrong, raised = 0, 0, 0
for r = 1, 30 do
  round = r
  local ok, result = pcall(play)
  if ok and not result then wrong = wrong + 1 lastWrong = round end
  if not ok then
    if string.find(result, "finalizer", 1, true) then raised = raised + 1
    else wrong = wrong + 1 lastWrong = result end
  end
  pcall(drain)
  rounds = rounds + 1
end
)lua";

}  // namespace

// Each of the twenty pairs of finalizer kind and function gets its own manager and a fresh probe,
// so one run's queue and garbage cannot reach the next.
TEST(EngineScriptFunctionsWithFinalizers, NativeFunctionsHoldAgainstHostileFinalizers) {
  TempDir dir;
  LogCapture log;
  WriteList("probe t_system\n");
  WriteScript("probe", kHostileRounds);
  // value is written as a script and again under ScriptData, which the os.rename check moves there
  // and back.
  WriteScript("value", "return 42\n");
  TempDir::WriteFile("ScriptData/value.lua", "return 42\n");
  for (const char* kind : {"refill", "raise"}) {
    for (const char* native :
         {"GetCurrentCommand", "GetCurrentParams", "PointerToString", "SplitString", "io.open",
          "io.lines", "os.rename", "loadfile", "dofile", "loadstring"}) {
      SCOPED_TRACE(std::string(kind) + " finalizers, " + native);
      CPScriptManager manager;
      ASSERT_TRUE(manager.LoadList());
      CPSmartPtr<CPLuaScript> probe = manager.GetScript("probe");
      GiveFinalizers(*probe);
      // kind and native are set as globals before Start, and the chunk reads them to pick its
      // finalizer and its check.
      lua_State* L = probe->GetState();
      lua_pushstring(L, kind);
      lua_setglobal(L, "kind");
      lua_pushstring(L, native);
      lua_setglobal(L, "native");
      probe->Start();
      probe->Update();
      EXPECT_FALSE(probe->IsKilled()) << log.Text();
      // All 30 rounds ran and none gave a wrong value; lastWrong shows the round or message of the
      // last failure.
      EXPECT_EQ(Global(*probe, "rounds"), "30");
      EXPECT_EQ(Global(*probe, "wrong"), "0") << Global(*probe, "lastWrong");
      if (std::string(kind) == "raise") {
        // The finalizers did raise inside the calls, and the rounds went on.
        EXPECT_NE(Global(*probe, "raised"), "0");
      }
    }
  }
}

TEST(EngineScriptFunctionsWithoutManager, SendersDoNothing) {
  TestOwner owner;
  // Scripts made by LoadChunk belong to no manager, so the senders have nowhere to deliver and
  // must return quietly, letting the script reach done = 1.
  auto script = LoadChunk(
      "SendCommandByName('a', 'b', 'c') SendCommandByCategory('a', 'b', 'c') "
      "SendCommandByObject(owner, 'b', 'c') done = 1");
  SetGlobalHandle(*script, "owner", &owner);
  script->Update();
  EXPECT_EQ(Global(*script, "done"), "1");
}
