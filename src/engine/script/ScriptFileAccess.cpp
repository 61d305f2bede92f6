#include "engine/script/ScriptFileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "engine/PLog.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/ScriptLibraryWrap.h"
#include "engine/script/ScriptSandbox.h"
#include "engine/script/ScriptValues.h"
#include "platform/PathResolver.h"

namespace {

enum class Access {
  kRead,   // an existing file
  kWrite,  // an existing file to change ("r+")
  kMake,   // a file to create or replace ("w", "a")
  kEntry,  // a file or directory to remove or rename
};

// Why a path is refused; kAllowed lets the library try it (and report a
// missing file or a loop of links in its usual way). A new file without
// room (kFolderFull, kNoRoom) is a failed open, as a full disk is; the
// others are script errors.
enum class Refusal {
  kAllowed,
  kOutsideGame,
  kOutsideScriptData,
  kLinkedFolder,
  kGameFile,
  kHardLink,
  kFolderFull,
  kNoRoom
};

// Pushes the message of a refusal (not kAllowed) for the script's path.
void PushRefusal(lua_State* L, Refusal refusal, const char* path) {
  switch (refusal) {
    case Refusal::kOutsideGame:
      lua_pushfstring(L, "%s: only files inside the game folder can be used", path);
      return;
    case Refusal::kOutsideScriptData:
      lua_pushfstring(L, "%s: a script may change files only in the folder \"%s\"", path,
                      kScriptDataFolder);
      return;
    case Refusal::kLinkedFolder:
      lua_pushfstring(L,
                      "%s: the folder \"%s\" is a link, not a folder of its own: scripts change "
                      "no files in it",
                      path, kScriptDataFolder);
      return;
    case Refusal::kGameFile:
      lua_pushfstring(
          L, "%s: the game's own files and executable files cannot be changed by a script", path);
      return;
    case Refusal::kHardLink:
      lua_pushfstring(
          L, "%s: a file of more than one name (a hard link) cannot be changed by a script", path);
      return;
    case Refusal::kFolderFull:
      lua_pushfstring(L, "%s: the folder \"%s\" holds %d files, the most it may", path,
                      kScriptDataFolder, static_cast<int>(kMaxScriptDataFiles));
      return;
    case Refusal::kNoRoom:
      lua_pushfstring(L, "%s: the script's file writes reached their bound of %d bytes", path,
                      static_cast<int>(kMaxScriptWrittenBytes));
      return;
    case Refusal::kAllowed:
      break;
  }
}

// The game's own files, which no script may change: the program, the
// launcher, the settings and key bindings, the log by name, and every
// executable file. `real` is an absolute path that need not exist; `root`
// the game folder's.
bool IsGameFile(const std::string& real, const std::string& root) {
  static const char* const kNames[] = {"Mudcrusher", "launcher", "config.cfg", "Actions.cfg",
                                       "log.txt"};
  const size_t slash = real.find_last_of('/');
  const std::string_view directory(real.data(), slash == std::string::npos ? 0 : slash);
  const std::string_view name =
      std::string_view(real).substr(slash == std::string::npos ? 0 : slash + 1);
  if (directory == root || (root == "/" && directory.empty())) {
    for (const char* own : kNames) {
      if (NamesEqualIgnoringCase(name, own)) {
        return true;
      }
    }
  }
  struct stat file;
  return lstat(real.c_str(), &file) == 0 && S_ISREG(file.st_mode) && (file.st_mode & 0111) != 0;
}

// Another name of the file may lie anywhere on the same disk, outside the
// game folder or on a save: a change through this one would reach it.
bool HasOtherNames(const std::string& real) {
  struct stat file;
  return lstat(real.c_str(), &file) == 0 && !S_ISDIR(file.st_mode) && file.st_nlink > 1;
}

// Where scripts may change files: the real path of the folder; nothing when
// it is missing or a link leads it out of the game folder.
std::optional<std::string> ScriptDataFolder() {
  const auto disk = ResolveDirectory(kScriptDataFolder);
  if (!disk) {
    return std::nullopt;
  }
  char* real = realpath(disk->c_str(), nullptr);
  if (!real) {
    return std::nullopt;
  }
  std::string folder(real);
  std::free(real);
  return folder;
}

// Whether the folder's entry in the game folder is a symbolic link: then it
// is no folder the game made, wherever it leads (to "Data", to the game
// folder itself), and scripts change nothing through it.
bool ScriptDataIsLink() {
  const ConfinedPath entry = ConfineGamePath(kScriptDataFolder, PathUse::kEntry);
  struct stat info;
  return entry.found && lstat(entry.disk.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool NamesScriptDataFolder(const char* path) {
  const std::string_view spelled(path);
  const size_t end = spelled.find_first_of("/\\");
  return end != std::string_view::npos &&
         NamesEqualIgnoringCase(spelled.substr(0, end), kScriptDataFolder);
}

// Writes, removals and renames stay strictly inside the script data folder
// and leave the game's own files, every executable file and every file of
// more than one name alone.
Refusal CheckChange(const ConfinedPath& confined) {
  if (ScriptDataIsLink()) {
    return Refusal::kLinkedFolder;
  }
  if (confined.real.empty()) {
    return Refusal::kAllowed;  // a directory on the way is missing: nothing can change
  }
  const auto folder = ScriptDataFolder();
  if (!folder || confined.real.compare(0, folder->size() + 1, *folder + "/") != 0) {
    return Refusal::kOutsideScriptData;
  }
  char* root = realpath(".", nullptr);
  const bool gameFile = !root || IsGameFile(confined.real, root);
  std::free(root);
  if (gameFile) {
    return Refusal::kGameFile;
  }
  return HasOtherNames(confined.real) ? Refusal::kHardLink : Refusal::kAllowed;
}

// A file the script makes costs kScriptFileCost of its writes, and the
// folder it goes in holds kMaxScriptDataFiles entries at most. The entries
// are counted in the listing the path's lookup just read. `real` is where
// the file would be, `disk` the path the lookup gave.
Refusal RoomForNewFile(const std::string& real, const std::string& disk, CPLuaScript* script) {
  struct stat file;
  if (real.empty() || lstat(real.c_str(), &file) == 0) {
    return Refusal::kAllowed;  // nothing is made: the open fails, or the file is there
  }
  const size_t slash = disk.find_last_of('/');
  const std::optional<size_t> entries =
      CountDirectoryEntries(slash == std::string::npos ? "." : disk.substr(0, slash));
  if (entries && *entries >= kMaxScriptDataFiles) {
    return Refusal::kFolderFull;
  }
  return script && script->TakeWrittenBytes(kScriptFileCost) ? Refusal::kAllowed : Refusal::kNoRoom;
}

// The disk path for a script's path, or why it is refused: by its spelling
// or a link leading out of the game folder (for every access), or for a
// change outside the script data folder or of a file the game needs. A path
// with no match on the disk keeps its name (ConfinedPath::disk), so that the
// library reports it missing in its usual way.
Refusal ConfinedDiskPath(const char* path, Access access, CPLuaScript* script, std::string& disk) {
  const bool writes = access == Access::kWrite || access == Access::kMake;
  const PathUse use = access == Access::kRead ? PathUse::kRead
                      : writes                ? PathUse::kWrite
                                              : PathUse::kEntry;
  // The first write into the script data folder makes it.
  if (writes && NamesScriptDataFolder(path)) {
    MakeDirectory(kScriptDataFolder);
  }
  ConfinedPath confined = ConfineGamePath(path, use);
  disk = std::move(confined.disk);
  switch (confined.verdict) {
    case PathVerdict::kRefused:
    case PathVerdict::kLinkOut:
      return Refusal::kOutsideGame;
    case PathVerdict::kLinkLoop:
      return Refusal::kAllowed;  // the open reports the loop
    case PathVerdict::kInside:
      break;
  }
  if (access == Access::kRead) {
    return Refusal::kAllowed;
  }
  const Refusal refusal = CheckChange(confined);
  if (refusal != Refusal::kAllowed || access != Access::kMake) {
    return refusal;
  }
  return RoomForNewFile(confined.real, disk, script);
}

// Logs "Script <name>: " and the message on top of the stack the first time
// this state meets `what`.
void LogOncePerState(lua_State* L, const char* what) {
  lua_getfield(L, LUA_REGISTRYINDEX, what);
  const bool told = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (told) {
    return;
  }
  lua_pushboolean(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, what);
  const CPLuaScript* script = CPLuaScript::OfState(L);
  CPLog::Instance().Write(0, "Script %s: %s\n", script ? script->GetName().c_str() : "?",
                          lua_tostring(L, -1));
}

// Replaces the string argument at index with its disk path. On a refusal the
// argument stays and the refusal's text is pushed (kNoRoom for a new file
// without room, kRefused for the rest); a failed push leaves its error on
// top. The caller raises it with PathError, or answers a failed open.
enum class Replaced { kDone, kRefused, kNoRoom, kFailed };

Replaced ReplacePath(lua_State* L, int index, Access access) {
  const char* path = luaL_checkstring(L, index);
  int pushed = 0;
  Refusal refusal = Refusal::kAllowed;
  {
    std::string disk;
    refusal = ConfinedDiskPath(path, access, CPLuaScript::OfState(L), disk);
    if (refusal == Refusal::kAllowed) {
      pushed = ScriptPushString(L, disk);
    }
  }
  if (pushed < 0) {
    return Replaced::kFailed;
  }
  if (refusal == Refusal::kAllowed) {
    lua_replace(L, index);
    return Replaced::kDone;
  }
  PushRefusal(L, refusal, path);
  if (refusal == Refusal::kLinkedFolder) {
    LogOncePerState(L, "ScriptData is a link");
  } else if (refusal == Refusal::kFolderFull) {
    LogOncePerState(L, "ScriptData is full");
  }
  return refusal == Refusal::kFolderFull || refusal == Refusal::kNoRoom ? Replaced::kNoRoom
                                                                        : Replaced::kRefused;
}

int PathError(lua_State* L, Replaced result) {
  if (result != Replaced::kFailed) {
    // With the caller's position, as luaL_error gives it.
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

// Checks the path argument at index, then calls the library's function.
int CallWithPath(lua_State* L, int index, Access access) {
  const Replaced result = ReplacePath(L, index, access);
  return result == Replaced::kDone ? CallWrapped(L) : PathError(L, result);
}

bool HasPath(lua_State* L, int index) {
  return !lua_isnoneornil(L, index);
}

// The modes Lua documents. Any other text would reach fopen, whose own
// extensions ("ccs=") hold memory for good.
bool IsDocumentedMode(std::string_view mode) {
  static constexpr std::string_view kModes[] = {"r",  "w",  "a",  "r+",  "w+",  "a+",
                                                "rb", "wb", "ab", "r+b", "w+b", "a+b"};
  return std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
}

// "w" and "a" make the file when it is new, "r+" changes one; a new file
// without room is a failed open: nil and why.
int Open(lua_State* L) {
  size_t length = 0;
  const char* mode = luaL_optlstring(L, 2, "r", &length);
  if (!IsDocumentedMode(std::string_view(mode, length))) {
    lua_pushfstring(L, "invalid mode \"%s\": r, w, a, r+, w+ or a+, each with an optional b", mode);
    return luaL_argerror(L, 2, lua_tostring(L, -1));
  }
  const Access access = mode[0] != 'r'   ? Access::kMake
                        : mode[1] == '+' ? Access::kWrite
                                         : Access::kRead;
  const Replaced result = ReplacePath(L, 1, access);
  if (result == Replaced::kNoRoom) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return result == Replaced::kDone ? CallWrapped(L) : PathError(L, result);
}

// io.lines: no argument means standard input, as before.
int Lines(lua_State* L) {
  return HasPath(L, 1) ? CallWithPath(L, 1, Access::kRead) : CallWrapped(L);
}

// io.input and io.output take a file name or an open file.
int InputOrOutput(lua_State* L, Access access) {
  return lua_type(L, 1) == LUA_TSTRING ? CallWithPath(L, 1, access) : CallWrapped(L);
}
int Input(lua_State* L) {
  return InputOrOutput(L, Access::kRead);
}
int Output(lua_State* L) {
  return InputOrOutput(L, Access::kMake);
}

int Remove(lua_State* L) {
  return CallWithPath(L, 1, Access::kEntry);
}

// Both names are entries that change: the old one goes, the new one is
// made or replaced.
int Rename(lua_State* L) {
  Replaced result = ReplacePath(L, 1, Access::kEntry);
  if (result != Replaced::kDone) {
    return PathError(L, result);
  }
  return CallWithPath(L, 2, Access::kEntry);
}

// The bytes g_write of the io library writes for the values from `first` on.
size_t BytesToWrite(lua_State* L, int first) {
  size_t bytes = 0;
  for (int i = first; i <= lua_gettop(L); ++i) {
    if (lua_type(L, i) == LUA_TNUMBER) {
      char number[LUAI_MAXNUMBER2STR];
      bytes += static_cast<size_t>(
          std::max(0, std::snprintf(number, sizeof(number), LUA_NUMBER_FMT, lua_tonumber(L, i))));
    } else if (lua_type(L, i) == LUA_TSTRING) {
      bytes += lua_objlen(L, i);
    }
  }
  return bytes;
}

// How far a write of `bytes` moves the end of the file, which is what it
// costs: it lands at the file's position, or at its end in append mode,
// and the file is flushed first so that its size on the disk is exact. A
// write to anything but a regular file costs its bytes.
size_t EndGrowth(std::FILE* file, size_t bytes) {
  std::fflush(file);
  const int descriptor = fileno(file);
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    return bytes;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  const off_t start = flags != -1 && (flags & O_APPEND) != 0 ? info.st_size : ftello(file);
  if (start < 0) {
    return bytes;
  }
  const size_t end = static_cast<size_t>(start) + bytes;
  const size_t size = static_cast<size_t>(info.st_size);
  return end > size ? end - size : 0;
}

// The file a write goes to: file:write's first argument, or io.write's
// default output, which Lua 5.1's io library keeps at index 2 of its
// functions' environment. Null when it is closed (the write then raises).
std::FILE* WrittenFile(lua_State* L, bool method) {
  if (method) {
    return *static_cast<std::FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  }
  lua_getfenv(L, lua_upvalueindex(1));
  lua_rawgeti(L, -1, 2);
  std::FILE* output = *static_cast<std::FILE**>(luaL_checkudata(L, lua_gettop(L), LUA_FILEHANDLE));
  lua_pop(L, 2);
  return output;
}

// Writes the values from `first` on when the end they move fits in what the
// script may still write; past the bound answers nil and why, as a failed
// write does.
int BoundedWrite(lua_State* L, int first) {
  CPLuaScript* script = CPLuaScript::OfState(L);
  std::FILE* file = WrittenFile(L, first == 2);
  const size_t cost = file ? EndGrowth(file, BytesToWrite(L, first)) : 0;
  if (!script || !script->TakeWrittenBytes(cost)) {
    lua_pushnil(L);
    lua_pushfstring(L, "the script's file writes reached their bound of %d bytes",
                    static_cast<int>(kMaxScriptWrittenBytes));
    return 2;
  }
  return CallWrapped(L);
}

// io.write(...) writes every argument; file:write(...) all but the file.
int Write(lua_State* L) {
  return BoundedWrite(L, 1);
}
int FileWrite(lua_State* L) {
  return BoundedWrite(L, 2);
}

// Called in protected mode with an open file: pushes its bytes and whether
// they were all read.
int ReadWholeFile(lua_State* L) {
  auto* file = static_cast<std::FILE*>(ScriptJobData(L));
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  size_t count = 0;
  do {
    char* piece = luaL_prepbuffer(&buffer);
    count = std::fread(piece, 1, LUAL_BUFFERSIZE, file);
    luaL_addsize(&buffer, count);
  } while (count == LUAL_BUFFERSIZE);
  luaL_pushresult(&buffer);
  lua_pushboolean(L, std::ferror(file) == 0);
  return 2;
}

// Compiles the text on top of the stack, checked with CheckScriptText and a
// first line starting with "#" skipped as luaL_loadfile does: pushes the
// function and answers 0, or pushes the message and answers LUA_ERRSYNTAX.
int CompileText(lua_State* L, const char* shownName, const char* chunkName) {
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  std::string_view body(text, size);
  const char* refusal = CheckScriptText(body);
  if (!refusal && body.starts_with('#')) {
    // Lua keeps the line end so that line numbers stay; what follows it is
    // checked as a chunk of its own.
    const size_t end = body.find('\n');
    body.remove_prefix(end == std::string_view::npos ? body.size() : end);
    std::string_view rest = body.substr(body.empty() ? 0 : 1);
    refusal = CheckScriptText(rest);
  }
  if (refusal) {
    lua_pushfstring(L, "%s: %s", shownName, refusal);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, body.data(), body.size(), chunkName);
}

// Reads and compiles a text file (standard input when the path is null) as
// luaL_loadfile does, with CompileText: pushes the function and answers 0, or
// pushes the message and answers a Lua error code. Memory errors are raised.
int LoadTextFile(lua_State* L, const char* diskPath) {
  if (diskPath) {
    lua_pushfstring(L, "@%s", diskPath);
  } else {
    lua_pushliteral(L, "=stdin");
  }
  const int nameIndex = lua_gettop(L);
  const char* shownName = lua_tostring(L, nameIndex) + 1;
  std::FILE* file = diskPath ? std::fopen(diskPath, "rb") : stdin;
  if (!file) {
    const int error = errno;
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot open %s: %s", diskPath, std::strerror(error));
    return LUA_ERRFILE;
  }
  // Nothing can fail between the open and the close but the protected read.
  const int results = ScriptRunProtected(L, ReadWholeFile, file);
  if (diskPath) {
    std::fclose(file);
  }
  if (results < 0) {
    return lua_error(L);
  }
  const bool read = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  int result = LUA_ERRFILE;
  if (!read) {
    lua_pushfstring(L, "cannot read %s", shownName);
  } else {
    result = CompileText(L, shownName, lua_tostring(L, nameIndex));
  }
  // Drop the name and the text under the result.
  lua_replace(L, nameIndex);
  lua_settop(L, nameIndex);
  return result;
}

// loadfile([path]): the function, or nil and the message.
int LoadFile(lua_State* L) {
  const Replaced result = HasPath(L, 1) ? ReplacePath(L, 1, Access::kRead) : Replaced::kDone;
  if (result != Replaced::kDone) {
    return PathError(L, result);
  }
  if (LoadTextFile(L, HasPath(L, 1) ? lua_tostring(L, 1) : nullptr) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// dofile([path]): runs the file and answers what it returns.
int DoFile(lua_State* L) {
  const Replaced result = HasPath(L, 1) ? ReplacePath(L, 1, Access::kRead) : Replaced::kDone;
  if (result != Replaced::kDone) {
    return PathError(L, result);
  }
  const int base = lua_gettop(L);
  if (LoadTextFile(L, HasPath(L, 1) ? lua_tostring(L, 1) : nullptr) != 0) {
    return lua_error(L);
  }
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

void SetFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
}

}  // namespace

void ConfineScriptFiles(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  SetFunction(L, "dofile", DoFile);
  SetFunction(L, "loadfile", LoadFile);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_IOLIBNAME);
  WrapLibraryFunction(L, "open", Open);
  WrapLibraryFunction(L, "write", Write);
  WrapLibraryFunction(L, "lines", Lines);
  WrapLibraryFunction(L, "input", Input);
  WrapLibraryFunction(L, "output", Output);
  DropLibraryFunction(L, "popen");
  DropLibraryFunction(L, "tmpfile");
  lua_pop(L, 1);

  // The methods of open files (their own table, see RestrictScriptLibraries).
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_getfield(L, -1, "__index");
  WrapLibraryFunction(L, "write", FileWrite);
  lua_pop(L, 2);

  lua_getglobal(L, LUA_OSLIBNAME);
  WrapLibraryFunction(L, "remove", Remove);
  WrapLibraryFunction(L, "rename", Rename);
  DropLibraryFunction(L, "execute");
  DropLibraryFunction(L, "tmpname");
  lua_pop(L, 1);
}
