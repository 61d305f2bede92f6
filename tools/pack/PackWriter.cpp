/*
 * Builds pack archives from a PackNode tree read from a folder or made from a list of paths.
 * AppendNode flattens the tree depth first into two buffers: an index of records (name, offset,
 * size, child count) and a data block of scrambled file bytes. BuildPackArchive checks that index
 * with ParsePackIndex before anything is kept. WrapPackIndex then puts the magic and the index
 * length in front of the scrambled index and appends the data block. PackTool uses these functions
 * for its build and extract commands.
 */
#include "pack/PackWriter.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "bytewriter/ByteWriter.h"
#include "engine/files/PPackArchive.h"

namespace {

using bytewriter::Put32;
using bytewriter::PutInt;
using bytewriter::PutString;

// Pre-order walk: a directory's record (offset -1, size 0, its child count) comes just before its
// children's records, so a reader can rebuild the tree from the counts alone. Returns false at the
// first file that would pass the limit, and leaves the buffers partly filled.
bool AppendNode(const PackNode& node, std::vector<uint8_t>& index, std::vector<uint8_t>& data,
                std::string& error) {
  if (node.directory) {
    AppendIndexRecord(index, node.name, -1, 0, static_cast<int32_t>(node.children.size()));
    for (const PackNode& child : node.children) {
      if (!AppendNode(child, index, data, error)) {
        return false;
      }
    }
    return true;
  }
  // Offsets and sizes must fit in int32. The check subtracts rather than adds, so the size_t sum
  // cannot overflow.
  constexpr size_t kLimit = std::numeric_limits<int32_t>::max();
  if (data.size() > kLimit || node.bytes.size() > kLimit - data.size()) {
    error = "entry data passes 2 GiB at " + node.name;
    return false;
  }
  // The offset is the data block's length before this file is added. For example, a first file of
  // 100 bytes gets 0 and the next file gets 100.
  AppendIndexRecord(index, node.name, static_cast<int32_t>(data.size()),
                    static_cast<uint32_t>(node.bytes.size()), 0);
  // The copy is scrambled so that the caller's node keeps its plain bytes.
  std::vector<uint8_t> scrambled = node.bytes;
  ScrambleBuffer(scrambled);
  data.insert(data.end(), scrambled.begin(), scrambled.end());
  return true;
}

// Only a directory child can match, so a file child of the same name does not stop a directory
// from being added beside it.
PackNode& ChildDirectory(PackNode& parent, const std::string& name) {
  for (PackNode& child : parent.children) {
    if (child.directory && child.name == name) {
      return child;
    }
  }
  parent.children.push_back(PackNode::Directory(name));
  return parent.children.back();
}

// Entries are sorted by file name so the archive's order does not depend on the order the system
// lists them in. Anything that is neither a directory nor a regular file is skipped.
bool ReadFolder(const std::filesystem::path& folder, PackNode& node, std::string& error) {
  std::error_code code;
  std::vector<std::filesystem::directory_entry> entries;
  for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
       it.increment(code)) {
    entries.push_back(*it);
  }
  if (code) {
    error = "cannot list " + folder.string() + ": " + code.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      node.children.push_back(PackNode::Directory(name));
      if (!ReadFolder(entry.path(), node.children.back(), error)) {
        return false;
      }
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      // Only a bad stream counts as a read failure.
      if (in.bad()) {
        error = "cannot read " + entry.path().string();
        return false;
      }
      node.children.push_back(PackNode::File(name, std::move(bytes)));
    }
  }
  return true;
}

}  // namespace

PackNode PackNode::File(std::string name, std::vector<uint8_t> bytes) {
  PackNode node;
  node.name = std::move(name);
  node.bytes = std::move(bytes);
  return node;
}

PackNode PackNode::Directory(std::string name, std::vector<PackNode> children) {
  PackNode node;
  node.name = std::move(name);
  node.directory = true;
  node.children = std::move(children);
  return node;
}

void AppendIndexRecord(std::vector<uint8_t>& index, const std::string& name, int32_t offset,
                       uint32_t size, int32_t children) {
  PutString(index, name);
  PutInt(index, offset);
  Put32(index, size);
  PutInt(index, children);
}

// Layout: 4-byte magic, 4-byte index length, the scrambled index, then the data block. The length
// is taken before scrambling.
std::vector<uint8_t> WrapPackIndex(std::vector<uint8_t> plainIndex,
                                   const std::vector<uint8_t>& entryData) {
  std::vector<uint8_t> archive;
  Put32(archive, kPackMagic);
  Put32(archive, static_cast<uint32_t>(plainIndex.size()));
  ScrambleBuffer(plainIndex);
  archive.insert(archive.end(), plainIndex.begin(), plainIndex.end());
  archive.insert(archive.end(), entryData.begin(), entryData.end());
  return archive;
}

bool BuildPackArchive(const PackNode& root, std::vector<uint8_t>& archive, std::string& error) {
  std::vector<uint8_t> index, data;
  if (!AppendNode(root, index, data, error)) {
    return false;
  }
  // A pack the game would refuse to mount is not written.
  PackEntryMap entries;
  // The data block starts after the 8 header bytes and the index. For example, a 40-byte index and
  // 100 bytes of data give the range 48 to 148. This is the same range the archive will really
  // have, so a tree the reader would reject fails here, before any file is written.
  const uint64_t dataStart = 8 + uint64_t{index.size()};
  if (!ParsePackIndex(index.data(), index.size(), dataStart, dataStart + data.size(), entries,
                      error)) {
    return false;
  }
  archive = WrapPackIndex(std::move(index), data);
  return true;
}

// Each path is split on '/' or '\'. Empty segments from leading or doubled separators are skipped,
// so "a//b\c.txt" makes directories a and b holding file c.txt. The last segment is always the
// file name, and duplicate paths add duplicate files.
PackNode PackTreeFromFiles(const std::string& rootName,
                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  PackNode root = PackNode::Directory(rootName);
  for (const auto& [path, bytes] : files) {
    PackNode* directory = &root;
    size_t start = 0;
    for (size_t split; (split = path.find_first_of("/\\", start)) != std::string::npos;
         start = split + 1) {
      if (split > start) {
        directory = &ChildDirectory(*directory, path.substr(start, split - start));
      }
    }
    directory->children.push_back(PackNode::File(path.substr(start), bytes));
  }
  return root;
}

bool PackTreeFromFolder(const std::filesystem::path& folder, const std::string& rootName,
                        PackNode& root, std::string& error) {
  if (!std::filesystem::is_directory(folder)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  std::string name = rootName;
  if (name.empty()) {
    // A folder given with a trailing separator normalizes to an empty filename, so the name of the
    // parent path is used instead.
    name = std::filesystem::absolute(folder).lexically_normal().filename().string();
    if (name.empty()) {
      name = std::filesystem::absolute(folder).lexically_normal().parent_path().filename().string();
    }
  }
  root = PackNode::Directory(name);
  return ReadFolder(folder, root, error);
}

bool WriteBytesToFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                      std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream is closed before it is tested so that a failure while flushing is reported too.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}
