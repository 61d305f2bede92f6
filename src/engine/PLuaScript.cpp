#include "engine/PLuaScript.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/EngineScriptFunctions.h"
#include "engine/ObjectHandle.h"
#include "engine/PFileReader.h"
#include "engine/PLog.h"
#include "engine/PScriptManager.h"
#include "engine/Result.h"
#include "engine/ScriptFileAccess.h"
#include "platform/Random.h"

namespace {

// The value "Update" yields: the host resumes a coroutine in the next pass only
// when it gave control back with this number.
constexpr double kContinue = 7.0;

// The standard allocator; the user data carries the script so that the panic
// handler can name it.
void* Allocate(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

std::string ErrorText(lua_State* L) {
  const char* text = lua_tostring(L, -1);
  if (text) {
    return text;
  }
  return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

// Reached only by an error outside any protected call (out of memory while the
// state is built); Lua ends the process after it returns.
int Panic(lua_State* L) {
  void* data = nullptr;
  lua_getallocf(L, &data);
  const auto* script = static_cast<const CPLuaScript*>(data);
  const std::string message = (script ? script->GetName() + ": " : "") + ErrorText(L);
  ReportScriptError(message.c_str());
  return 0;
}

int Yield(lua_State* L) {
  lua_pushnumber(L, kContinue);
  return lua_yield(L, 1);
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

int MathRandomSeed(lua_State* L) {
  SRand(static_cast<uint32_t>(CheckInt(L, 1)));
  return 0;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

void RegisterFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, function, 0);
  lua_settable(L, LUA_GLOBALSINDEX);
}

void RegisterTable(lua_State* L, const luaL_Reg* table) {
  for (; table && table->name; ++table) {
    RegisterFunction(L, table->name, table->func);
  }
}

}  // namespace

CPLuaScript::InterruptCheck CPLuaScript::s_interruptCheck = nullptr;
int64_t CPLuaScript::s_sliceStart = 0;

namespace {

// Instructions between two looks at the clock: a few microseconds of script.
constexpr int kHookInstructions = 10000;

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CPLuaScript::InterruptHook(lua_State* L, lua_Debug*) {
  if (!s_interruptCheck || SteadyNow() - s_sliceStart < int64_t(kSliceGraceMs) * 1000 * 1000 ||
      !s_interruptCheck()) {
    return;
  }
  // From now on every instruction fails, so a pcall inside the loop cannot
  // catch the error for long.
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "stopped: the program is closing and the script did not give back its frame");
}

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript() {
  CloseState();
}

void CPLuaScript::CloseState() {
  if (m_state) {
    lua_close(m_state);
  }
  m_state = nullptr;
  m_thread = nullptr;
}

void CPLuaScript::CreateState() {
  m_state = lua_newstate(Allocate, this);
  // 5.0's io library also opened os; 5.1 needs it opened on its own.
  OpenLibrary(m_state, luaopen_base, "");
  OpenLibrary(m_state, luaopen_io, LUA_IOLIBNAME);
  OpenLibrary(m_state, luaopen_os, LUA_OSLIBNAME);
  OpenLibrary(m_state, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(m_state, luaopen_math, LUA_MATHLIBNAME);
  lua_getglobal(m_state, LUA_MATHLIBNAME);
  lua_pushcfunction(m_state, MathRandom);
  lua_setfield(m_state, -2, "random");
  lua_pushcfunction(m_state, MathRandomSeed);
  lua_setfield(m_state, -2, "randomseed");
  lua_pop(m_state, 1);
  OpenLibrary(m_state, luaopen_table, LUA_TABLIBNAME);
  ConfineScriptFiles(m_state);
  lua_atpanic(m_state, Panic);

  RegisterFunction(m_state, "Update", Yield);
  RegisterTable(m_state, EngineScriptFunctions());
  if (const CPScriptManager* manager = GetScriptManager()) {
    for (const luaL_Reg* table : manager->GetFunctionTables()) {
      RegisterTable(m_state, table);
    }
  }

  // The thread shares the globals; a reference in the registry keeps the
  // collector from freeing it.
  lua_sethook(m_state, InterruptHook, LUA_MASKCOUNT, kHookInstructions);
  m_thread = lua_newthread(m_state);
  luaL_ref(m_state, LUA_REGISTRYINDEX);
}

int32_t CPLuaScript::Load(const std::string& name) {
  m_name = name;
  m_className = "CPLuaScript-" + name;
  CPFileReader reader("Data\\Scripts\\" + name + ".lua", false);
  if (reader.Load() != S_OK) {
    return E_FAIL;
  }
  return LoadText(name, reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
}

int32_t CPLuaScript::LoadText(const std::string& name, const char* text, size_t size) {
  m_name = name;
  m_className = "CPLuaScript-" + name;
  m_text.assign(text, text + size);
  CloseState();
  CreateState();
  m_coroutine = ECoroutine::kRunnable;
  m_error.clear();

  if (luaL_loadbuffer(m_thread, m_text.data(), m_text.size(), m_name.c_str()) != 0) {
    const std::string message = ErrorText(m_thread);
    lua_settop(m_thread, 0);
    m_coroutine = ECoroutine::kFailed;
    m_error = m_name + ": " + message;
    ReportScriptError(m_error.c_str());
    return 0;
  }
  PushObjectHandle(m_state, this);
  lua_setglobal(m_state, "globalObject");
  return 0;
}

bool CPLuaScript::Start() {
  if (!CPTask::Start()) {
    return false;
  }
  m_finished = false;
  return true;
}

void CPLuaScript::Fail(const std::string& message) {
  m_coroutine = ECoroutine::kFailed;
  m_finished = true;
  SetKill(true);
  m_error = m_name + ": " + message;
  ReportScriptError(m_error.c_str());
}

void CPLuaScript::Update() {
  if (m_finished || !m_thread) {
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

  s_sliceStart = SteadyNow();
  const int status = lua_resume(m_thread, 0);
  if (status != 0 && status != LUA_YIELD) {
    const std::string message = ErrorText(m_thread);
    lua_settop(m_thread, 0);
    Fail(message);
    return;
  }
  if (status == 0) {
    m_coroutine = ECoroutine::kEnded;
  }
  // lua_tonumber gives 0 for an empty stack or a value that is no number.
  m_finished = std::trunc(lua_tonumber(m_thread, 1)) != kContinue;
  lua_settop(m_thread, 0);
}

void CPLuaScript::ReleaseAll() {
  PushCommand("release_all", "");
  if (m_thread) {
    Update();
  }
}

CPScriptCommand& CPLuaScript::NewCommand() {
  if (m_queued >= kMaxQueuedCommands) {
    // Drop the oldest command that is not the current one. Records are held by
    // pointer, so swapping keeps the current record where the script sees it.
    const size_t next = m_oldest + 1 == m_queue.size() ? 0 : m_oldest + 1;
    if (m_hasCurrent) {
      std::swap(m_queue[m_oldest], m_queue[next]);
    }
    m_oldest = next;
    --m_queued;
    if (!m_overflowLogged) {
      m_overflowLogged = true;
      CPLog::Instance().Write(0,
                              "Script %s: more than %zu commands queued; the oldest are dropped\n",
                              m_name.c_str(), kMaxQueuedCommands);
    }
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
  CPScriptCommand& record = *m_queue[(m_oldest + m_queued) % m_queue.size()];
  ++m_queued;
  return record;
}

void CPLuaScript::PushCommand(const CPScriptCommand& command) {
  CPScriptCommand& record = NewCommand();
  record.command = command.command;
  record.params = command.params;
}

void CPLuaScript::PushCommand(std::string_view command, std::string_view params) {
  NewCommand().Assign(command, params);
}

bool CPLuaScript::NextCommand() {
  if (m_hasCurrent) {
    m_oldest = m_oldest + 1 == m_queue.size() ? 0 : m_oldest + 1;
    --m_queued;
    m_hasCurrent = false;
  }
  m_hasCurrent = m_queued > 0;
  return m_hasCurrent;
}
