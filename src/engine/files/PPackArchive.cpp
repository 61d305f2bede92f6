/*
 * Mounts the "gameN.dat" pack archives and provides the byte scrambling they share with scrambled
 * files. MountPackFiles lists the data folder, takes N from each matching name and checks the path
 * with ConfineGamePath. It then calls ReadPackArchive, which reads the 8-byte header, unscrambles
 * the index as one buffer and hands it to ParsePackIndex. ParsePackIndex walks the records depth
 * first into a map from folded keys to offsets in the pack file. The mounted list is finally
 * ordered by descending N.
 */
#include "engine/files/PPackArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/files/PFileFinder.h"
#include "platform/PathResolver.h"

// Cleared and refilled by each MountPackFiles call.
std::vector<CPPackArchive> g_PackArchives;

namespace {

// The one key table of the system: packs, scrambled files and the pack tool
// must all use it. Filled from a fixed linear congruential sequence.
constexpr std::array<uint8_t, kScrambleKeyLength> MakeScrambleKey() {
  // Each step advances a 32-bit linear congruential state, which wraps modulo 2^32, and keeps bits
  // 23 to 30 of it as the key byte.
  std::array<uint8_t, kScrambleKeyLength> key{};
  uint32_t seed = 0x1627C4AFu;
  for (uint8_t& byte : key) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 23);
  }
  return key;
}
// Built at compile time, so the key holds its bytes before any code runs.
constexpr std::array<uint8_t, kScrambleKeyLength> kScrambleKey = MakeScrambleKey();

// A record holds at least its name length, offset, size and child count.
constexpr size_t kMinRecordSize = 16;
// Deeper nesting or longer keys than any data tree has mean a broken index.
constexpr size_t kMaxDepth = 64;
constexpr size_t kMaxKeyLength = 4096;

// Reads little-endian whatever the host's byte order.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct IndexRecord {
  std::string name;
  int32_t offset = 0;
  uint32_t size = 0;
  int32_t children = 0;
};

class IndexCursor {
 public:
  IndexCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // The fixed 16 bytes are checked first, so `Remaining() - kMinRecordSize` cannot wrap; the name
  // must then fit in the rest. Example: with 20 bytes left, a name length of 5 is refused, because
  // only 4 bytes remain after the fixed fields.
  bool ReadRecord(IndexRecord& record, std::string& error) {
    if (Remaining() < kMinRecordSize) {
      error = "index record runs past the end of the index";
      return false;
    }
    const uint32_t length = LoadU32(m_data + m_position);
    if (length > Remaining() - kMinRecordSize) {
      error = "name length " + std::to_string(length) + " runs past the end of the index";
      return false;
    }
    m_position += 4;
    record.name.assign(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length;
    record.offset = static_cast<int32_t>(LoadU32(m_data + m_position));
    record.size = LoadU32(m_data + m_position + 4);
    record.children = static_cast<int32_t>(LoadU32(m_data + m_position + 8));
    m_position += 12;
    return true;
  }

  size_t Remaining() const { return m_size - m_position; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

// How many children of a directory are still to be read, and the prefix length to restore once
// they are done.
struct OpenDirectory {
  int32_t remaining;
  size_t prefixLength;
};

// The text given to ParseInt is everything between "game" and "dat", the dot included:
// "game12.dat" gives "12.", and "gamedat" gives "".
bool ParseName(const std::string& name, int32_t& number) {
  if (name.size() < 7 || name.compare(0, 4, "game") != 0 ||
      name.compare(name.size() - 3, 3, "dat") != 0) {
    return false;
  }
  number = ParseInt(name.substr(4, name.size() - 7));
  return true;
}

}  // namespace

// Adds modulo 256, so UnscrambleBuffer undoes it: 250 plus a key byte of 10 gives 4, and 4 minus
// 10 gives 250 again.
void ScrambleBuffer(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] = static_cast<uint8_t>(data[i] + kScrambleKey[i % kScrambleKeyLength]);
  }
}

void UnscrambleBuffer(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] = static_cast<uint8_t>(data[i] - kScrambleKey[i % kScrambleKeyLength]);
  }
}

std::string MakePackKey(const std::string& path) {
  std::string key = path;
  std::replace(key.begin(), key.end(), '/', '\\');
  ToLower(key);
  return key;
}

bool ParsePackIndex(const uint8_t* index, size_t indexSize, uint64_t dataStart, uint64_t fileSize,
                    PackEntryMap& entries, std::string& error) {
  IndexCursor cursor(index, indexSize);
  std::vector<OpenDirectory> open;
  std::string prefix;
  IndexRecord record;
  // Depth first without recursion: `open` holds the directories whose children
  // are still being read.
  bool root = true;
  // The root record is read once; after that, each pass either closes a directory whose children
  // are all read or reads one child of the innermost open directory.
  while (root || !open.empty()) {
    if (!root) {
      if (open.back().remaining == 0) {
        prefix.resize(open.back().prefixLength);
        open.pop_back();
        continue;
      }
      --open.back().remaining;
    }
    root = false;
    if (!cursor.ReadRecord(record, error)) {
      return false;
    }
    if (record.offset < 0) {
      if (record.children <= 0) {
        continue;
      }
      // Each child takes at least 16 bytes, so with 100 bytes left a directory can claim at most 6
      // children; this bounds the counts before any child is read.
      if (static_cast<size_t>(record.children) > cursor.Remaining() / kMinRecordSize) {
        error = "child count " + std::to_string(record.children) + " exceeds the index";
        return false;
      }
      if (open.size() >= kMaxDepth) {
        error = "directories nested too deep";
        return false;
      }
      open.push_back({record.children, prefix.size()});
      prefix += record.name;
      prefix += '\\';
    } else {
      // Both terms are below 2^32 plus the file size, so the 64-bit sum cannot wrap.
      const uint64_t start = dataStart + static_cast<uint64_t>(record.offset);
      if (start + record.size > fileSize) {
        error = "entry \"" + prefix + record.name + "\" lies outside the pack file";
        return false;
      }
      // Keys are folded like the paths looked up, so a name written with "/"
      // is found too.
      const std::string key = MakePackKey(prefix + record.name);
      // No lookup can name such a key, and the pack tool would extract it
      // outside its folder.
      if (!IsDataPathAllowed(key)) {
        error = "entry \"" + key + "\" names a path outside the game directory";
        return false;
      }
      // Which of two entries a lookup would get is not for the pack to leave open.
      if (!entries.emplace(key, PackEntry{start, record.size}).second) {
        error = "entry \"" + key + "\" is given twice";
        return false;
      }
    }
    // Checked after each record, so a directory whose name makes the prefix too long stops parsing
    // before any of its children is read.
    if (prefix.size() > kMaxKeyLength) {
      error = "path longer than " + std::to_string(kMaxKeyLength) + " bytes";
      return false;
    }
  }
  return true;
}

bool ReadPackArchive(const std::string& diskPath, PackEntryMap& entries, std::string& error) {
  entries.clear();
  // No early return follows, so the single fclose below closes the file on every path.
  FILE* file = std::fopen(diskPath.c_str(), "rb");
  if (!file) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat info;
  uint8_t header[8];
  bool ok = false;
  if (fstat(fileno(file), &info) != 0 || std::fread(header, 1, 8, file) != 8) {
    error = "too short for a pack header";
  } else if (LoadU32(header) != kPackMagic) {
    error = "not a pack archive (wrong magic number)";
  } else {
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    const uint32_t indexSize = LoadU32(header + 4);
    // The first test keeps `fileSize - 8` from wrapping.
    if (fileSize < 8 || indexSize > fileSize - 8) {
      error = "index size " + std::to_string(indexSize) + " exceeds the file";
    } else {
      std::vector<uint8_t> index(indexSize);
      if (std::fread(index.data(), 1, index.size(), file) != index.size()) {
        error = "index cut short";
      } else {
        // The key position starts at 0 at the first index byte.
        UnscrambleBuffer(index);
        // Entry offsets count from the end of the 8-byte header and the index.
        ok = ParsePackIndex(index.data(), index.size(), 8 + uint64_t{indexSize}, fileSize, entries,
                            error);
      }
    }
  }
  std::fclose(file);
  // A partly filled map is emptied, so a pack that fails to read has no entries.
  if (!ok) {
    entries.clear();
  }
  return ok;
}

HRESULT MountPackFiles() {
  g_PackArchives.clear();
  CPFindFiles finder("data\\*.*");
  // When the search yields nothing, the list stays empty and mounting reports success.
  if (Failed(finder.First())) {
    return S_OK;
  }
  HRESULT result = S_OK;
  do {
    CPPackArchive archive;
    // `archive` is made fresh on each pass, so a skipped name leaves nothing behind.
    if (finder.IsDirectory() || !ParseName(finder.GetName(), archive.number)) {
      continue;
    }
    archive.path = "Data\\" + finder.GetName();
    archive.diskPath = finder.GetDiskPath();
    const ConfinedPath confined = ConfineGamePath(archive.path, PathUse::kRead);
    std::string error;
    if (const char* refusal = DescribeRefusal(confined.verdict)) {
      error = refusal;
    }
    // A refused path is never opened, but the archive is still listed with no entries.
    if (!error.empty() || !ReadPackArchive(archive.diskPath, archive.entries, error)) {
      CPLog::Instance().Write(0, "Pack archive %s not mounted: %s\n", archive.path.c_str(),
                              error.c_str());
      result = E_FAIL;
    }
    g_PackArchives.push_back(std::move(archive));
  } while (finder.Next());
  // Stable, so packs with the same number keep the order in which the finder listed them.
  std::stable_sort(
      g_PackArchives.begin(), g_PackArchives.end(),
      [](const CPPackArchive& a, const CPPackArchive& b) { return a.number > b.number; });
  return result;
}
