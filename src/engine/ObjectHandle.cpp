#include "engine/ObjectHandle.h"

#include <cstdint>
#include <cstdlib>

const void* ScriptHandle(lua_State* L, int index) {
  return lua_touserdata(L, index);
}

void PushHandle(lua_State* L, const void* object) {
  lua_pushlightuserdata(L, const_cast<void*>(object));
}

std::string HandleToString(const void* handle) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

const void* StringToHandle(const std::string& text) {
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

CPObject* FindHandleObject(const void* handle) {
  return FindLiveObjectBase(handle);
}

void* OwnHandleOwner(lua_State* L, int index) {
  void* owner = nullptr;
  lua_getallocf(L, &owner);
  const void* handle = ScriptHandle(L, index);
  return handle && handle == owner ? owner : nullptr;
}
