/*
 * Converts between object handles and their Lua forms, light userdata on the stack and decimal
 * text. The text goes through a fixed stack buffer, and the object a handle names is looked up by
 * FindLiveObjectBase.
 */
#include "engine/ObjectHandle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

const void* ScriptHandle(lua_State* L, int index) {
  return lua_touserdata(L, index);
}

void PushHandle(lua_State* L, const void* handle) {
  lua_pushlightuserdata(L, const_cast<void*>(handle));
}

void PushObjectHandle(lua_State* L, const CPObject* object) {
  PushHandle(L, GetObjectHandle(object));
}

namespace {

// Room for "%llu" of any 64-bit value.
using HandleText = char[24];

// Formats the handle's integer value in decimal into the 24-byte buffer.
void FormatHandle(const void* handle, HandleText& text) {
  std::snprintf(text, sizeof(text), "%llu",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

}  // namespace

std::string HandleToString(const void* handle) {
  HandleText text;
  FormatHandle(handle, text);
  return text;
}

void PushHandleText(lua_State* L, const void* handle) {
  HandleText text;
  FormatHandle(handle, text);
  lua_pushstring(L, text);
}

const void* StringToHandle(const std::string& text) {
  // Parsing stops at the first non-digit, and strtoull saturates a value that is out of range.
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

CPObject* FindHandleObject(const void* handle) {
  return FindLiveObjectBase(handle);
}
