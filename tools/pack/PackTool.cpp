// The pack tool: builds a "gameN.dat" archive from a folder, lists an archive,
// and extracts its files.
//
//   pack build <folder> <archive> [root-name]
//   pack list <archive>
//   pack extract <archive> <output-folder> [key]

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/PPackArchive.h"
#include "pack/PackWriter.h"
#include "platform/PathResolver.h"

namespace {

// Exit code 2 marks bad arguments, apart from the 1 that Fail returns for a failed operation.
int Usage() {
  std::fprintf(stderr,
               "usage: pack build <folder> <archive> [root-name]\n"
               "       pack list <archive>\n"
               "       pack extract <archive> <output-folder> [key]\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "pack: %s\n", message.c_str());
  return 1;
}

// Each step runs only if the one before it succeeded and sets error when it fails, so the archive
// file is written only once the folder has been read and the archive built and checked.
int Build(const std::string& folder, const std::string& archivePath, const std::string& rootName) {
  PackNode root;
  std::vector<uint8_t> archive;
  std::string error;
  if (!PackTreeFromFolder(folder, rootName, root, error) ||
      !BuildPackArchive(root, archive, error) || !WriteBytesToFile(archivePath, archive, error)) {
    return Fail(error);
  }
  return 0;
}

// The map's entries are copied into a vector sorted by key, so list and extract always go through
// the archive in key order.
bool ReadEntries(const std::string& archivePath,
                 std::vector<std::pair<std::string, PackEntry>>& out, std::string& error) {
  PackEntryMap entries;
  if (!ReadPackArchive(archivePath, entries, error)) {
    return false;
  }
  out.assign(entries.begin(), entries.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

int List(const std::string& archivePath) {
  std::vector<std::pair<std::string, PackEntry>> entries;
  std::string error;
  if (!ReadEntries(archivePath, entries, error)) {
    return Fail(archivePath + ": " + error);
  }
  for (const auto& [key, entry] : entries) {
    std::printf("%10u  %s\n", entry.size, key.c_str());
  }
  return 0;
}

bool ExtractEntry(std::ifstream& in, const std::string& key, const PackEntry& entry,
                  const std::filesystem::path& outputFolder, std::string& error) {
  // Keys come from the archive: never let one write outside the output folder.
  if (!IsDataPathAllowed(key)) {
    error = "refusing key " + key;
    return false;
  }
  std::string relative = key;
  // Backslashes in keys become slashes so that the path builds nested folders under the output
  // folder.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::filesystem::path target = outputFolder / relative;
  // The entry is read at its stored offset. A seek past the end or a short read leaves the stream
  // failed, and that is caught below.
  std::vector<uint8_t> bytes(entry.size);
  in.seekg(static_cast<std::streamoff>(entry.offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    error = "cannot read " + key;
    return false;
  }
  UnscrambleBuffer(bytes);
  std::error_code code;
  // An error from creating the folders is ignored here, since it shows up when the file write
  // fails.
  std::filesystem::create_directories(target.parent_path(), code);
  return WriteBytesToFile(target, bytes, error);
}

int Extract(const std::string& archivePath, const std::string& outputFolder,
            const std::string& only) {
  std::vector<std::pair<std::string, PackEntry>> entries;
  std::string error;
  if (!ReadEntries(archivePath, entries, error)) {
    return Fail(archivePath + ": " + error);
  }
  std::ifstream in(archivePath, std::ios::binary);
  // The optional key goes through MakePackKey so that it compares in the same form as the stored
  // keys. With no key, found starts true, so an empty archive still extracts with success.
  const std::string onlyKey = only.empty() ? "" : MakePackKey(only);
  bool found = onlyKey.empty();
  for (const auto& [key, entry] : entries) {
    if (!onlyKey.empty() && key != onlyKey) {
      continue;
    }
    found = true;
    if (!ExtractEntry(in, key, entry, outputFolder, error)) {
      return Fail(error);
    }
  }
  return found ? 0 : Fail("no entry " + onlyKey);
}

}  // namespace

int main(int argc, char** argv) {
  // Argument counts are matched exactly. A missing optional fourth argument becomes an empty
  // string: for build, the folder's own name is then used; for extract, every entry is taken.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args.size() <= 4 && args[0] == "build") {
    return Build(args[1], args[2], args.size() == 4 ? args[3] : "");
  }
  if (args.size() == 2 && args[0] == "list") {
    return List(args[1]);
  }
  if (args.size() >= 3 && args.size() <= 4 && args[0] == "extract") {
    return Extract(args[1], args[2], args.size() == 4 ? args[3] : "");
  }
  return Usage();
}
