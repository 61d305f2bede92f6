#include "engine/script/ScriptCallRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace {

const char* RecordFile() {
  static const char* const file = std::getenv("MUD_SCRIPT_CALLS_FILE");
  return file && *file ? file : nullptr;
}

// Appends the name unless this process has already; one write per name, so
// that lines of processes sharing the file never interleave.
void Record(std::string_view name) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> recorded;
  const std::lock_guard lock(mutex);
  if (recorded.find(name) != recorded.end()) {
    return;
  }
  recorded.emplace(name);
  const std::string line = std::string(name) + "\n";
  const int fd = open(RecordFile(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  const ssize_t written = write(fd, line.data(), line.size());
  static_cast<void>(written);
  close(fd);
}

// Upvalue 1: the name (as every registered native reads it), upvalue 2: the
// function. It runs in this call's own frame, so a yield stays a yield.
int RecordedCall(lua_State* L) {
  size_t size = 0;
  const char* name = lua_tolstring(L, lua_upvalueindex(1), &size);
  Record(std::string_view(name, size));
  return lua_tocfunction(L, lua_upvalueindex(2))(L);
}

}  // namespace

bool ScriptCallsRecorded() {
  return RecordFile() != nullptr;
}

void PushRegisteredScriptFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  if (!ScriptCallsRecorded()) {
    lua_pushcclosure(L, function, 1);
    return;
  }
  lua_pushcfunction(L, function);
  lua_pushcclosure(L, RecordedCall, 2);
}

lua_CFunction RegisteredScriptFunction(lua_State* L, int index) {
  const lua_CFunction function = lua_tocfunction(L, index);
  if (function != RecordedCall) {
    return function;
  }
  lua_getupvalue(L, index, 2);
  const lua_CFunction wrapped = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  return wrapped;
}
