#include "engine/script/PLuaScript.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/Result.h"
#include "engine/files/PFileReader.h"
#include "engine/script/EngineScriptFunctions.h"
#include "engine/script/PScriptManager.h"
#include "engine/script/ScriptFileAccess.h"
#include "engine/script/ScriptSandbox.h"
#include "engine/script/ScriptValues.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace {

// The value "Update" yields: the host resumes a coroutine in the next pass only
// when it gave control back with this number.
constexpr double kContinue = 7.0;

// The error value on top of the stack as text, allocating nothing in the state
// (its allocator may refuse everything at this point).
std::string ErrorText(lua_State* L) {
  switch (lua_type(L, -1)) {
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      return std::string(text, size);
    }
    case LUA_TNUMBER: {
      char number[LUAI_MAXNUMBER2STR];
      std::snprintf(number, sizeof(number), LUA_NUMBER_FMT, lua_tonumber(L, -1));
      return number;
    }
    default:
      return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
}

// The settings' values, or their defaults where they make no sense.
size_t MemoryLimit() {
  const int32_t megabytes =
      g_Settings.scriptMegabytes > 0 ? g_Settings.scriptMegabytes : CPSettings().scriptMegabytes;
  return static_cast<size_t>(megabytes) << 20;
}

// All scripts together hold at most twice what one may: one script can use
// its whole bound while the others hold some.
size_t AllScriptsLimit() {
  return 2 * MemoryLimit();
}

double SliceLimitSeconds() {
  return g_Settings.scriptSeconds > 0 ? g_Settings.scriptSeconds : CPSettings().scriptSeconds;
}

// Says once per run that a setting was replaced by its default.
void ReportBadLimits() {
  static bool reported = false;
  if (reported || (g_Settings.scriptSeconds > 0 && g_Settings.scriptMegabytes > 0)) {
    return;
  }
  reported = true;
  CPLog::Instance().Write(0,
                          "config.cfg: scriptSeconds = %d, scriptMegabytes = %d; a value below 1 "
                          "is replaced by the default (%d s, %d MB)\n",
                          g_Settings.scriptSeconds, g_Settings.scriptMegabytes,
                          CPSettings().scriptSeconds, CPSettings().scriptMegabytes);
}

// A checked integer argument, clamped to the int range.
int CheckInt(lua_State* L, int index) {
  const double value = luaL_checknumber(L, index);
  if (!(value > std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (value >= std::numeric_limits<int>::max()) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

// math.random and math.randomseed draw on the game's own generator, as the
// library's rand-based versions did where the game and its scripts shared one
// C library: one sequence, reseeded by either side.
int MathRandom(lua_State* L) {
  // The "%" keeps r below 1.
  const double r = static_cast<double>(Rand() % kRandMax) / kRandMax;
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      return 1;
    case 1: {
      const int upper = CheckInt(L, 1);
      luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * upper) + 1);
      return 1;
    }
    case 2: {
      const int lower = CheckInt(L, 1);
      const int upper = CheckInt(L, 2);
      luaL_argcheck(L, lower <= upper, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (static_cast<double>(upper) - lower + 1)) + lower);
      return 1;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
}

// print writes one line to the game's log, headed by the script's name, so
// that what a script reports lands where its errors do. Values are parted by
// a blank (the log writes a tab as an escape).
int Print(lua_State* L) {
  const int count = lua_gettop(L);
  lua_getglobal(L, "tostring");
  const int tostring = count + 1;
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) {
      luaL_addchar(&buffer, ' ');
    }
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) {
      return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    }
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  void* data = nullptr;
  lua_getallocf(L, &data);
  const auto* script = static_cast<const CPLuaScript*>(data);
  CPLog::Instance().Write(0, "%s: %s\n", script ? script->GetName().c_str() : "",
                          lua_tostring(L, -1));
  return 0;
}

int MathRandomSeed(lua_State* L) {
  SRand(static_cast<uint32_t>(CheckInt(L, 1)));
  return 0;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

void RegisterTable(lua_State* L, const luaL_Reg* table) {
  for (; table && table->name; ++table) {
    RegisterScriptFunction(L, table->name, table->func);
  }
}

// Instructions between two looks at the clock: a few microseconds of script.
constexpr int kHookInstructions = 10000;

CPLuaScript& ScriptOf(lua_State* L) {
  void* script = nullptr;
  lua_getallocf(L, &script);
  return *static_cast<CPLuaScript*>(script);
}

}  // namespace

CPLuaScript::InterruptCheck CPLuaScript::s_interruptCheck = nullptr;
CPLuaScript* CPLuaScript::s_running = nullptr;

CPLuaScript* CPLuaScript::OfOtherState(lua_State* L) {
  void* script = nullptr;
  return lua_getallocf(L, &script) == &Allocate ? static_cast<CPLuaScript*>(script) : nullptr;
}

size_t CPLuaScript::s_allAllocated = 0;

void* CPLuaScript::Allocate(void* self, void* block, size_t oldSize, size_t newSize) {
  auto& script = *static_cast<CPLuaScript*>(self);
  const size_t held = block ? oldSize : 0;
  if (newSize == 0) {
    std::free(block);
    script.m_allocated -= held;
    s_allAllocated -= held;
    return nullptr;
  }
  if (newSize > held) {
    const size_t limit = MemoryLimit();
    const size_t growth = newSize - held;
    if (script.m_stopReason || newSize > limit || script.m_allocated - held > limit - newSize) {
      script.m_collectAfterRefusal = !script.m_stopReason;
      return nullptr;
    }
    const size_t allLimit = AllScriptsLimit();
    if (growth > allLimit || s_allAllocated > allLimit - growth) {
      script.ReportAllScriptsLimit();
      script.m_collectAfterRefusal = true;
      return nullptr;
    }
  }
  void* moved = std::realloc(block, newSize);
  if (!moved) {
    // Lua counts on a block that shrinks never failing; the old one still fits.
    if (newSize > held) {
      return nullptr;
    }
    moved = block;
  }
  script.m_allocated = script.m_allocated - held + newSize;
  s_allAllocated = s_allAllocated - held + newSize;
  return moved;
}

bool CPLuaScript::TakeWrittenBytes(size_t bytes) {
  if (bytes <= kMaxScriptWrittenBytes - m_writtenBytes) {
    m_writtenBytes += bytes;
    return true;
  }
  if (!m_writeBoundLogged) {
    m_writeBoundLogged = true;
    CPLog::Instance().Write(0,
                            "Script %s: its file writes reached the bound of %zu bytes; later "
                            "writes are refused\n",
                            m_name.c_str(), kMaxScriptWrittenBytes);
  }
  return false;
}

void CPLuaScript::ReportAllScriptsLimit() {
  if (m_allScriptsLimitLogged) {
    return;
  }
  m_allScriptsLimitLogged = true;
  CPLog::Instance().Write(0,
                          "Script %s: all scripts together hold %zu of at most %zu bytes (twice "
                          "scriptMegabytes): its allocation is refused\n",
                          m_name.c_str(), s_allAllocated, AllScriptsLimit());
}

int CPLuaScript::Panic(lua_State* L) {
  ScriptOf(L).ReportFailure(ErrorText(L));
  return 0;
}

void CPLuaScript::StopSlice(lua_State* L, CPLuaScript& script, const char* reason) {
  if (!script.m_stopReason) {
    script.m_stopReason = reason;
  }
  // The hook of this thread now runs before every instruction.
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, 1);
  // Refused by the allocator: a memory error, which calls no error handler
  // (an error raised here would run the handler of an xpcall with the hooks
  // off, out of the hook's reach).
  lua_newtable(L);
}

void CPLuaScript::InterruptHook(lua_State* L, lua_Debug*) {
  CPLuaScript& script = ScriptOf(L);
  if (!script.m_inSlice) {
    return;
  }
  if (script.m_stopReason) {
    StopSlice(L, script, nullptr);
    return;
  }
  if (script.m_collectAfterRefusal) {
    script.m_collectAfterRefusal = false;
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  const double seconds = CoarseClockSeconds() - script.m_sliceStart;
  if (seconds * 1000 >= kSliceGraceMs && s_interruptCheck && s_interruptCheck()) {
    StopSlice(L, script,
              "stopped: the program is closing and the script did not give back its frame");
  } else if (seconds >= script.m_sliceLimit) {
    StopSlice(L, script,
              "stopped: the script ran past the bound of a slice without giving back its frame");
  }
}

int CPLuaScript::Yield(lua_State* L) {
  CPLuaScript* const running = s_running;
  if (running && L == running->m_thread) {
    // Set once the yield is sure: one refused (across a C call) raises an
    // error, which the script may catch and go on.
    const int yielded = lua_yield(L, 0);
    running->m_gaveFrame = true;
    return yielded;
  }
  lua_pushnumber(L, kContinue);
  return lua_yield(L, 1);
}

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript() {
  if (s_running == this) {
    s_running = nullptr;
  }
  m_drops.Flush(true);
  CloseState();
}

void CPLuaScript::CloseState() {
  if (m_state) {
    lua_close(m_state);
  }
  m_state = nullptr;
  m_thread = nullptr;
}

int CPLuaScript::BuildState(lua_State* L) {
  auto& script = *static_cast<CPLuaScript*>(ScriptJobData(L));
  // 5.0's io library also opened os; 5.1 needs it opened on its own.
  OpenLibrary(L, luaopen_base, "");
  RegisterScriptFunction(L, "print", Print);
  OpenLibrary(L, luaopen_io, LUA_IOLIBNAME);
  OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  lua_getglobal(L, LUA_MATHLIBNAME);
  lua_pushcfunction(L, MathRandom);
  lua_setfield(L, -2, "random");
  lua_pushcfunction(L, MathRandomSeed);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  RestrictScriptLibraries(L);
  ConfineScriptFiles(L);
  InstallScriptRunner(L);

  RegisterScriptFunction(L, "Update", Yield);
  RegisterTable(L, EngineScriptFunctions());
  if (const CPScriptManager* manager = GetScriptManager()) {
    for (const luaL_Reg* table : manager->GetFunctionTables()) {
      RegisterTable(L, table);
    }
  }
  PushObjectHandle(L, &script);
  lua_setglobal(L, "globalObject");

  // The thread shares the globals; a reference in the registry keeps the
  // collector from freeing it.
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, kHookInstructions);
  script.m_thread = lua_newthread(L);
  luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

bool CPLuaScript::CreateState() {
  m_allScriptsLimitLogged = false;
  m_writtenBytes = 0;
  m_writeBoundLogged = false;
  m_state = lua_newstate(Allocate, this);
  if (!m_state) {
    ReportFailure("not enough memory");
    return false;
  }
  lua_atpanic(m_state, Panic);
  if (lua_cpcall(m_state, BuildState, this) != 0) {
    const std::string message = ErrorText(m_state);
    CloseState();
    ReportFailure(message);
    return false;
  }
  return true;
}

void CPLuaScript::SetName(const std::string& name) {
  m_name = name;
  m_className = "CPLuaScript-" + name;
  m_drops.SetText("Script " + name + ": the command queue is full (at most " +
                  std::to_string(kMaxQueuedCommands) + " commands, " +
                  std::to_string(kMaxQueuedBytes) + " bytes); commands dropped: ");
}

int32_t CPLuaScript::Load(const std::string& name) {
  SetName(name);
  CPFileReader reader("Data\\Scripts\\" + name + ".lua", false);
  if (reader.Load() != S_OK) {
    return E_FAIL;
  }
  return LoadText(name, reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
}

int32_t CPLuaScript::LoadText(const std::string& name, const char* text, size_t size) {
  SetName(name);
  m_text.assign(text, text + size);
  CloseState();
  m_coroutine = ECoroutine::kRunnable;
  m_error.clear();
  if (!CreateState()) {
    return 0;
  }
  std::string_view body(m_text.data(), m_text.size());
  if (const char* refusal = CheckScriptText(body)) {
    ReportFailure(refusal);
    return 0;
  }
  if (luaL_loadbuffer(m_thread, body.data(), body.size(), m_name.c_str()) != 0) {
    const std::string message = ErrorText(m_thread);
    lua_settop(m_thread, 0);
    ReportFailure(message);
  }
  return 0;
}

bool CPLuaScript::Start() {
  if (!CPTask::Start()) {
    return false;
  }
  m_finished = false;
  return true;
}

void CPLuaScript::ReportFailure(const std::string& message) {
  m_coroutine = ECoroutine::kFailed;
  m_error = m_name + ": " + message;
  ReportScriptError(m_error.c_str());
}

void CPLuaScript::Fail(const std::string& message) {
  ReportFailure(message);
  m_finished = true;
  SetKill(true);
}

void CPLuaScript::Update() {
  m_drops.Flush();
  if (m_finished) {
    return;
  }
  switch (m_coroutine) {
    case ECoroutine::kRunnable:
      break;
    case ECoroutine::kEnded:
      Fail("cannot resume dead coroutine");
      return;
    case ECoroutine::kFailed:
      // Already reported when it failed.
      m_finished = true;
      SetKill(true);
      return;
  }
  if (!m_thread) {
    return;
  }

  ReportBadLimits();
  m_sliceLimit = SliceLimitSeconds();
  // Read at every slice, so the cheap reading: it may lag by a few
  // milliseconds, which the bounds of a tenth of a second and more allow.
  m_sliceStart = CoarseClockSeconds();
  m_inSlice = true;
  m_gaveFrame = false;
  // A native call may give another script a slice inside this one.
  CPLuaScript* const outer = s_running;
  s_running = this;
  const int status = lua_resume(m_thread, 0);
  s_running = outer;
  m_inSlice = false;
  if (m_stopReason) {
    const char* const reason = m_stopReason;
    m_stopReason = nullptr;
    lua_settop(m_thread, 0);
    Fail(reason);
    return;
  }
  if (status != 0 && status != LUA_YIELD) {
    const std::string message = ErrorText(m_thread);
    lua_settop(m_thread, 0);
    Fail(message);
    return;
  }
  if (m_gaveFrame) {
    // Nothing was yielded: the stack is empty.
    m_finished = false;
    return;
  }
  if (status == 0) {
    m_coroutine = ECoroutine::kEnded;
  }
  // lua_tonumber gives 0 for an empty stack or a value that is no number. The
  // integer part is 7 exactly when the value lies in [7, 8): a compare is
  // cheaper than trunc at every slice, and NaN fails it as it fails trunc's.
  const double yielded = lua_tonumber(m_thread, 1);
  m_finished = !(yielded >= kContinue && yielded < kContinue + 1);
  lua_settop(m_thread, 0);
}

void CPLuaScript::ReleaseAll() {
  PushCommand("release_all", "");
  if (m_thread) {
    Update();
  }
}

namespace {

// What a queued command holds, as the budget counts it; the split list is not
// counted, as it comes and goes while the record is queued.
size_t CommandBytes(const CPScriptCommand& record) {
  return sizeof(CPScriptCommand) + record.command.size() + record.paramText.size();
}

// What a record keeps allocated.
size_t RecordCapacity(const CPScriptCommand& record) {
  size_t bytes = record.command.capacity() + record.paramText.capacity() +
                 record.params.capacity() * sizeof(std::string);
  for (const std::string& param : record.params) {
    bytes += param.capacity();
  }
  return bytes;
}

// A record that keeps more than this after use lets it go, so that idle
// records hold little whatever passed through them.
constexpr size_t kKeptRecordBytes = 1024;

void LetLargeStorageGo(CPScriptCommand& record) {
  if (RecordCapacity(record) > kKeptRecordBytes) {
    record = CPScriptCommand();
  }
}

}  // namespace

CPScriptCommand& CPLuaScript::NewCommand() {
  if (m_queued >= kMaxQueuedCommands) {
    DropOldest();
    m_drops.Count();
  }
  if (m_queued == m_queue.size()) {
    // Full: put the oldest first and add free records after the newest.
    std::rotate(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(m_oldest), m_queue.end());
    m_oldest = 0;
    const size_t size = m_queue.empty() ? 4 : m_queue.size() * 2;
    while (m_queue.size() < size) {
      m_queue.push_back(std::make_unique<CPScriptCommand>());
    }
  }
  CPScriptCommand& record = *m_queue[RingIndex(m_queued)];
  ++m_queued;
  return record;
}

void CPLuaScript::AdmitNewest() {
  CPScriptCommand& newest = *m_queue[RingIndex(m_queued - 1)];
  const size_t bytes = CommandBytes(newest);
  if (m_queuedBytes + bytes <= kMaxQueuedBytes) {
    // Within the budget; the current command is counted in it.
    m_queuedBytes += bytes;
    return;
  }
  const size_t kept = m_hasCurrent ? 1 : 0;
  const size_t keptBytes = m_hasCurrent ? CommandBytes(*m_queue[m_oldest]) : 0;
  if (keptBytes + bytes > kMaxQueuedBytes) {
    // Too large even for a queue holding nothing else.
    --m_queued;
    LetLargeStorageGo(newest);
    m_drops.Count();
    return;
  }
  while (m_queuedBytes + bytes > kMaxQueuedBytes && m_queued > kept + 1) {
    DropOldest();
    m_drops.Count();
  }
  m_queuedBytes += bytes;
}

void CPLuaScript::Retire(CPScriptCommand& record) {
  m_queuedBytes -= std::min(m_queuedBytes, CommandBytes(record));
  LetLargeStorageGo(record);
}

void CPLuaScript::DropOldest() {
  // Records are held by pointer, so swapping keeps the current record where
  // the script sees it.
  const size_t next = m_oldest + 1 == m_queue.size() ? 0 : m_oldest + 1;
  if (m_hasCurrent) {
    std::swap(m_queue[m_oldest], m_queue[next]);
  }
  Retire(*m_queue[m_oldest]);
  m_oldest = next;
  --m_queued;
}

void CPLuaScript::PushCommand(const CPScriptCommand& command) {
  CPScriptCommand& record = NewCommand();
  record.Assign(command.command, command.paramText);
  AdmitNewest();
}

void CPLuaScript::PushCommand(std::string_view command, std::string_view params) {
  NewCommand().Assign(command, params);
  AdmitNewest();
}

bool CPLuaScript::NextCommand() {
  if (m_hasCurrent) {
    Retire(*m_queue[m_oldest]);
    m_oldest = m_oldest + 1 == m_queue.size() ? 0 : m_oldest + 1;
    --m_queued;
    m_hasCurrent = false;
  }
  m_hasCurrent = m_queued > 0;
  return m_hasCurrent;
}
