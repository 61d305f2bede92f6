#include "platform/PathResolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// Entry: any entry of that name, a link not followed.
enum class Kind { File, Directory, Any, Entry };

struct SplitPath {
  bool absolute = false;
  bool drive = false;
  bool parent = false;  // has a ".." component
  std::vector<std::string> components;
};

SplitPath Split(std::string_view path) {
  SplitPath split;
  split.absolute = !path.empty() && (path.front() == '/' || path.front() == '\\');
  std::string component;
  auto flush = [&] {
    if (!component.empty() && component != ".") {
      split.parent = split.parent || component == "..";
      split.components.push_back(component);
    }
    component.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      component += c;
    }
  }
  flush();
  const std::string_view first = path.substr(0, 2);
  split.drive = first.size() == 2 && first[1] == ':' &&
                ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
  return split;
}

bool Refused(const SplitPath& split, PathSource source) {
  return source == PathSource::Data && (split.absolute || split.drive || split.parent);
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) {
    return name;
  }
  if (directory == "/") {
    return "/" + name;
  }
  return directory + "/" + name;
}

bool IsKind(const std::string& path, Kind kind) {
  struct stat info;
  if (kind == Kind::Entry) {
    return lstat(path.c_str(), &info) == 0;
  }
  if (stat(path.c_str(), &info) != 0) {
    return false;
  }
  switch (kind) {
    case Kind::File:
      return S_ISREG(info.st_mode);
    case Kind::Directory:
      return S_ISDIR(info.st_mode);
    case Kind::Any:
    case Kind::Entry:
      return true;
  }
  return false;
}

// The name in lower case (ASCII), under which a listing finds every spelling
// of it.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

// The entries as the directory gives them, unsorted.
bool ReadEntries(const std::string& directory, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) {
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      isDirectory = IsKind(Join(directory, name), Kind::Directory);
    }
    entries.push_back({name, isDirectory});
  }
  closedir(dir);
  return true;
}

// Directory listings by disk path, each indexed by its folded names, so that
// a name is found in one step whatever the folder's size. A listing is only a
// hint: every match found in it is confirmed on the disk. A miss is trusted
// only while the directory's modification time is unchanged and older than
// the listing by more than the file system's time granularity, so a file
// created a moment ago is never hidden (the same tick can hold a listing and
// a later change); otherwise the listing is read again, once per lookup.
class ListingCache {
 public:
  // Disk paths of the entries of `directory` called `name` ignoring case
  // (the exact spelling left out), sorted, from a listing that is trusted to
  // hold every one of the wanted kind, or read afresh.
  std::vector<std::string> Find(const std::string& directory, const std::string& name, Kind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listings.find(directory);
    if (it != m_listings.end()) {
      std::vector<std::string> found = Confirm(directory, it->second, name);
      const bool kindFound = std::any_of(
          found.begin(), found.end(), [&](const std::string& path) { return IsKind(path, kind); });
      if (kindFound || IsCurrent(directory, it->second)) {
        return found;
      }
    }
    Listing fresh;
    if (!ReadListing(directory, fresh)) {
      m_listings.erase(directory);
      return {};
    }
    return Confirm(directory, StoreLocked(directory, std::move(fresh)), name);
  }

  // Reads and stores the listing of `directory`; false when it cannot be read.
  bool Refresh(const std::string& directory, std::vector<DirectoryEntry>& entries) {
    Listing fresh;
    if (!ReadListing(directory, fresh)) {
      return false;
    }
    entries = fresh.entries;
    std::lock_guard<std::mutex> lock(m_mutex);
    StoreLocked(directory, std::move(fresh));
    return true;
  }

  // The entries of `directory`: those of the stored listing while the
  // directory's time stamp is unchanged, else of a fresh one.
  std::optional<size_t> Count(const std::string& directory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_listings.find(directory);
    Listing now;
    if (it != m_listings.end() && StatDirectory(directory, now) &&
        now.modifiedNs == it->second.modifiedNs && now.device == it->second.device &&
        now.inode == it->second.inode) {
      return it->second.entries.size();
    }
    Listing fresh;
    if (!ReadListing(directory, fresh)) {
      m_listings.erase(directory);
      return std::nullopt;
    }
    return StoreLocked(directory, std::move(fresh)).entries.size();
  }

 private:
  static constexpr size_t kMaxListings = 4096;
  // Coarser than any local file system's timestamp tick.
  static constexpr int64_t kGranularityNs = 2'000'000'000;

  struct Listing {
    std::vector<DirectoryEntry> entries;
    // Folded name to the index of each entry of that name.
    std::unordered_multimap<std::string, size_t> byFolded;
    int64_t modifiedNs = 0;
    int64_t readNs = 0;
    dev_t device = 0;
    ino_t inode = 0;
  };

  static int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }

  static bool StatDirectory(const std::string& directory, Listing& listing) {
    struct stat info;
    if (stat(directory.empty() ? "." : directory.c_str(), &info) != 0) {
      return false;
    }
    listing.modifiedNs = Nanoseconds(info.st_mtim);
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    return true;
  }

  static bool ReadListing(const std::string& directory, Listing& listing) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    listing.readNs = Nanoseconds(now);
    if (!StatDirectory(directory, listing) || !ReadEntries(directory, listing.entries)) {
      return false;
    }
    listing.byFolded.reserve(listing.entries.size());
    for (size_t i = 0; i < listing.entries.size(); ++i) {
      listing.byFolded.emplace(Folded(listing.entries[i].name), i);
    }
    return true;
  }

  static bool IsCurrent(const std::string& directory, const Listing& listing) {
    Listing now;
    return StatDirectory(directory, now) && now.modifiedNs == listing.modifiedNs &&
           now.device == listing.device && now.inode == listing.inode &&
           listing.modifiedNs < listing.readNs - kGranularityNs;
  }

  const Listing& StoreLocked(const std::string& directory, Listing&& listing) {
    if (m_listings.size() >= kMaxListings) {
      m_listings.clear();
    }
    Listing& stored = m_listings[directory];
    stored = std::move(listing);
    return stored;
  }

  // The listing's other spellings of the name that are still on the disk.
  static std::vector<std::string> Confirm(const std::string& directory, const Listing& listing,
                                          const std::string& name) {
    std::vector<std::string> found;
    const auto [first, last] = listing.byFolded.equal_range(Folded(name));
    for (auto it = first; it != last; ++it) {
      const std::string& spelled = listing.entries[it->second].name;
      if (spelled != name) {
        std::string path = Join(directory, spelled);
        if (IsKind(path, Kind::Entry)) {
          found.push_back(std::move(path));
        }
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::mutex m_mutex;
  std::map<std::string, Listing> m_listings;
};

ListingCache& Cache() {
  static ListingCache* cache = new ListingCache();  // outlives exit-time users
  return *cache;
}

// The entry `name` of `directory` of the wanted kind: the exact spelling when
// it exists, else a spelling that differs only in case.
std::optional<std::string> MatchComponent(const std::string& directory, const std::string& name,
                                          Kind kind) {
  std::string exact = Join(directory, name);
  if (IsKind(exact, kind)) {
    return exact;
  }
  if (name == "..") {
    return std::nullopt;
  }
  for (std::string& path : Cache().Find(directory, name, kind)) {
    if (IsKind(path, kind)) {
      return std::move(path);
    }
  }
  return std::nullopt;
}

// Resolves every directory component of `split` (all of them, or all but the
// last) starting at the current or root directory.
std::optional<std::string> ResolveDirectories(const SplitPath& split, size_t count) {
  std::string current = split.absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    auto next = MatchComponent(current, split.components[i], Kind::Directory);
    if (!next) {
      return std::nullopt;
    }
    current = std::move(*next);
  }
  return current;
}

// The path with every link followed, or nothing when it cannot be resolved.
std::optional<std::string> RealPath(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!real) {
    return std::nullopt;
  }
  std::string result(real);
  std::free(real);
  return result;
}

bool IsBelow(const std::string& path, const std::string& root) {
  if (path.compare(0, root.size(), root) != 0) {
    return false;
  }
  return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Spelled(std::string_view path) {
  std::string spelled(path);
  std::replace(spelled.begin(), spelled.end(), '\\', '/');
  return spelled;
}

// More links than this on one path count as a loop, as the system's open
// gives up too.
constexpr int kMaxLinks = 40;

// Follows the links of a disk path (the last name too when `followLast`) and
// judges where it ends against the current directory.
void FollowLinks(const std::string& diskPath, bool followLast, ConfinedPath& out) {
  const auto root = RealPath(".");
  if (!root) {
    out.verdict = PathVerdict::kLinkOut;
    return;
  }
  std::string path = diskPath.empty() ? "." : diskPath;
  for (int links = 0; followLast; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      break;
    }
    if (links == kMaxLinks) {
      out.verdict = PathVerdict::kLinkLoop;
      return;
    }
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) {
      out.verdict = PathVerdict::kLinkLoop;  // changing under us: no end to trust
      return;
    }
    target.resize(static_cast<size_t>(length));
    path = !target.empty() && target[0] == '/' ? target : Join(DirectoryOf(path), target);
  }
  // The last name is no link to follow now: its directory decides, unless the
  // name is one that realpath must fold itself ("..", ".", a trailing "/").
  const std::string name = NameOf(path);
  std::optional<std::string> real;
  if (name.empty() || name == "." || name == "..") {
    real = RealPath(path);
  } else if (auto directory = RealPath(DirectoryOf(path))) {
    real = Join(*directory, name);
  } else if (errno == ELOOP) {
    out.verdict = PathVerdict::kLinkLoop;
    return;
  }
  if (!real) {
    // A directory on the way is missing: nothing there can be reached.
    out.verdict = PathVerdict::kInside;
    out.real.clear();
    return;
  }
  out.verdict = IsBelow(*real, *root) ? PathVerdict::kInside : PathVerdict::kLinkOut;
  out.real = out.verdict == PathVerdict::kInside ? *real : std::string();
}

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (y >= 'A' && y <= 'Z') {
      y = static_cast<char>(y - 'A' + 'a');
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

bool IsDataPathAllowed(std::string_view path) {
  return !Refused(Split(path), PathSource::Data);
}

namespace {

// The Resolve functions' matching, before any look at links.
std::optional<std::string> MatchFile(const SplitPath& split) {
  if (split.components.empty()) {
    return std::nullopt;
  }
  auto directory = ResolveDirectories(split, split.components.size() - 1);
  if (!directory) {
    return std::nullopt;
  }
  return MatchComponent(*directory, split.components.back(), Kind::File);
}

std::optional<std::string> MatchPlaceToWrite(const SplitPath& split) {
  if (split.components.empty() || split.components.back() == "..") {
    return std::nullopt;
  }
  const std::string& name = split.components.back();
  auto directory = ResolveDirectories(split, split.components.size() - 1);
  if (!directory) {
    return std::nullopt;
  }
  // Every spelling of the name, the exact one first, from one lookup: a new
  // name costs one look at the folder's listing.
  std::vector<std::string> spellings = {Join(*directory, name)};
  for (std::string& other : Cache().Find(*directory, name, Kind::File)) {
    spellings.push_back(std::move(other));
  }
  for (const std::string& path : spellings) {
    if (IsKind(path, Kind::File)) {
      return path;
    }
  }
  for (const std::string& path : spellings) {
    if (IsKind(path, Kind::Any)) {
      return std::nullopt;  // a directory (or a pipe, a device) of that name is in the way
    }
  }
  // A new name, or a dangling link of that name to be written through.
  for (const std::string& path : spellings) {
    if (IsKind(path, Kind::Entry)) {
      return path;
    }
  }
  return spellings.front();
}

std::optional<std::string> MatchEntry(const SplitPath& split) {
  if (split.components.empty()) {
    return std::nullopt;
  }
  auto directory = ResolveDirectories(split, split.components.size() - 1);
  if (!directory) {
    return std::nullopt;
  }
  return MatchComponent(*directory, split.components.back(), Kind::Entry);
}

std::optional<std::string> MatchDirectory(const SplitPath& split) {
  auto directory = ResolveDirectories(split, split.components.size());
  if (directory && directory->empty()) {
    return std::string(".");
  }
  return directory;
}

}  // namespace

ConfinedPath ConfineGamePath(std::string_view path, PathUse use) {
  ConfinedPath confined;
  const SplitPath split = Split(path);
  if (Refused(split, PathSource::Data)) {
    confined.verdict = PathVerdict::kRefused;
    confined.disk = Spelled(path);
    return confined;
  }
  std::optional<std::string> disk;
  switch (use) {
    case PathUse::kRead:
      disk = MatchFile(split);
      break;
    case PathUse::kWrite:
      disk = MatchPlaceToWrite(split);
      break;
    case PathUse::kEntry:
      disk = MatchEntry(split);
      break;
  }
  confined.found = disk.has_value();
  if (!disk) {
    // Another kind of entry of that name (a directory, a pipe), whose links
    // are judged all the same; or nothing, and the name keeps the spelling
    // its directories have on the disk.
    disk = MatchEntry(split);
    if (!disk && !split.components.empty()) {
      if (auto directory = ResolveDirectories(split, split.components.size() - 1)) {
        disk = Join(*directory, split.components.back());
      }
    }
  }
  confined.disk = disk ? std::move(*disk) : Spelled(path);
  FollowLinks(confined.disk, use != PathUse::kEntry, confined);
  return confined;
}

const char* DescribeRefusal(PathVerdict verdict) {
  switch (verdict) {
    case PathVerdict::kRefused:
      return "the path leaves the game directory";
    case PathVerdict::kLinkOut:
      return "a link leads out of the game directory";
    case PathVerdict::kLinkLoop:
      return "its links lead round in a loop";
    case PathVerdict::kInside:
      break;
  }
  return nullptr;
}

namespace {

// The disk path of a data path that the use finds inside the game folder.
std::optional<std::string> FoundInside(std::string_view path, PathUse use) {
  ConfinedPath confined = ConfineGamePath(path, use);
  if (!confined.found || confined.verdict != PathVerdict::kInside) {
    return std::nullopt;
  }
  return std::move(confined.disk);
}

}  // namespace

std::optional<std::string> ResolvePathForReading(std::string_view path, PathSource source) {
  return source == PathSource::Data ? FoundInside(path, PathUse::kRead) : MatchFile(Split(path));
}

std::optional<std::string> ResolvePathForWriting(std::string_view path, PathSource source) {
  return source == PathSource::Data ? FoundInside(path, PathUse::kWrite)
                                    : MatchPlaceToWrite(Split(path));
}

std::optional<std::string> ResolveDirectory(std::string_view path, PathSource source) {
  const SplitPath split = Split(path);
  if (Refused(split, source)) {
    return std::nullopt;
  }
  auto directory = MatchDirectory(split);
  if (directory && source == PathSource::Data) {
    ConfinedPath confined;
    FollowLinks(*directory, true, confined);
    if (confined.verdict != PathVerdict::kInside) {
      return std::nullopt;
    }
  }
  return directory;
}

bool MakeDirectory(std::string_view path, PathSource source) {
  if (ResolveDirectory(path, source)) {
    return true;
  }
  const SplitPath split = Split(path);
  if (Refused(split, source) || split.components.empty() || split.components.back() == "..") {
    return false;
  }
  auto parent = ResolveDirectories(split, split.components.size() - 1);
  if (!parent) {
    return false;
  }
  const std::string disk = Join(*parent, split.components.back());
  if (source == PathSource::Data) {
    ConfinedPath confined;
    FollowLinks(disk, false, confined);
    if (confined.verdict != PathVerdict::kInside) {
      return false;
    }
  }
  if (::mkdir(disk.c_str(), 0777) != 0 && errno != EEXIST) {
    return false;
  }
  return ResolveDirectory(path, source).has_value();
}

bool FileExistsOnDisk(std::string_view path, PathSource source) {
  return ResolvePathForReading(path, source).has_value();
}

bool ListDirectory(const std::string& diskPath, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (!Cache().Refresh(diskPath == "." ? std::string() : diskPath, entries)) {
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return true;
}

std::optional<size_t> CountDirectoryEntries(const std::string& diskPath) {
  return Cache().Count(diskPath == "." ? std::string() : diskPath);
}

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}
