/*
 * Tests how CPFileReader finds game files, first on disk and then in pack archives mounted by
 * MountPackFiles into the global g_PackArchives, and then its typed reads. Each test builds packs
 * in memory with BuildPackArchive and writes them as data/gameN.dat. It then calls MountPackFiles
 * before any Load, because the search only sees archives mounted so far. Files written by relative
 * path land under dir.Path(), as the absolute path in the refusal test shows. Captured log text
 * lets tests check the reason given for each failure.
 */
#include "engine/files/PFileReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/PEventCounts.h"
#include "pack/PackWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class FileReaderTest : public ::testing::Test {
 protected:
  // g_PackArchives is global, so it is cleared before and after each test; otherwise archives
  // mounted by an earlier test would still be searched.
  void SetUp() override { g_PackArchives.clear(); }
  void TearDown() override { g_PackArchives.clear(); }

  // ASSERT inside a void helper returns only from the helper, not the test; the builder's error
  // text is printed on failure.
  static void WritePack(const std::string& path, const PackNode& root) {
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(BuildPackArchive(root, archive, error)) << error;
    TempDir::WriteFile(path, archive);
  }
  static void WritePack(const std::string& path,
                        const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    // Files go under a root directory "Data", so "Textures/sky.tga" is found as
    // "Data\\Textures\\sky.tga".
    WritePack(path, PackTreeFromFiles("Data", files));
  }

  // The loaded bytes as text, or "<fail>" when the load fails.
  static std::string Load(const std::string& path, bool scrambled = false) {
    CPFileReader reader(path, scrambled);
    if (Failed(reader.Load())) {
      // A failed load must leave the reader's size at zero.
      EXPECT_EQ(reader.GetSize(), 0u);
      return "<fail>";
    }
    // The size is passed explicitly, so binary data with NUL bytes is compared whole.
    return std::string(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
  }

  TempDir dir;
  LogCapture log;
};

}  // namespace

TEST_F(FileReaderTest, DiskCopyComesBeforeThePackAndIsNotUnscrambled) {
  WritePack("data/game1.dat",
            {{"Textures/sky.tga", Bytes("from pack")}, {"Textures/only.tga", Bytes("pack only")}});
  TempDir::WriteFile("data/textures/sky.tga", "from disk");
  ASSERT_EQ(MountPackFiles(), S_OK);

  // Lookup ignores case on disk: "Sky.TGA" finds data/textures/sky.tga, even though the pack holds
  // the same key.
  EXPECT_EQ(Load("Data\\Textures\\Sky.TGA"), "from disk");
  EXPECT_EQ(Load("Data\\Textures\\Only.tga"), "pack only");
  EXPECT_EQ(Load("data/textures/only.tga"), "pack only");  // "/" finds "\" keys too
  EXPECT_EQ(Load("Data\\Textures\\none.tga"), "<fail>");
}

TEST_F(FileReaderTest, HigherPackNumberIsSearchedFirst) {
  const struct {
    const char* low;
    const char* high;
  } cases[] = {{"data/game1.dat", "data/game2.dat"}, {"data/game9.dat", "data/game10.dat"}};
  for (const auto& c : cases) {
    // Removing data keeps the previous case's packs from being mounted alongside the new ones.
    std::filesystem::remove_all("data");
    WritePack(c.low, {{"a.txt", Bytes(c.low)}, {"low.txt", Bytes("low")}});
    WritePack(c.high, {{"a.txt", Bytes(c.high)}});
    ASSERT_EQ(MountPackFiles(), S_OK);
    EXPECT_EQ(Load("Data\\a.txt"), c.high);
    // A key found only in the lower pack is still reached: the search goes on through every
    // archive.
    EXPECT_EQ(Load("Data\\low.txt"), "low");
  }
}

TEST_F(FileReaderTest, OnlyGameNDatFilesAreMountedInDescendingNumberOrder) {
  const PackNode tree = PackTreeFromFiles("Data", {{"x.txt", Bytes("x")}});
  for (const char* name : {"game1.dat", "Game1.dat", "game1.bak", "game.dat", "game12.dat",
                           "game3xdat", "gamefoo.dat", "other.dat"}) {
    WritePack(std::string("DATA/") + name, tree);  // the directory is found ignoring case
  }
  std::filesystem::create_directory("DATA/game5.dat");  // directories are skipped
  ASSERT_EQ(MountPackFiles(), S_OK);

  std::vector<std::pair<std::string, int32_t>> mounted;
  for (const CPPackArchive& archive : g_PackArchives) {
    mounted.emplace_back(archive.path, archive.number);
    // Each mounted archive holds the single key of tree.
    EXPECT_EQ(archive.entries.size(), 1u) << archive.path;
  }
  ASSERT_EQ(mounted.size(), 5u);
  EXPECT_EQ(mounted[0], std::make_pair(std::string("Data\\game12.dat"), 12));
  EXPECT_EQ(mounted[1], std::make_pair(std::string("Data\\game3xdat"), 3));
  EXPECT_EQ(mounted[2], std::make_pair(std::string("Data\\game1.dat"), 1));
  EXPECT_EQ(mounted[3].second, 0);  // game.dat and gamefoo.dat, in either order
  EXPECT_EQ(mounted[4].second, 0);
}

TEST_F(FileReaderTest, NoDataDirectoryMountsNothing) {
  // A missing data directory is not an error: the call returns S_OK and mounts nothing.
  EXPECT_EQ(MountPackFiles(), S_OK);
  EXPECT_TRUE(g_PackArchives.empty());
}

TEST_F(FileReaderTest, ScrambledAndPlainReads) {
  // Byte i is i * 7 modulo 256, so the 5000 bytes vary. The ASSERT_NE below makes sure scrambling
  // changed them; otherwise the unscrambled reads would prove nothing.
  std::vector<uint8_t> plain(5000);
  for (size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<uint8_t>(i * 7);
  }
  std::vector<uint8_t> scrambled = plain;
  ScrambleBuffer(scrambled);
  ASSERT_NE(scrambled, plain);
  TempDir::WriteFile("scores.dat", scrambled);
  WritePack("data/game1.dat", {{"blob.bin", plain}});
  ASSERT_EQ(MountPackFiles(), S_OK);

  const std::string plainText(plain.begin(), plain.end());
  const std::string scrambledText(scrambled.begin(), scrambled.end());
  // With the flag set, a disk file is unscrambled on load; without it, the raw scrambled bytes
  // come back.
  EXPECT_EQ(Load("Scores.dat", true), plainText);
  EXPECT_EQ(Load("Scores.dat", false), scrambledText);
  // Pack entries are unscrambled whatever the flag says.
  EXPECT_EQ(Load("data\\blob.bin", false), plainText);
  EXPECT_EQ(Load("data\\blob.bin", true), plainText);

  // The key position restarts with every buffer.
  std::vector<uint8_t> twice = plain;
  // The buffer is scrambled in pieces of 100 and 4900 bytes and unscrambled with the same split,
  // so the key position lines up on both sides.
  ScrambleBuffer(twice.data(), 100);
  ScrambleBuffer(twice.data() + 100, twice.size() - 100);
  UnscrambleBuffer(twice.data(), 100);
  UnscrambleBuffer(twice.data() + 100, twice.size() - 100);
  EXPECT_EQ(twice, plain);
}

TEST_F(FileReaderTest, IndexKeys) {
  // A root that is a single file makes exactly one key, its own name.
  WritePack("data/game1.dat", PackNode::File("ReadMe.txt", Bytes("root file")));
  // Nested directories, an empty directory and a directory named twice in two
  // spellings, whose files share one folder of keys.
  WritePack("data/game2.dat",
            PackNode::Directory(
                "Data", {PackNode::Directory("Meshes", {PackNode::File("Car.p3d", Bytes("1"))}),
                         PackNode::Directory("Empty"),
                         PackNode::Directory("meshes", {PackNode::File("Bus.P3D", Bytes("2"))}),
                         PackNode::File("top.txt", Bytes("top"))}));
  ASSERT_EQ(MountPackFiles(), S_OK);
  // The higher number comes first, so game2 is at index 0 and game1 at index 1.
  ASSERT_EQ(g_PackArchives.size(), 2u);
  const PackEntryMap& root = g_PackArchives[1].entries;
  ASSERT_EQ(root.size(), 1u);
  // Keys are stored lowercase, whatever the spelling in the index.
  EXPECT_EQ(root.begin()->first, "readme.txt");
  const PackEntryMap& nested = g_PackArchives[0].entries;
  // Meshes and meshes share the folder "data\\meshes\\", so the three keys are the two meshes and
  // top.txt. The empty directory adds no key.
  EXPECT_EQ(nested.size(), 3u);
  EXPECT_TRUE(nested.count("data\\top.txt"));

  EXPECT_EQ(Load("README.TXT"), "root file");
  EXPECT_EQ(Load("Data\\Meshes\\Car.p3d"), "1");
  EXPECT_EQ(Load("Data\\Meshes\\bus.p3d"), "2");
  EXPECT_EQ(Load("Data\\Top.txt"), "top");
}

// Index names written with "/" are folded to "\" like the paths looked up.
TEST_F(FileReaderTest, SlashesInIndexNamesAreFolded) {
  // The slash inside "Textures/Slash.tga" and inside "Meshes/Cars" is folded, so both become
  // nested keys.
  WritePack(
      "data/game1.dat",
      PackNode::Directory(
          "Data", {PackNode::File("Textures/Slash.tga", Bytes("slash")),
                   PackNode::Directory("Meshes/Cars", {PackNode::File("car.p3d", Bytes("car"))})}));
  ASSERT_EQ(MountPackFiles(), S_OK);
  const PackEntryMap& entries = g_PackArchives[0].entries;
  EXPECT_TRUE(entries.count("data\\textures\\slash.tga"));
  EXPECT_TRUE(entries.count("data\\meshes\\cars\\car.p3d"));
  for (const char* path :
       {"Data\\Textures\\Slash.TGA", "data/textures/slash.tga", "Data\\Meshes\\Cars\\Car.p3d"}) {
    EXPECT_NE(Load(path), "<fail>") << path;
  }
}

// A disk file that exists but cannot be opened leaves the search to the packs.
// Root opens every file, so the read runs in a child that gives that up.
TEST_F(FileReaderTest, AnUnreadableDiskFileFallsThroughToThePacks) {
  WritePack("data/game1.dat", {{"Textures/locked.tga", Bytes("from pack")}});
  TempDir::WriteFile("data/textures/locked.tga", "from disk");
  ASSERT_EQ(MountPackFiles(), S_OK);
  namespace fs = std::filesystem;
  // Others get read and execute on the folders so the child, after dropping to user 65534, can
  // still reach the file. The file itself gets no permissions, so opening it fails even though it
  // exists.
  for (const fs::path& folder : {dir.Path(), fs::path("data"), fs::path("data/textures")}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions("data/textures/locked.tga", fs::perms::none);
  // EXPECT_EXIT runs the body in a child, so dropping privileges does not affect the rest of the
  // tests. std::_Exit ends the child without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
          std::_Exit(2);
        }
        std::_Exit(Load("Data\\Textures\\Locked.tga") == "from pack" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FileReaderTest, EmptyDiskFileLoadsWithSizeZero) {
  TempDir::WriteFile("empty.txt", "");
  CPFileReader reader("Empty.txt", false);
  // An empty file still loads with S_OK. The first ReadInt then runs past the end, returns 0 and
  // sets the error.
  EXPECT_EQ(reader.Load(), S_OK);
  EXPECT_EQ(reader.GetSize(), 0u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadInt(), 0);
  EXPECT_TRUE(reader.HasError());
}

TEST_F(FileReaderTest, TypedReads) {
  // The bytes are little-endian: 0x12345678, then -1. The float is copied in the machine's own
  // layout.
  std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff};
  const float half = 0.5f;
  uint8_t floatBytes[4];
  std::memcpy(floatBytes, &half, 4);
  bytes.insert(bytes.end(), floatBytes, floatBytes + 4);
  // A string of 5 bytes holding a NUL, then an empty string, then two raw bytes.
  const uint8_t strings[] = {5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0, 0, 0, 0, 0xAB, 0xCD};
  bytes.insert(bytes.end(), std::begin(strings), std::end(strings));
  TempDir::WriteFile("layout.bin", bytes);

  CPFileReader reader("layout.bin", false);
  ASSERT_EQ(reader.Load(), S_OK);
  EXPECT_EQ(reader.ReadInt(), 0x12345678);
  EXPECT_EQ(reader.ReadInt(), -1);
  EXPECT_EQ(reader.ReadFloat(), 0.5f);
  EXPECT_EQ(reader.ReadString(), "ab");
  EXPECT_EQ(reader.GetPosition(), 21u);  // past all five bytes
  EXPECT_EQ(reader.ReadString(), "");
  uint8_t raw[2];
  EXPECT_EQ(reader.Read(raw, 2), S_OK);
  EXPECT_EQ(raw[0], 0xAB);
  EXPECT_EQ(raw[1], 0xCD);
  EXPECT_TRUE(reader.AtEnd());
  // Ending exactly at the end of the data is not an error.
  EXPECT_FALSE(reader.HasError());

  // A second load starts again at the beginning.
  ASSERT_EQ(reader.Load(), S_OK);
  EXPECT_EQ(reader.ReadInt(), 0x12345678);
}

// Every case ends with the position at the end of the file. A short int moves to byte 2. A length
// of -2 or 0x40000000 is refused, and the position jumps to the end, 8 or 5. A length cut to two
// bytes stops at 2.
TEST_F(FileReaderTest, ReadsPastTheEndGiveZerosAndAStickyError) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int ints;            // ReadInt calls before the string
    size_t endPosition;  // after the string
  } cases[] = {
      {"short int", {1, 2}, 1, 2},
      {"negative string length", {0xfe, 0xff, 0xff, 0xff, 'a', 'b', 'c', 'd'}, 0, 8},
      {"string longer than the file", {0x00, 0x00, 0x00, 0x40, 'a'}, 0, 5},
      {"string length cut short", {3, 0}, 0, 2},
  };
  for (const auto& c : cases) {
    TempDir::WriteFile("bad.bin", c.bytes);
    CPFileReader reader("bad.bin", false);
    ASSERT_EQ(reader.Load(), S_OK) << c.name;
    for (int i = 0; i < c.ints; ++i) {
      EXPECT_EQ(reader.ReadInt(), 0) << c.name;
    }
    EXPECT_EQ(reader.ReadString(), "") << c.name;
    EXPECT_TRUE(reader.HasError()) << c.name;
    EXPECT_EQ(reader.GetPosition(), c.endPosition) << c.name;
    EXPECT_TRUE(reader.AtEnd()) << c.name;
  }

  TempDir::WriteFile("three.bin", "xyz");
  CPFileReader reader("three.bin", false);
  ASSERT_EQ(reader.Load(), S_OK);
  uint8_t out[6];
  std::memset(out, 0x55, sizeof(out));
  // Asking for 6 bytes when only 3 remain fails and zeroes all 6 output bytes; none of "xyz" is
  // copied.
  EXPECT_EQ(reader.Read(out, 6), E_FAIL);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(6, 0));
  // The error is sticky: later reads still return zero and HasError stays true.
  EXPECT_EQ(reader.ReadFloat(), 0.0f);
  EXPECT_TRUE(reader.HasError());
}

TEST_F(FileReaderTest, PathsLeavingTheGameDirectoryAreRefused) {
  TempDir::WriteFile("inside/secret.txt", "secret");
  std::filesystem::create_directory("game");
  // The working directory moves into "game", so "..\\inside" and the absolute path point at a real
  // file outside it. The refusal therefore does not depend on the file being missing.
  std::filesystem::current_path("game");
  WritePack("data/game1.dat", {{"x.txt", Bytes("x")}});
  ASSERT_EQ(MountPackFiles(), S_OK);
  const std::string absolute = (dir.Path() / "inside" / "secret.txt").string();
  for (const std::string& path : {std::string("..\\inside\\secret.txt"),
                                  std::string("data\\..\\..\\inside\\secret.txt"), absolute}) {
    log.Clear();
    EXPECT_EQ(Load(path), "<fail>") << path;
    EXPECT_TRUE(log.Contains("Refused to read")) << path;
  }
  // Ordinary relative paths still load from game/data after the move.
  EXPECT_EQ(Load("Data\\X.txt"), "x");
}

TEST_F(FileReaderTest, APackThatCannotDeliverLeavesTheSearchToTheNext) {
  enum class Damage { Deleted, Truncated };
  for (Damage damage : {Damage::Deleted, Damage::Truncated}) {
    std::filesystem::remove_all("data");
    WritePack("data/game1.dat", {{"a.txt", Bytes("from game1")}});
    WritePack("data/game2.dat", {{"a.txt", Bytes("from game2, longer")}});
    ASSERT_EQ(MountPackFiles(), S_OK);
    // Both kinds of damage happen after mounting: the archive is deleted, or shortened by 4 bytes,
    // so its index no longer matches the file on disk.
    if (damage == Damage::Deleted) {
      std::filesystem::remove("data/game2.dat");
    } else {
      std::filesystem::resize_file("data/game2.dat",
                                   std::filesystem::file_size("data/game2.dat") - 4);
    }
    log.Clear();
    EXPECT_EQ(Load("data\\a.txt"), "from game1");
    // The log names the path as asked and the archive that failed, before the search moves on to
    // game1.
    EXPECT_TRUE(log.Contains("Cannot read data\\a.txt from Data\\game2.dat")) << log.Text();
  }
}

// The tour's count of pack reads: an entry read whole from an archive, and
// nothing else (a disk copy, a missing file, an archive that cannot deliver).
TEST_F(FileReaderTest, OnlyAnEntryReadFromAPackIsCounted) {
  WritePack("data/game1.dat", {{"packed.txt", Bytes("packed")}, {"both.txt", Bytes("pack")}});
  WritePack("data/game2.dat", {{"broken.txt", Bytes("from game2")}});
  TempDir::WriteFile("data/both.txt", "disk");
  ASSERT_EQ(MountPackFiles(), S_OK);
  // game2 is removed after mounting, so broken.txt has an index entry that cannot be read.
  std::filesystem::remove("data/game2.dat");
  struct Case {
    const char* path;
    int64_t counted;
  };
  for (const Case& c : {Case{"data\\both.txt", 0}, Case{"data\\none.txt", 0},
                        Case{"data\\broken.txt", 0}, Case{"data\\packed.txt", 1}}) {
    SCOPED_TRACE(c.path);
    // Start and Finish wrap each case, so a count from one case does not carry into the next.
    CPEventCounts::Start("counts.txt");
    Load(c.path);
    EXPECT_EQ(CPEventCounts::Snapshot()["pack.read"], c.counted);
    CPEventCounts::Finish();
  }
}

TEST_F(FileReaderTest, MalformedPacksAreNotMountedAndSayWhy) {
  // Builds raw index records from (name, offset, size, children) tuples; offset -1 marks a
  // directory, as throughout these cases.
  auto index = [](std::initializer_list<std::tuple<std::string, int32_t, uint32_t, int32_t>> rs) {
    std::vector<uint8_t> out;
    for (const auto& [name, offset, size, children] : rs) {
      AppendIndexRecord(out, name, offset, size, children);
    }
    return out;
  };
  // 100 directories, each holding the next one, end in a file; the mount refuses this as too deep.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 100; ++i) {
    AppendIndexRecord(deep, "d", -1, 0, 1);
  }
  AppendIndexRecord(deep, "f", 0, 0, 0);
  std::vector<uint8_t> longName;
  AppendIndexRecord(longName, "x", 0, 1, 0);
  longName[0] = 0xff;  // name length 255 in a 17-byte index
  std::vector<uint8_t> cut = index({{"Data", -1, 0, 1}, {"a.txt", 0, 1, 0}});
  // Removing the last 3 bytes cuts the final record short.
  cut.resize(cut.size() - 3);

  // A pack header is a magic number followed by an index size. Each case damages one part of a
  // pack and expects its own reason in the log.
  const struct {
    const char* name;
    std::vector<uint8_t> archive;
    const char* reason;
  } cases[] = {
      {"wrong magic", {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}, "wrong magic"},
      {"header cut short", {0xC4, 0x27, 0x16}, "too short"},
      {"index size beyond the file",
       {0xC4, 0x27, 0x16, 0xAF, 0xff, 0xff, 0xff, 0x7f},
       "exceeds the file"},
      {"empty index", WrapPackIndex({}, {}), "past the end of the index"},
      {"name length beyond the index", WrapPackIndex(longName, {0}), "name length 255"},
      {"record cut short", WrapPackIndex(cut, {0}), "past the end of the index"},
      {"child count beyond the index",
       WrapPackIndex(index({{"Data", -1, 0, 0x7fffffff}, {"a", 0, 0, 0}}), {}), "child count"},
      {"entry beyond the file", WrapPackIndex(index({{"a.txt", 0, 100, 0}}), {1, 2, 3}),
       "outside the pack"},
      {"entry offset beyond the file", WrapPackIndex(index({{"a.txt", 0x7ffffff0, 1, 0}}), {1}),
       "outside the pack"},
      {"nesting too deep", WrapPackIndex(deep, {}), "too deep"},
      {"key given twice",
       WrapPackIndex(index({{"Data", -1, 0, 2}, {"a.txt", 0, 1, 0}, {"a.txt", 0, 1, 0}}), {1}),
       "entry \"data\\a.txt\" is given twice"},
      {"key given twice once folded",
       WrapPackIndex(index({{"Data", -1, 0, 2}, {"Sub\\A.txt", 0, 1, 0}, {"sub/a.TXT", 0, 1, 0}}),
                     {1}),
       "entry \"data\\sub\\a.txt\" is given twice"},
      {"parent in a file name",
       WrapPackIndex(index({{"Data", -1, 0, 1}, {"..\\config.cfg", 0, 1, 0}}), {1}),
       "entry \"data\\..\\config.cfg\" names a path outside the game directory"},
      {"parent as a directory",
       WrapPackIndex(index({{"Data", -1, 0, 1}, {"..", -1, 0, 1}, {"x.txt", 0, 1, 0}}), {1}),
       "entry \"data\\..\\x.txt\" names a path outside the game directory"},
      {"absolute", WrapPackIndex(index({{"/etc/passwd", 0, 1, 0}}), {1}),
       "entry \"\\etc\\passwd\" names a path outside the game directory"},
      {"root without a name", WrapPackIndex(index({{"", -1, 0, 1}, {"x.txt", 0, 1, 0}}), {1}),
       "entry \"\\x.txt\" names a path outside the game directory"},
      {"drive letter", WrapPackIndex(index({{"C:\\x.txt", 0, 1, 0}}), {1}),
       "entry \"c:\\x.txt\" names a path outside the game directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("data");
    TempDir::WriteFile("data/game1.dat", c.archive);
    WritePack("data/game2.dat", {{"good.txt", Bytes("good")}});
    log.Clear();
    // One bad pack makes the call return E_FAIL. The good pack still mounts and the bad one is
    // kept with no entries, so good.txt still loads.
    EXPECT_EQ(MountPackFiles(), E_FAIL) << c.name;
    ASSERT_EQ(g_PackArchives.size(), 2u) << c.name;
    EXPECT_TRUE(g_PackArchives[1].entries.empty()) << c.name;
    EXPECT_TRUE(log.Contains("Pack archive Data\\game1.dat not mounted")) << c.name;
    EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": " << log.Text();
    EXPECT_EQ(Load("data\\good.txt"), "good") << c.name;
  }
}

TEST_F(FileReaderTest, NegativeChildCountIsAnEmptyDirectory) {
  std::vector<uint8_t> plain;
  // A child count of -5 is read as an empty directory, not as an error.
  AppendIndexRecord(plain, "Data", -1, 0, -5);
  TempDir::WriteFile("data/game1.dat", WrapPackIndex(plain, {}));
  EXPECT_EQ(MountPackFiles(), S_OK);
  ASSERT_EQ(g_PackArchives.size(), 1u);
  EXPECT_TRUE(g_PackArchives[0].entries.empty());
}
