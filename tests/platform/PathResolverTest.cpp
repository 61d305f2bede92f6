/*
 * Tests the resolver that maps game paths, written with backslashes or slashes in any letter case,
 * onto the spelling that exists on disk, and that refuses paths leaving the game directory. Each
 * filesystem test makes a TempDir and then uses relative paths inside it, as the absolute path
 * built from dir.Path() in ProgramPathsMayBeAbsolute shows. A failed lookup answers a value that
 * tests false.
 */
#include "platform/PathResolver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

// Both separators count, and "." and doubled separators are dropped. Any ".." component is
// refused, even in "data/textures/..", which would end inside. Rooted paths and drive letters are
// refused too, including the drive-relative "c:data.txt".
TEST(PathResolver, DataPathsMayNotLeaveTheGameDirectory) {
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"Data\\Textures\\Sky.TGA", true},
      {"data/./textures//sky.tga", true},
      {"config.cfg", true},
      {"..\\secret.txt", false},
      {"Data\\..\\..\\etc\\passwd", false},
      {"data/textures/..", false},
      {"/etc/passwd", false},
      {"\\Windows\\win.ini", false},
      {"C:\\game\\data.txt", false},
      {"c:data.txt", false},
      {"..data\\x..y", true},  // dots inside names are ordinary characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDataPathAllowed(c.path), c.allowed) << c.path;
  }
}

TEST(PathResolver, WindowsPathsFindFilesIgnoringCase) {
  TempDir dir;
  TempDir::WriteFile("data/textures/sky.tga", "sky");
  TempDir::WriteFile("Data2/Scripts/Main.lua", "main");

  // The answer has the on-disk case of every component and forward slashes, whatever the request
  // used.
  EXPECT_EQ(ResolvePathForReading("Data\\Textures\\Sky.TGA"), "data/textures/sky.tga");
  EXPECT_EQ(ResolvePathForReading("DATA2\\scripts\\MAIN.LUA"), "Data2/Scripts/Main.lua");
  EXPECT_EQ(ResolvePathForReading("data/textures/sky.tga"), "data/textures/sky.tga");
  EXPECT_FALSE(ResolvePathForReading("Data\\Textures\\Missing.tga"));
  EXPECT_FALSE(ResolvePathForReading("Data\\Textures"));  // a directory, not a file
  EXPECT_FALSE(ResolvePathForReading("Data\\..\\data\\textures\\sky.tga"));
  EXPECT_TRUE(FileExistsOnDisk("DATA\\TEXTURES\\SKY.TGA"));
  EXPECT_EQ(ResolveDirectory("Data\\TEXTURES"), "data/textures");
  // An empty directory path stands for the current directory.
  EXPECT_EQ(ResolveDirectory(""), ".");
}

// Where the filesystem keeps both names, an exact match is taken before a case-insensitive one.
TEST(PathResolver, ExactSpellingWinsOverOtherCases) {
  TempDir dir;
  TempDir::WriteFile("a.txt", "lower");
  TempDir::WriteFile("A.txt", "upper");
  EXPECT_EQ(ResolvePathForReading("A.txt"), "A.txt");
  EXPECT_EQ(ResolvePathForReading("a.txt"), "a.txt");
}

// Without PathSource::Program an absolute path is refused like any rooted data path. With it,
// "DATA/FILE.BIN" below dir.Path() is matched to the on-disk "Data/file.bin".
TEST(PathResolver, ProgramPathsMayBeAbsolute) {
  TempDir dir;
  TempDir::WriteFile("Data/file.bin", "x");
  const std::string absolute = (dir.Path() / "DATA" / "FILE.BIN").string();
  EXPECT_FALSE(ResolvePathForReading(absolute));
  EXPECT_EQ(ResolvePathForReading(absolute, PathSource::Program),
            (dir.Path() / "Data" / "file.bin").string());
}

// Writing reuses the spelling of an existing file or directory along the path and keeps a new
// final name as asked. It fails when a parent is absent or the target is a directory.
TEST(PathResolver, WrittenFileKeepsTheSpellingOfAnExistingOne) {
  TempDir dir;
  TempDir::WriteFile("actions.cfg", "old");
  std::filesystem::create_directory("Saves");

  EXPECT_EQ(ResolvePathForWriting("Actions.cfg"), "actions.cfg");
  EXPECT_EQ(ResolvePathForWriting("config.cfg"), "config.cfg");
  EXPECT_EQ(ResolvePathForWriting("saves\\Save0.sav"), "Saves/Save0.sav");
  EXPECT_FALSE(ResolvePathForWriting("nosuchdir\\file.txt"));  // directories are not created
  EXPECT_FALSE(ResolvePathForWriting("saves"));                // a directory is in the way
  EXPECT_FALSE(ResolvePathForWriting("..\\outside.txt"));
}

// The first lookup caches Data's listing. A file added, renamed in case or removed afterwards must
// still be seen correctly, so a cached miss or a stale name is never final.
TEST(PathResolver, NewFilesAreSeenAtOnceDespiteCachedListings) {
  TempDir dir;
  TempDir::WriteFile("Data/one.txt", "1");
  ASSERT_TRUE(ResolvePathForReading("data\\ONE.txt"));  // the listing of Data is now cached
  EXPECT_FALSE(ResolvePathForReading("data\\TWO.txt"));

  TempDir::WriteFile("Data/Two.txt", "2");
  EXPECT_EQ(ResolvePathForReading("data\\TWO.txt"), "Data/Two.txt");

  std::filesystem::rename("Data/Two.txt", "Data/two.TXT");
  EXPECT_EQ(ResolvePathForReading("data\\TWO.txt"), "Data/two.TXT");
  std::filesystem::remove("Data/two.TXT");
  EXPECT_FALSE(ResolvePathForReading("data\\TWO.txt"));
}

// Entries come sorted by name without "." and "..", so b.txt lies between the two checked ones. A
// missing directory answers false.
TEST(PathResolver, ListsADirectorySortedWithoutDotEntries) {
  TempDir dir;
  TempDir::WriteFile("d/b.txt", "");
  TempDir::WriteFile("d/a.txt", "");
  std::filesystem::create_directory("d/sub");
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(ListDirectory("d", entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_FALSE(entries[0].directory);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].directory);
  EXPECT_FALSE(ListDirectory("missing", entries));
}

TEST(PathResolver, MakesOneMissingDirectoryInsideTheGameFolder) {
  TempDir dir;
  TempDir::WriteFile("data/strings.txt", "");
  TempDir::WriteFile("data/file", "");
  // This makes a sibling of the temporary directory, outside the game folder, and a symlink
  // data/away that leads to it.
  std::filesystem::create_directory("../outside-" + dir.Path().filename().string());
  std::filesystem::create_directory_symlink("../outside-" + dir.Path().filename().string(),
                                            "data/away");

  EXPECT_TRUE(MakeDirectory("DATA\\Saves"));
  EXPECT_TRUE(std::filesystem::is_directory("data/Saves"));
  EXPECT_TRUE(MakeDirectory("data\\saves"));  // there already, in another case
  // This holds on both kinds of filesystem: either no second "saves" was made, or that name is the
  // same directory in another case.
  EXPECT_FALSE(std::filesystem::exists("data/saves") &&
               !std::filesystem::equivalent("data/saves", "data/Saves"));
  EXPECT_FALSE(MakeDirectory("Missing\\Saves"));  // only the last component
  EXPECT_FALSE(MakeDirectory("data\\file"));      // a file is in the way
  EXPECT_FALSE(MakeDirectory("..\\saves"));
  EXPECT_FALSE(MakeDirectory("data\\away\\saves"));  // through a link out
  EXPECT_FALSE(std::filesystem::exists("../outside-" + dir.Path().filename().string() + "/saves"));
  std::filesystem::remove_all("../outside-" + dir.Path().filename().string());
}
