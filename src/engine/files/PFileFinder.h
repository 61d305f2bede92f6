// Lists the files of one directory on the disk whose names match a wildcard.
//
// The pattern is a directory and a Windows wildcard ("data\*.*"): "*" matches
// any run of characters, "?" one character, case is ignored, and a trailing
// ".*" also matches names without a dot. The directory is found through the
// path resolver (a pattern from data may not leave the current directory).
// Only the disk is searched, never the pack archives. "." and ".." are never
// listed. Usage: First, then while it succeeded use the current match and call
// Next until it returns false.
#pragma once

#include <string>
#include <vector>

#include "engine/PObject.h"
#include "engine/Result.h"
#include "platform/PathResolver.h"

class CPFindFiles : public CPObject {
 public:
  explicit CPFindFiles(const std::string& pattern);

  // Starts the search: E_FAIL when nothing matches or the directory does not
  // exist; otherwise the first match (in name order) is current.
  HRESULT First();
  // Moves to the next match; false when there is none.
  bool Next();

  // Name (without directory) of the current match; empty before First.
  const std::string& GetName() const { return m_name; }
  bool IsDirectory() const { return m_directory; }
  // Disk path of the current match, for opening it.
  std::string GetDiskPath() const;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPFindFiles"; }

 private:
  void SelectCurrent();

  std::string m_pattern;
  std::string m_diskDirectory;
  std::vector<DirectoryEntry> m_matches;
  size_t m_index = 0;
  std::string m_name;
  bool m_directory = false;
};

// Windows wildcard match of a file name, ignoring ASCII case ("*.*" matches
// every name, "*.dat" does not match "readme").
bool MatchesWildcard(const std::string& name, const std::string& pattern);
