#include "engine/script/ScriptValues.h"

#include "engine/script/ScriptCallRecord.h"

namespace {

// The registry key of the job runner.
char g_runnerKey;

struct Job {
  lua_CFunction function;
  void* data;
};

// Called in protected mode with the job as its one argument, which it
// replaces with the job's data.
int RunJob(lua_State* L) {
  const Job job = *static_cast<const Job*>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, job.data);
  lua_replace(L, 1);
  return job.function(L);
}

struct PushJob {
  const std::string* strings;
  size_t count;
  const char* tooMany;
};

int PushJobStrings(lua_State* L) {
  const auto* job = static_cast<const PushJob*>(ScriptJobData(L));
  lua_pop(L, 1);
  if (job->count > static_cast<size_t>(LUAI_MAXCSTACK) ||
      !lua_checkstack(L, static_cast<int>(job->count))) {
    return luaL_error(L, "%s", job->tooMany);
  }
  for (size_t i = 0; i < job->count; ++i) {
    lua_pushlstring(L, job->strings[i].data(), job->strings[i].size());
  }
  return static_cast<int>(job->count);
}

}  // namespace

void RegisterScriptFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  PushRegisteredScriptFunction(L, name, function);
  lua_settable(L, LUA_GLOBALSINDEX);
}

int ScriptArgError(lua_State* L, int index, const char* message) {
  // Natives registered by RegisterScriptFunction hold their name as the first
  // upvalue; any other function is named the way Lua names it.
  if (lua_type(L, lua_upvalueindex(1)) != LUA_TSTRING) {
    return luaL_argerror(L, index, message);
  }
  return luaL_error(L, "bad argument #%d to '%s' (%s)", index, lua_tostring(L, lua_upvalueindex(1)),
                    message);
}

namespace {

int TypeError(lua_State* L, int index, const char* expected) {
  const char* message =
      lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, index));
  return ScriptArgError(L, index, message);
}

}  // namespace

const char* ScriptCheckString(lua_State* L, int index, size_t* size) {
  const char* text = lua_tolstring(L, index, size);
  if (!text) {
    TypeError(L, index, "string");
  }
  return text;
}

lua_Number ScriptCheckNumber(lua_State* L, int index) {
  const lua_Number value = lua_tonumber(L, index);
  if (value == 0 && !lua_isnumber(L, index)) {
    TypeError(L, index, "number");
  }
  return value;
}

void InstallScriptRunner(lua_State* L) {
  lua_pushlightuserdata(L, &g_runnerKey);
  lua_pushcfunction(L, RunJob);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int ScriptRunProtected(lua_State* L, lua_CFunction function, void* data) {
  const int base = lua_gettop(L);
  // Reading the registry with a light key allocates nothing.
  lua_pushlightuserdata(L, &g_runnerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    // A state not built by the script host.
    lua_pop(L, 1);
    lua_pushcfunction(L, RunJob);
  }
  Job job{function, data};
  lua_pushlightuserdata(L, &job);
  if (lua_pcall(L, 1, LUA_MULTRET, 0) != 0) {
    return -1;
  }
  return lua_gettop(L) - base;
}

void* ScriptJobData(lua_State* L) {
  return lua_touserdata(L, 1);
}

int ScriptPushStrings(lua_State* L, const std::vector<std::string>& strings, const char* tooMany) {
  PushJob job{strings.data(), strings.size(), tooMany};
  return ScriptRunProtected(L, PushJobStrings, &job);
}

int ScriptPushString(lua_State* L, const std::string& text) {
  PushJob job{&text, 1, "too many results"};
  return ScriptRunProtected(L, PushJobStrings, &job);
}
