// What the standard libraries let a script do. Scripts are outside input (any
// player can edit the data folder), so their libraries hold nothing that can
// break the game:
// - no finalizers: newproxy and gcinfo are removed and the metatable of open
//   files is locked (a __gc function would run inside any native call that
//   allocates, with the debug hooks off);
// - text chunks only: string.dump is removed, and loadstring, load, loadfile,
//   dofile and the script loader refuse precompiled chunks (Lua 5.1 does not
//   check their code);
// - patterns of string.find, match, gmatch (gfind) and gsub are at most
//   kMaxPatternBytes long (the matcher recurses once per pattern item);
// - os keeps clock, time, date, difftime, remove and rename only;
// - files stay inside the game folder (ScriptFileAccess.h).
#pragma once

#include <cstddef>
#include <string_view>

struct lua_State;

constexpr size_t kMaxPatternBytes = 4096;

// Call once the base, io, os and string libraries are open.
void RestrictScriptLibraries(lua_State* L);

// Checks the text of a chunk before it is compiled: a UTF-8 byte-order mark is
// skipped (`text` moves past it). Returns null for text Lua can compile, or
// why the chunk is refused (UTF-16 text, a precompiled chunk).
const char* CheckScriptText(std::string_view& text);
