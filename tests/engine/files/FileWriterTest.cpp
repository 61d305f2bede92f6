/*
 * Exercises the engine's save path on a real temporary directory: CPFileWriter buffers ints,
 * strings and raw bytes in memory and writes them only on Save, and CPFileReader and CPFindFiles
 * read back what was written. Game paths use backslashes and any letter case, and the tests check
 * that they map onto the real on-disk spelling, reusing an existing file's spelling when one
 * matches. Save is checked for replacing files without leaving .tmp files, keeping the old file
 * when writing fails, refusing paths or links that leave the game directory, and the permissions
 * it leaves. A wildcard matcher with Windows rules is tested on its own.
 */
#include "engine/files/PFileWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>

#include "engine/files/PFileFinder.h"
#include "engine/files/PFileReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

class FileWriterTest : public ::testing::Test {
 protected:
  // Empties the global archive list before each test, so no archive an earlier test registered can
  // answer a lookup here.
  void SetUp() override { g_PackArchives.clear(); }

  TempDir dir;
  LogCapture log;
};

// Lists every entry CPFindFiles yields for a pattern, in the finder's own order, marking
// directories with a trailing slash so the cases can tell them from files; a failed First gives an
// empty list.
std::vector<std::string> Found(const std::string& pattern) {
  std::vector<std::string> names;
  CPFindFiles finder(pattern);
  if (Succeeded(finder.First())) {
    do {
      names.push_back(finder.IsDirectory() ? finder.GetName() + "/" : finder.GetName());
    } while (finder.Next());
  }
  return names;
}

}  // namespace

TEST_F(FileWriterTest, WrittenFieldsReadBack) {
  CPFileWriter writer("Data\\Saves\\save0.sav", false);
  writer.WriteInt(-2);
  writer.WriteString("profile");
  writer.WriteString("");
  writer.Write("\x01\x02", 2);
  // A negative length is refused with E_FAIL and adds nothing, as the 21-byte total below shows.
  EXPECT_EQ(writer.Write("x", -1), E_FAIL);
  // The directory is made only after all the writes, so the writes go to memory and only Save
  // needs the directory to exist.
  std::filesystem::create_directories("data/saves");
  ASSERT_EQ(writer.Save(), S_OK);

  // Each int is four little-endian bytes and each string a four-byte length followed by its
  // characters with no terminator, so the file is 4 + (4 + 7) + 4 + 2 = 21 bytes.
  EXPECT_EQ(TempDir::ReadFile("data/saves/save0.sav"),
            std::string("\xfe\xff\xff\xff\x07\0\0\0profile\0\0\0\0\x01\x02", 21));
  // Opened with another case than it was saved with; the lookup still finds data/saves/save0.sav.
  CPFileReader reader("DATA\\SAVES\\SAVE0.SAV", false);
  ASSERT_EQ(reader.Load(), S_OK);
  EXPECT_EQ(reader.ReadInt(), -2);
  EXPECT_EQ(reader.ReadString(), "profile");
  EXPECT_EQ(reader.ReadString(), "");
  EXPECT_EQ(reader.ReadInt(), 0);  // two bytes left: cut short
  EXPECT_TRUE(reader.HasError());
}

TEST_F(FileWriterTest, EmptyWriterCreatesAnEmptyFileAndReplacesAnOldOne) {
  TempDir::WriteFile("save1.sav", "old contents");
  CPFileWriter writer("save1.sav", false);
  ASSERT_EQ(writer.Save(), S_OK);
  EXPECT_TRUE(std::filesystem::exists("save1.sav"));
  EXPECT_EQ(std::filesystem::file_size("save1.sav"), 0u);
  // After Save no name in the directory may contain .tmp.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
  }
}

TEST_F(FileWriterTest, ActionsWrittenAndReadAreOneFile) {
  auto names = [] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  };
  auto save = [](const char* path, const std::string& text) {
    CPFileWriter writer(path, false);
    writer.Write(text.data(), static_cast<int32_t>(text.size()));
    return writer.Save();
  };
  auto load = [](const char* path) {
    CPFileReader reader(path, false);
    EXPECT_EQ(reader.Load(), S_OK) << path;
    return std::string(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
  };

  // No file yet: the writer's spelling is kept, and the reader (which looks for
  // "actions.cfg") finds it.
  ASSERT_EQ(save("Actions.cfg", "fire;1;0;0\r\n"), S_OK);
  // Only one entry exists, so the reader's lower-case name matched the writer's spelling without a
  // second file being made.
  EXPECT_EQ(names(), std::vector<std::string>{"Actions.cfg"});
  EXPECT_EQ(load("actions.cfg"), "fire;1;0;0\r\n");
  // An upper-case name replaces the existing Actions.cfg rather than adding ACTIONS.CFG beside it.
  ASSERT_EQ(save("ACTIONS.CFG", "jump;2;0;0\r\n"), S_OK);
  EXPECT_EQ(names(), std::vector<std::string>{"Actions.cfg"});
  EXPECT_EQ(load("Actions.cfg"), "jump;2;0;0\r\n");

  // A lower-case file already there is the one replaced.
  std::filesystem::remove("Actions.cfg");
  TempDir::WriteFile("actions.cfg", "old\r\n");
  ASSERT_EQ(save("Actions.cfg", "new\r\n"), S_OK);
  // The old lower-case spelling survives: the writer's Actions.cfg was mapped onto it.
  EXPECT_EQ(names(), std::vector<std::string>{"actions.cfg"});
  EXPECT_EQ(load("Actions.cfg"), "new\r\n");
}

TEST_F(FileWriterTest, ScrambledSaveReadsBackAndSavingTwiceWritesTheSameBytes) {
  CPFileWriter writer("Scores.dat", true);
  writer.WriteString("Ivan");
  writer.WriteInt(1234);
  ASSERT_EQ(writer.Save(), S_OK);
  const std::string first = TempDir::ReadFile("Scores.dat");
  // A second Save of the same writer must give identical bytes, so saving again scrambles the same
  // buffer the same way.
  ASSERT_EQ(writer.Save(), S_OK);
  EXPECT_EQ(TempDir::ReadFile("Scores.dat"), first);

  // Read without unscrambling, the first string comes back different, so the bytes on disk are not
  // plain.
  CPFileReader plain("scores.dat", false);
  ASSERT_EQ(plain.Load(), S_OK);
  EXPECT_NE(plain.ReadString(), "Ivan");
  CPFileReader reader("scores.dat", true);
  ASSERT_EQ(reader.Load(), S_OK);
  EXPECT_EQ(reader.ReadString(), "Ivan");
  EXPECT_EQ(reader.ReadInt(), 1234);
}

TEST_F(FileWriterTest, FailedSavesSayWhyAndKeepTheOldFile) {
  // The message names the path as given, backslash included.
  CPFileWriter missingDirectory("NoSuchDir\\file.txt", false);
  EXPECT_EQ(missingDirectory.Save(), E_FAIL);
  EXPECT_TRUE(log.Contains("Cannot write NoSuchDir\\file.txt: its directory does not exist"));

  // "config.cfg" made a directory by mistake: the report names the real fault.
  std::filesystem::create_directory("Actions.cfg");
  CPFileWriter directory("actions.cfg", false);
  EXPECT_EQ(directory.Save(), E_FAIL);
  EXPECT_TRUE(log.Contains("Cannot write actions.cfg: it is a directory\n")) << log.Text();

  // A leading .. would leave the game directory and is refused before anything is written.
  CPFileWriter outside("..\\escape.txt", false);
  EXPECT_EQ(outside.Save(), E_FAIL);
  EXPECT_TRUE(log.Contains("the path leaves the game directory"));

  // A disk that fills up mid-write: the file-size limit makes the write fail.
  TempDir::WriteFile("config.cfg", "keep me");
  // Limits file size to 4 bytes so the 12-byte write fails part way; SIGXFSZ is ignored first
  // because its default action ends the process, and ignoring it turns the overrun into a failed
  // write.
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  tiny.rlim_cur = 4;
  auto* previousHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  CPFileWriter writer("Config.cfg", false);
  writer.Write("new contents", 12);
  const HRESULT result = writer.Save();
  // Limit and handler are restored right after Save, before the log or file is read, so nothing
  // else runs under the 4-byte limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(result, E_FAIL);
  // The reason is the system's error text, and the path is the writer's spelling, not the
  // config.cfg it was mapped onto.
  EXPECT_TRUE(log.Contains("Cannot write Config.cfg: File too large")) << log.Text();
  // The old contents survive a failed write.
  EXPECT_EQ(TempDir::ReadFile("config.cfg"), "keep me");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "temporary file left behind: " << entry.path();
  }
}

TEST_F(FileWriterTest, SaveKeepsPermissionsAndSymbolicLinks) {
  TempDir::WriteFile("real.cfg", "old");
  chmod("real.cfg", 0600);
  std::filesystem::create_symlink("real.cfg", "config.cfg");
  CPFileWriter writer("config.cfg", false);
  writer.Write("new", 3);
  ASSERT_EQ(writer.Save(), S_OK);
  // The link itself remains and its target got the new bytes, keeping its 0600 mode.
  EXPECT_TRUE(std::filesystem::is_symlink("config.cfg"));
  EXPECT_EQ(TempDir::ReadFile("real.cfg"), "new");
  struct stat info;
  ASSERT_EQ(stat("real.cfg", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileWriterTest, SaveFollowsNoLinkOutOfTheGameFolder) {
  // The game folder is "game"; the files beside it are outside.
  TempDir::WriteFile("outside.cfg", "outside");
  TempDir::WriteFile("elsewhere/save0.sav", "elsewhere");
  std::filesystem::create_directory("game");
  std::filesystem::current_path("game");
  // Links made from inside game: one to a file outside, one dangling outside, a directory link
  // outside, and below one to a file within game.
  std::filesystem::create_symlink("../outside.cfg", "config.cfg");
  std::filesystem::create_symlink("../missing.cfg", "dangling.cfg");
  std::filesystem::create_symlink("../elsewhere", "Saves");
  TempDir::WriteFile("inner/real.cfg", "old");
  std::filesystem::create_symlink("inner/real.cfg", "linked.cfg");
  const struct {
    const char* path;
    HRESULT expected;
  } cases[] = {
      {"config.cfg", E_FAIL},
      {"dangling.cfg", E_FAIL},
      {"Saves\\save0.sav", E_FAIL},
      {"linked.cfg", S_OK},  // a link that stays inside is followed
  };
  for (const auto& c : cases) {
    CPFileWriter writer(c.path, false);
    writer.Write("new", 3);
    EXPECT_EQ(writer.Save(), c.expected) << c.path;
  }
  EXPECT_TRUE(log.Contains("Cannot write config.cfg: a link leads out of the game directory"))
      << log.Text();
  EXPECT_EQ(TempDir::ReadFile("../outside.cfg"), "outside");
  EXPECT_EQ(TempDir::ReadFile("../elsewhere/save0.sav"), "elsewhere");
  // A refused dangling link must not create its target outside.
  EXPECT_FALSE(std::filesystem::exists("../missing.cfg"));
  EXPECT_EQ(TempDir::ReadFile("inner/real.cfg"), "new");
}

TEST_F(FileWriterTest, FinderListsMatchingNamesOnTheDisk) {
  TempDir::WriteFile("Data/game1.dat", "");
  TempDir::WriteFile("Data/README", "");
  TempDir::WriteFile("Data/Sky.TGA", "");
  TempDir::WriteFile("Data/notes.txt", "");
  std::filesystem::create_directory("Data/Textures");

  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"data\\*.*", {"README", "Sky.TGA", "Textures/", "game1.dat", "notes.txt"}},
      {"DATA\\*.dat", {"game1.dat"}},
      {"data\\sky.tga", {"Sky.TGA"}},
      {"data/game?.DAT", {"game1.dat"}},
      {"data\\readme.*", {"README"}},
      {"data\\*s*", {"Sky.TGA", "Textures/", "notes.txt"}},
      {"data\\*.bmp", {}},
      {"missing\\*.*", {}},
      {"data\\", {}},
      {"..\\*.*", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Found(c.pattern), c.names) << c.pattern;
  }
  CPFindFiles finder("data\\*.txt");
  ASSERT_EQ(finder.First(), S_OK);
  // GetDiskPath gives the real on-disk spelling joined with forward slashes.
  EXPECT_EQ(finder.GetDiskPath(), "Data/notes.txt");
  EXPECT_FALSE(finder.Next());
  EXPECT_EQ(CPFindFiles("nothing\\*.*").First(), E_FAIL);
}

TEST(Wildcard, WindowsRules) {
  const struct {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"README", "*.*", true},
      {"a.b.c", "*.c", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"ABC.TXT", "abc.txt", true},
      {"abc", "abc.*", true},
      {"abc.d", "*.", false},
      {"", "*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

// No file the game writes can be run: an old file's execute bits are not
// copied, whatever else of its permissions stays.
TEST_F(FileWriterTest, WrittenFilesCarryNoExecuteBit) {
  TempDir::WriteFile("config.cfg", "#!/bin/sh\n");
  // 06755 also sets the set-user-id and set-group-id bits; the 07111 mask checks that those, the
  // sticky bit and every execute bit are cleared.
  chmod("config.cfg", 06755);
  for (const char* path : {"config.cfg", "Actions.cfg"}) {
    CPFileWriter writer(path, false);
    writer.Write("fullscreen = 0\n", 15);
    ASSERT_EQ(writer.Save(), S_OK) << path;
    struct stat info;
    ASSERT_EQ(stat(path, &info), 0);
    EXPECT_EQ(info.st_mode & 07111, 0u) << path;
  }
  struct stat info;
  ASSERT_EQ(stat("config.cfg", &info), 0);
  // What stays is the rest of the old mode: 0755 without its execute bits is 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// What stands at a file's place decides a save, and the log names it truly:
// a pipe is no file, a dangling link inside the folder makes the file it
// names, a link whose folder is missing and a loop of links are refused.
TEST_F(FileWriterTest, SavesThroughOddEntriesSayWhatIsThere) {
  std::filesystem::create_directories("Data/Saves");
  // A named pipe stands where a save file would go.
  ASSERT_EQ(mkfifo("Data/Saves/save0.sav", 0644), 0);
  std::filesystem::create_directory("inner");
  std::filesystem::create_symlink("inner/made.cfg", "config.cfg");
  // nowhere is never created, so this link's folder is missing.
  std::filesystem::create_symlink("nowhere/lost.cfg", "lost.cfg");
  std::filesystem::create_symlink("loop2.cfg", "loop1.cfg");
  std::filesystem::create_symlink("loop1.cfg", "loop2.cfg");
  const struct {
    const char* path;
    const char* logged;  // after "Cannot write <path>: "; empty when written
  } cases[] = {
      {"Data\\Saves\\save0.sav", "it is not a regular file"},
      {"config.cfg", ""},
      {"lost.cfg", "a link leads to a folder that does not exist"},
      {"loop1.cfg", "its links lead round in a loop"},
  };
  for (const auto& c : cases) {
    // Cleared for each case so the whole log text can be compared exactly.
    log.Clear();
    CPFileWriter writer(c.path, false);
    writer.Write("new", 3);
    const bool written = std::string(c.logged).empty();
    EXPECT_EQ(writer.Save(), written ? S_OK : E_FAIL) << c.path;
    EXPECT_EQ(log.Text(), written ? std::string()
                                  : "Cannot write " + std::string(c.path) + ": " + c.logged + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_symlink("config.cfg"));
  EXPECT_EQ(TempDir::ReadFile("inner/made.cfg"), "new");
  // A refused save must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}
