/*
 * Finds the entries of one disk directory whose names match a Windows-style wildcard, and steps
 * through them. First resets every member, splits the pattern at its last "\" or "/", resolves and
 * lists the directory, and keeps the matching entries in m_matches. Next and SelectCurrent then
 * copy the name and directory flag of the entry at m_index into the members the getters return.
 * Calling First again restarts the search.
 */
#include "engine/files/PFileFinder.h"

#include "engine/PLog.h"
#include "platform/PathResolver.h"

namespace {

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob match with one backtracking point: linear in practice and never
// exponential, whatever the pattern.
bool Glob(const std::string& name, const std::string& pattern) {
  // Walk through "ab.c" against "*.c": the star is noted (starPattern 0, p 1), then "a" and "b"
  // fail against "." and each time the star takes one more name character. "." and "c" then match,
  // the name ends with p at the pattern's end, so the answer is true.
  size_t n = 0, p = 0;
  size_t starPattern = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starPattern != std::string::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Stars left over once the name is used up match nothing, so they are skipped before the length
  // check.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  if (Glob(name, pattern)) {
    return true;
  }
  // Windows lets "x.*" match "x" itself.
  const bool dotStar = pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
  // "readme" against "readme.*" fails the plain match because nothing matches the "." in the
  // pattern. A name with no dot is then retried against "readme", which matches. A name that has a
  // dot gets no second try.
  return dotStar && name.find('.') == std::string::npos &&
         Glob(name, pattern.substr(0, pattern.size() - 2));
}

CPFindFiles::CPFindFiles(const std::string& pattern) : m_pattern(pattern) {}

HRESULT CPFindFiles::First() {
  m_matches.clear();
  m_index = 0;
  m_name.clear();
  m_directory = false;

  // "data\*.*" gives directory "data" and wildcard "*.*". A pattern with no separator uses the
  // directory "".
  const size_t split = m_pattern.find_last_of("\\/");
  const std::string directory = split == std::string::npos ? "" : m_pattern.substr(0, split);
  const std::string wildcard = split == std::string::npos ? m_pattern : m_pattern.substr(split + 1);
  if (wildcard.empty()) {
    return E_FAIL;
  }
  auto disk = ResolveDirectory(directory);
  if (!disk) {
    // A folder that a link leads out of the game directory is no missing one.
    if (const char* refusal = DescribeRefusal(ConfineGamePath(directory, PathUse::kRead).verdict)) {
      CPLog::Instance().Write(0, "Cannot list %s: %s\n", directory.c_str(), refusal);
    }
    return E_FAIL;
  }
  std::vector<DirectoryEntry> entries;
  if (!ListDirectory(*disk, entries)) {
    return E_FAIL;
  }
  // Set only after the listing succeeded, so GetDiskPath joins names to the directory they came
  // from.
  m_diskDirectory = *disk;
  for (DirectoryEntry& entry : entries) {
    if (MatchesWildcard(entry.name, wildcard)) {
      m_matches.push_back(std::move(entry));
    }
  }
  if (m_matches.empty()) {
    return E_FAIL;
  }
  SelectCurrent();
  return S_OK;
}

bool CPFindFiles::Next() {
  // Also false when m_matches is empty (0 + 1 >= 0), so Next before First or after a failed First
  // moves nothing.
  if (m_index + 1 >= m_matches.size()) {
    return false;
  }
  ++m_index;
  SelectCurrent();
  return true;
}

void CPFindFiles::SelectCurrent() {
  m_name = m_matches[m_index].name;
  m_directory = m_matches[m_index].directory;
}

std::string CPFindFiles::GetDiskPath() const {
  // A directory resolved to "." gives the bare name, "sky.tga", rather than "./sky.tga".
  return m_diskDirectory == "." ? m_name : m_diskDirectory + "/" + m_name;
}
