// Pack archives: "gameN.dat" files in "data\" that hold many data files behind
// a scrambled index, and the byte scrambling they share with scrambled files.
//
// Layout (little-endian): magic 0xAF1627C4, index size H, H bytes of index
// scrambled as one buffer, then the entries' bytes, each scrambled by itself.
// The plain index is one record, the root:
//   u32 name length L, L name bytes, s32 offset (negative: a directory, else a
//   file starting at 8 + H + offset), u32 size, s32 child count (directories:
//   that many child records follow, depth first).
// A file's key is the names of the directories above it and its own, joined by
// "\", with "/" folded to "\" and lower-cased ("data\textures\sky.tga").
//
// Mounting happens once at start-up on the main thread; lookups read the list
// without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"

constexpr uint32_t kPackMagic = 0xAF1627C4u;
constexpr size_t kScrambleKeyLength = 1933;

// Byte i of the buffer gets + key[i mod 1933] (Scramble) or - (Unscramble),
// modulo 256; the key position restarts at 0 for every buffer.
void ScrambleBuffer(uint8_t* data, size_t size);
void UnscrambleBuffer(uint8_t* data, size_t size);
inline void ScrambleBuffer(std::vector<uint8_t>& data) {
  ScrambleBuffer(data.data(), data.size());
}
inline void UnscrambleBuffer(std::vector<uint8_t>& data) {
  UnscrambleBuffer(data.data(), data.size());
}

struct PackEntry {
  uint64_t offset = 0;  // from the start of the pack file
  uint32_t size = 0;
};
using PackEntryMap = std::unordered_map<std::string, PackEntry>;

struct CPPackArchive {
  PackEntryMap entries;  // empty when the pack could not be read
  int32_t number = 0;    // from the file name; the search order, highest first
  std::string path;      // "Data\" + the file name as listed
  std::string diskPath;  // where it was found on the disk
};

// The mounted archives in search order (descending number).
extern std::vector<CPPackArchive> g_PackArchives;

// Registers every "gameN.dat" in "data\" (name starting with "game" and ending
// with "dat", both case-sensitive; N read as a decimal number, "" = 0),
// replacing any earlier registration. A pack that cannot be read stays listed
// with no entries and is reported in the log; the result is then E_FAIL.
HRESULT MountPackFiles();

// Parses a plain (unscrambled) index of `indexSize` bytes into `entries` for a
// pack file of `fileSize` bytes whose entry data starts at `dataStart`. Every
// record must lie inside the index and every file entry inside the pack file,
// and every key must be a data path (no "..", no absolute path or drive) given
// once; otherwise false with a reason in `error` (and `entries` unspecified).
bool ParsePackIndex(const uint8_t* index, size_t indexSize, uint64_t dataStart, uint64_t fileSize,
                    PackEntryMap& entries, std::string& error);

// Reads the header and index of the pack file at `diskPath` (a disk path, not
// resolved) into `entries`; false with a reason in `error` when it cannot.
bool ReadPackArchive(const std::string& diskPath, PackEntryMap& entries, std::string& error);

// The pack key of a path: "/" folded to "\" and lower-cased.
std::string MakePackKey(const std::string& path);
