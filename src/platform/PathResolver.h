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
// component is refused. Directory listings are cached, but a cached listing is
// re-read whenever it does not confirm a match, so a file created a moment ago
// is never hidden. Safe to call from any thread.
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
// file matches or the path is refused.
std::optional<std::string> ResolvePathForReading(std::string_view path,
                                                 PathSource source = PathSource::Data);

// The disk path at which to create or replace the file `path`: its directories
// must exist (they are matched ignoring case and never created); the file name
// takes the spelling of an existing entry of the same name ignoring case, so
// "Actions.cfg" written over "actions.cfg" replaces it. Nothing when a
// directory is missing, the name is empty or the path is refused.
std::optional<std::string> ResolvePathForWriting(std::string_view path,
                                                 PathSource source = PathSource::Data);

// The disk path of an existing directory matching `path` ("" and "." are the
// current directory), or nothing.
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

// What StaysBelowCurrentDirectory follows.
enum class LinkScope {
  Target,  // the object the path leads to (reading, writing)
  Entry,   // only the directory holding the last name (removing, renaming)
};

// Whether a disk path (as the Resolve functions return it) stays below the
// current directory once every symbolic link on it is followed: the path is
// looked at as spelled, the open follows links, so a link inside the folder
// could lead anywhere. A last name that does not exist yet is judged by its
// directory; a dangling link or a loop at the target stays nowhere (false).
// A directory that cannot be resolved reaches nothing, so its paths pass.
bool StaysBelowCurrentDirectory(const std::string& diskPath, LinkScope scope);

struct DirectoryEntry {
  std::string name;
  bool directory = false;
};

// Fresh listing of a directory given by its disk path (as the Resolve functions
// return it), without "." and "..", sorted by name. False when it cannot be read.
bool ListDirectory(const std::string& diskPath, std::vector<DirectoryEntry>& entries);

// The folder the running program's file lies in, as an absolute path; empty
// when the system cannot tell.
std::string ProgramFolder();

// ASCII case-insensitive equality of two names.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);
