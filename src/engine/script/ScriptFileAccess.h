// Keeps scripts inside the game folder: the file functions of the io and os
// libraries, dofile and loadfile take their paths through the path resolver
// (relative to the game folder, any case, "\" or "/"). An absolute path, a
// ".." component, or a path that a symbolic link leads out of the folder is a
// script error. dofile and loadfile compile text only (CheckScriptText), a
// UTF-8 byte-order mark skipped. os.execute, os.tmpname, io.popen and
// io.tmpfile are removed.
//
// Scripts change files only inside the folder kScriptDataFolder (made by the
// first write into it): opening for writing, appending or update, io.output,
// os.remove and both names of os.rename elsewhere are script errors; the save
// slots change through the save functions only. A kScriptDataFolder that is a
// symbolic link is no folder of the game's: every change is then an error
// (logged once per state). Inside it too, the game's own files (the program,
// the launcher, config.cfg, Actions.cfg, log.txt, by name), every file with
// an execute bit and every file of more than one name (a hard link, which
// may lead anywhere on the same disk) are refused.
//
// What a script state writes is bounded by kMaxScriptWrittenBytes, counted
// as what its writes add to the files' ends (a write over bytes already
// there adds nothing, a write far past the end the whole gap) and
// kScriptFileCost for each file it makes; past that io.write and file:write
// answer nil and why, opening a new file answers nil and why, and the log
// says so once. A folder the scripts write in holds kMaxScriptDataFiles
// entries at most: past that opening a new name answers nil and why (logged
// once per state), and io.output raises it.
#pragma once

#include <cstddef>

struct lua_State;

inline constexpr char kScriptDataFolder[] = "ScriptData";
inline constexpr size_t kMaxScriptWrittenBytes = size_t(64) << 20;
// What a new file costs of the bound: a block of the disk.
inline constexpr size_t kScriptFileCost = 4096;
inline constexpr size_t kMaxScriptDataFiles = 1024;

// Call after the base, io and os libraries are open (and the file methods
// moved to their own table by RestrictScriptLibraries).
void ConfineScriptFiles(lua_State* L);
