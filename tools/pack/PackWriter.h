// Writes pack archives ("gameN.dat") in the layout the game's file reader
// mounts: the tool, the tests and the demo data all build packs with this code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// One record of a pack's index: a file with its bytes, or a directory.
struct PackNode {
  std::string name;
  bool directory = false;
  std::vector<uint8_t> bytes;      // a file's plain bytes
  std::vector<PackNode> children;  // a directory's records, in index order

  static PackNode File(std::string name, std::vector<uint8_t> bytes);
  static PackNode Directory(std::string name, std::vector<PackNode> children = {});
};

// The whole archive for the tree under `root` (magic, index size, scrambled
// index, each entry scrambled by itself). False, with the reason, when the
// entry data would pass the 2 GiB the format's offsets can address or when the
// game would refuse the index (a key given twice once folded, or leaving the
// game directory).
bool BuildPackArchive(const PackNode& root, std::vector<uint8_t>& archive, std::string& error);

// A directory `rootName` holding `files`, given by relative paths with "/" or
// "\" separators; directories are made on the way, in the order first named.
PackNode PackTreeFromFiles(const std::string& rootName,
                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

// The tree of a folder on the disk: a directory named `rootName` (the folder's
// own name when empty) with every regular file and subfolder, sorted by name.
bool PackTreeFromFolder(const std::filesystem::path& folder, const std::string& rootName,
                        PackNode& root, std::string& error);

// Building blocks for hand-made (also broken) archives: one plain index record,
// and an archive made of a plain index and already scrambled entry data.
void AppendIndexRecord(std::vector<uint8_t>& index, const std::string& name, int32_t offset,
                       uint32_t size, int32_t children);
std::vector<uint8_t> WrapPackIndex(std::vector<uint8_t> plainIndex,
                                   const std::vector<uint8_t>& entryData);

// Writes bytes to a disk path; false with a reason when it cannot.
bool WriteBytesToFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                      std::string& error);
