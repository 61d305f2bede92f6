// Finds the files the game names with Windows paths on a case-sensitive disk.
//
// The game and its data spell paths the Windows way: "\" separators and any mix
// of case ("Data", "data", "DATA"), relative to the current directory. Every
// file access (reader, writer, file finder, configuration, sounds, music,
// existence tests) goes through this resolver so that one spelling always means
// one file: "\" becomes "/", and each component is matched against the disk
// ignoring ASCII case (an exact match wins when several spellings exist).
//
// Paths that come from data files or scripts (PathSource::Data, the default)
// may not leave the game's directory: an absolute path, a drive letter or a ".."
// component is refused, and so is a path that a symbolic link leads out of it
// (ConfineGamePath). Directory listings are cached and indexed by name, but a
// cached listing is re-read whenever it does not confirm a match, so a file
// created a moment ago is never hidden; a name a folder does not hold costs
// one such reading at most. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class PathSource {
  Data,     // from a data file or a script: must stay below the current directory
  Program,  // built by the program itself or given by a tool's user
};

// False for a path that PathSource::Data refuses: absolute ("/x", "\x"), with a
// drive letter ("C:x"), or with a ".." component. Empty and "." components are
// harmless and allowed.
bool IsDataPathAllowed(std::string_view path);

// The disk path of an existing regular file matching `path`, or nothing when no
// file matches or the path is refused (a data path: ConfineGamePath).
std::optional<std::string> ResolvePathForReading(std::string_view path,
                                                 PathSource source = PathSource::Data);

// The disk path at which to create or replace the file `path`: its directories
// must exist (they are matched ignoring case and never created); the file name
// takes the spelling of an existing entry of the same name ignoring case, so
// "Actions.cfg" written over "actions.cfg" replaces it. Nothing when a
// directory is missing, the name is empty, something other than a regular file
// (or a link to none yet) has the name, or the path is refused (a data path:
// ConfineGamePath).
std::optional<std::string> ResolvePathForWriting(std::string_view path,
                                                 PathSource source = PathSource::Data);

// The disk path of an existing directory matching `path` ("" and "." are the
// current directory), or nothing (also for a data path that a link leads out
// of the game directory).
std::optional<std::string> ResolveDirectory(std::string_view path,
                                            PathSource source = PathSource::Data);

// Makes the directory `path` when it does not exist yet: its parent must
// exist (matched ignoring case), and only the last component is created. True
// when the directory exists afterwards; false when the path is refused, the
// parent is missing, or a file of that name is in the way.
bool MakeDirectory(std::string_view path, PathSource source = PathSource::Data);

// Whether a regular file matches `path` on the disk. Looks at the disk only,
// never into pack archives.
bool FileExistsOnDisk(std::string_view path, PathSource source = PathSource::Data);

// How a path from data or a script is used, which decides how far its
// symbolic links are followed.
enum class PathUse {
  kRead,   // an existing regular file is opened: every link is followed
  kWrite,  // a file is created or replaced through its links
  kEntry,  // an entry (file, directory or link) is removed or renamed: its own
           // name is not followed, only the links on its directories
};

// Where a path leads once its links are followed.
enum class PathVerdict {
  kInside,    // it stays below the current directory (found or not)
  kRefused,   // absolute, with a drive letter or with a ".." component
  kLinkOut,   // a symbolic link leads out of the current directory
  kLinkLoop,  // its symbolic links never end (a loop, or too many)
};

struct ConfinedPath {
  PathVerdict verdict = PathVerdict::kRefused;
  // The disk path: the matching entry when `found`; otherwise an entry of
  // another kind of that name, or the name in its directory on the disk, or
  // (without one) the path as spelled with "/" separators, so that an open
  // reports it missing.
  std::string disk;
  // Whether the disk holds what the use needs: a regular file to read, a
  // place to write a file (its directories exist and no directory or other
  // non-file of that name is in the way), an entry to remove or rename.
  bool found = false;
  // With kInside: the absolute path the disk path leads to once every link
  // is followed (for kEntry the entry itself, its directories followed), even
  // when nothing is there yet; empty when a directory on the way is missing.
  std::string real;
};

// The one confinement of game paths that come from data files and scripts:
// every reader and writer of the game (through the Resolve functions above)
// and the scripts' file functions judge a path by it. The path is resolved
// ignoring case as ResolvePathForReading, ResolvePathForWriting (kWrite) or
// as an entry of any kind (kEntry) is, and then followed link by link, since
// the spelling is checked but an open follows links: a link inside the
// folder could lead anywhere. A dangling link is judged by where it leads,
// so a file created through it stays inside.
ConfinedPath ConfineGamePath(std::string_view path, PathUse use);

// Why a path of that verdict cannot be used, for log lines ("a link leads out
// of the game directory"); null for kInside.
const char* DescribeRefusal(PathVerdict verdict);

struct DirectoryEntry {
  std::string name;
  bool directory = false;
};

// Fresh listing of a directory given by its disk path (as the Resolve functions
// return it), without "." and "..", sorted by name. False when it cannot be read.
bool ListDirectory(const std::string& diskPath, std::vector<DirectoryEntry>& entries);

// The number of entries of a directory given by its disk path, without "."
// and "..": from the listing the last lookup in it read, while the
// directory's time stamp has not changed since (a change within the file
// system's time granularity may go uncounted), else from a fresh listing.
// Nothing when it cannot be read.
std::optional<size_t> CountDirectoryEntries(const std::string& diskPath);

// The folder the running program's file lies in, as an absolute path; empty
// when the system cannot tell.
std::string ProgramFolder();

// ASCII case-insensitive equality of two names.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);
