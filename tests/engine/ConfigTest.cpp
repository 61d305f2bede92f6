/*
 * Tests for CPConfig, the store that binds text keys to fields of the global g_Settings through
 * dators. It can read single lines or whole files into those fields, save every key as "key =
 * value" lines ending in CRLF, and note when settings changed since the last load or save. The
 * fixture resets g_Settings before and after each test, so every test starts from the defaults the
 * save test lists. Many tests reset g_Settings and build a fresh store per table case, so cases
 * cannot see each other's changes.
 */
#include "engine/PConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/Helpers.h"
#include "engine/PTextReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The fixture's TempDir lives as long as the test, and the tests read and write config.cfg with
// TempDir's helpers.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { g_Settings = CPSettings(); }
  void TearDown() override { g_Settings = CPSettings(); }

  // The saved file as key -> value, checking the line format on the way.
  static std::map<std::string, std::string> SavedLines(const std::string& text) {
    std::map<std::string, std::string> lines;
    size_t start = 0;
    // Lines are split only at "\r\n". A bare '\n' stays inside a line, and the check below flags
    // it.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = text.substr(start, end - start);
      const size_t separator = line.find(" = ");
      EXPECT_NE(separator, std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      // The key is the text before the first " = " and the value is everything after its three
      // characters. For example, "texlod = -1" gives "texlod" and "-1". A repeated key overwrites
      // the earlier entry, so the map alone cannot show duplicates.
      lines[line.substr(0, separator)] = line.substr(separator + 3);
    }
    // Holds only when the text ends with "\r\n". A trailing fragment without a line end leaves
    // start short of the size.
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
  }

  TempDir dir;
};

}  // namespace

TEST_F(ConfigTest, DefaultsOfEveryKeyAreSavedOneLineEach) {
  CPConfig config;
  // While a store exists, GetConfig returns that store.
  EXPECT_EQ(GetConfig(), &config);
  ASSERT_EQ(config.Save("config.cfg"), S_OK);
  const std::string text = TempDir::ReadFile("config.cfg");
  const std::map<std::string, std::string> expected = {
      {"screenWidth", "640"},  {"screenHeight", "480"},
      {"screenBPP", "16"},     {"fullScreen", "0"},
      {"weight_div", "0"},     {"static", "0"},
      {"rolling", "0"},        {"texlod", "-1"},
      {"quadlevels", "0"},     {"bboxes", "0"},
      {"channels", "2"},       {"frequency", "22050"},
      {"bitrate", "8"},        {"soundVolume", "0.5"},
      {"musicVolume", "0.5"},  {"mouse", "0"},
      {"plane", "0.5"},        {"cam_speed", "0"},
      {"distance", "200"},     {"startmenu", "1"},
      {"friction", "0.2"},     {"restitution", "0"},
      {"shadows", "1"},        {"bloom", "1"},
      {"lensflare", "1"},      {"dust", "1"},
      {"wheel", "1"},          {"psystems", "25"},
      {"weather", "1"},        {"blur", "1"},
      {"contrast", "1"},       {"aniso", "0"},
      {"scriptSeconds", "10"}, {"scriptMegabytes", "512"},
  };
  EXPECT_EQ(SavedLines(text), expected);
  // 34 line ends against 34 map entries proves each key is written exactly once, with no blank or
  // extra lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 34);
  // screenWidth must come first. 19 is the length of "screenWidth = 640\r\n": 11 + 3 + 3 + 2.
  EXPECT_EQ(text.substr(0, 19), "screenWidth = 640\r\n");
}

// A sign before a key with no value sets 1 ("+") or 0 ("-"), and a bare key also sets 0. When a
// value follows, the sign is ignored, so "-screenWidth=800" gives 800. Integer keys refuse
// exponents, trailing text and values past int32. Float keys refuse nan and values past float
// range, such as 1e40.
TEST_F(ConfigTest, LinesSetIntegerAndFloatKeys) {
  const struct {
    const char* line;
    const char* key;
    const char* value;  // the key's text afterwards
    bool read;          // false: the line is refused (and would be logged)
  } cases[] = {
      {"screenWidth=800", "screenWidth", "800", true},
      {"screenWidth = 1024\r", "screenWidth", "1024", true},
      {"+fullScreen", "fullScreen", "1", true},
      {"-startmenu", "startmenu", "0", true},
      {"bloom", "bloom", "0", true},  // a bare key sets 0
      {"+screenWidth = 800", "screenWidth", "800", true},
      {"-screenWidth=800", "screenWidth", "800", true},
      {"texlod = -2", "texlod", "-2", true},
      {"distance =   +300", "distance", "300", true},
      {"soundVolume=0.25", "soundVolume", "0.25", true},
      {"musicVolume = .75", "musicVolume", "0.75", true},
      {"mouse = -1.5e1", "mouse", "-15", true},
      {"+soundVolume", "soundVolume", "1", true},
      {"-musicVolume", "musicVolume", "0", true},
      {"static = 1", "static", "1", true},
      {"   ", "screenWidth", "640", true},
      // Values are whole numbers of their kind or nothing: the setting keeps
      // its value and the line is named in the log.
      {"frequency = 44100abc", "frequency", "22050", false},
      {"screenWidth = abc", "screenWidth", "640", false},
      {"screenWidth =", "screenWidth", "640", false},
      {"screenWidth = 1e3", "screenWidth", "640", false},
      {"screenWidth = 99999999999", "screenWidth", "640", false},
      {"aniso = 4x", "aniso", "0", false},
      {"plane = none", "plane", "0.5", false},
      {"soundVolume = nan", "soundVolume", "0.5", false},
      {"soundVolume = 1e40", "soundVolume", "0.5", false},
      {"fullScreen = 1 = 2", "fullScreen", "0", false},
      {" +fullScreen", "fullScreen", "0", false},    // a blank before the sign: no such key
      {"FullScreen = 1", "fullScreen", "0", false},  // keys are case-sensitive
      {"unknown = 5", "screenWidth", "640", false},
      {"=", "screenWidth", "640", false},
  };
  for (const auto& c : cases) {
    g_Settings = CPSettings();
    CPConfig config;
    std::string problem;
    // ParseLine reports success exactly when it leaves the problem text empty, and the next check
    // holds it to that.
    EXPECT_EQ(config.ParseLine(c.line, &problem), c.read) << c.line;
    EXPECT_EQ(problem.empty(), c.read) << c.line << ": " << problem;
    std::string text;
    // ToString reads the bound field back as text, so "-1.5e1" for a float key comes back as
    // "-15".
    config.GetDator(c.key)->ToString(text);
    EXPECT_EQ(text, c.value) << c.line;
  }
}

// What a player meets with a damaged or oddly saved file: every line that
// cannot be read is named with its number, everything else still applies.
TEST_F(ConfigTest, FilesNameEveryLineTheyCannotRead) {
  // Each case gives the file bytes, the exact log text in order, and the screenWidth expected
  // afterwards.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> logged;  // in order
    int32_t screenWidth;
  } cases[] = {
      {"a clean file logs nothing", "screenWidth = 800\r\n-startmenu\r\n\r\n", {}, 800},
      {"bad lines among good ones",
       "screenWidth = 800\r\nscreenHeight = tall\r\nnonsense\r\n// note\r\n",
       {"config.cfg: line 2: \"tall\" is no value for screenHeight; it keeps its value\n",
        "config.cfg: line 3: no setting is named \"nonsense\"; the line is skipped\n",
        "config.cfg: line 4: no setting is named \"// note\"; the line is skipped\n"},
       800},
      {"control bytes reach the log escaped",
       std::string("\x01\x02=\x7F\n", 5),
       {"config.cfg: line 1: no setting is named \"\\x01\\x02\"; the line is skipped\n"},
       640},
      {"an overlong line",
       "screenWidth = 800\n" + std::string(2000, '7') + "\n",
       {"config.cfg: line 2: longer than 1023 characters\n"},
       800},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFscreenWidth = 800\r\n", {}, 800},
      {"UTF-16 is not read",
       std::string("\xFF\xFEs\0=\0"
                   "8\0\r\0\n\0",
                   12),
       {"config.cfg is UTF-16 text, which the game does not read: save it as UTF-8; every "
        "setting keeps its value\n"},
       640},
  };
  // Lines are numbered from 1. A "// note" line is reported like any unknown key, and bytes below
  // 0x20 or at 0x7F appear as \xNN. A line over 1023 characters gets one message and none for its
  // contents. A UTF-8 byte-order mark is skipped silently, while a UTF-16 file gets one message
  // and nothing in it is applied.
  for (const auto& c : cases) {
    g_Settings = CPSettings();
    TempDir::WriteFile("config.cfg", c.text);
    // The capture is made before the store loads, so every message Load writes is caught.
    LogCapture log;
    CPConfig config;
    config.Load("config.cfg");
    std::string expected;
    for (const std::string& line : c.logged) {
      expected += line;
    }
    EXPECT_EQ(log.Text(), expected) << c.name;
    EXPECT_EQ(g_Settings.screenWidth, c.screenWidth) << c.name;
  }
}

// A file of junk is thousands of bad lines: the log names the first twenty
// and counts the rest.
TEST_F(ConfigTest, JunkFilesAreNamedLineByLineUpToABound) {
  std::string junk;
  for (int i = 0; i < 500; ++i) {
    // Every line starts with two bytes above 0x7F, so none of the 500 lines names a key.
    junk += "\x9A\xE3junk" + std::to_string(i) + "\n";
  }
  TempDir::WriteFile("config.cfg", junk);
  LogCapture log;
  CPConfig config;
  config.Load("config.cfg");
  EXPECT_TRUE(log.Contains("config.cfg: line 1: no setting is named \"\\x9A\\xE3junk0\""));
  EXPECT_TRUE(log.Contains("config.cfg: line 20: "));
  EXPECT_FALSE(log.Contains("config.cfg: line 21: "));
  // 500 bad lines minus the 20 named ones leaves the 480 counted in this single summary line.
  EXPECT_TRUE(log.Contains("config.cfg: 480 more lines skipped\n"));
  EXPECT_EQ(g_Settings.screenWidth, 640);
}

TEST_F(ConfigTest, DatorsConvertCompareAndStep) {
  int32_t number = 5;
  float real = 0.5f;
  CPIntDator intDator(&number);
  CPFloatDator floatDator(&real);
  EXPECT_STREQ(intDator.GetClassName(), "CPDator");
  EXPECT_STREQ(floatDator.GetClassName(), "CPDator");
  EXPECT_FALSE(intDator.IsList());
  EXPECT_FALSE(floatDator.IsList());

  // Add and Subtract parse their argument as the dator's type. "junk" fails to parse and leaves
  // the value alone.
  intDator.Add("3");
  EXPECT_EQ(number, 8);
  intDator.Subtract("10");
  EXPECT_EQ(number, -2);
  intDator.Add("junk");
  EXPECT_EQ(number, -2);
  number = INT32_MAX;
  // At INT32_MAX, adding 1 leaves the value unchanged instead of wrapping to INT32_MIN.
  intDator.Add("1");
  EXPECT_EQ(number, INT32_MAX);
  EXPECT_TRUE(intDator.Equals("2147483647"));
  // "2147483647.0" is not a whole number, so it compares unequal to the int even though it has the
  // same magnitude.
  EXPECT_TRUE(intDator.NotEquals("2147483647.0"));

  floatDator.Add("0.25");
  // 0.5, 0.25 and 0.75 are exact in binary, so exact float equality is sound here.
  EXPECT_EQ(real, 0.75f);
  floatDator.Subtract("1");
  EXPECT_EQ(real, -0.25f);
  EXPECT_TRUE(floatDator.Equals("-0.25"));
  floatDator.Set("1e-7");
  std::string text;
  floatDator.ToString(text);
  // Small floats are written in exponent form with a two-digit exponent.
  EXPECT_EQ(text, "1e-07");
}

namespace {

// Records what the store hands to a dator that takes lists.
class ListDator final : public CPDator {
 public:
  void Set(const std::string& value) override { calls += "=" + value + ";"; }
  void Add(const std::string& value) override { calls += "+" + value + ";"; }
  void Subtract(const std::string& value) override { calls += "-" + value + ";"; }
  void ToString(std::string& out) const override { out = calls; }
  bool IsList() const override { return true; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // Each call is recorded as its mode sign, the value and a ';', so the order and split of items
  // can be read back.
  std::string calls;
};

}  // namespace

// The store splits a list value at ';' and calls the dator once per item in the line's mode. Items
// are not trimmed, so "d; e" gives "-d" and "- e". An empty value still makes one Set call with
// "", and "+list" adds "1" as for switches.
TEST_F(ConfigTest, ListDatorsGetEveryItemByMode) {
  ListDator list;  // outlives the configuration that holds it
  CPConfig config;
  config.Register("list", &list);
  config.ParseLine("list = a;b");
  config.ParseLine("+list = c");
  config.ParseLine("-list=d; e");
  config.ParseLine("list =");
  config.ParseLine("+list");
  EXPECT_EQ(list.calls, "=a;=b;+c;-d;- e;=;+1;");
  // 34 built-in keys plus the registered "list".
  EXPECT_EQ(config.GetKeyCount(), 35u);
}

TEST_F(ConfigTest, SaveAndLoadRoundTrip) {
  {
    // The first store is destroyed at the end of this block, before the second store is made.
    CPConfig config;
    g_Settings.screenWidth = 1024;
    g_Settings.fullScreen = 1;
    g_Settings.soundVolume = 0.25f;
    g_Settings.texlod = -3;
    g_Settings.aniso = 8.0f;
    ASSERT_EQ(config.Save("Config.cfg"), S_OK);
  }
  g_Settings = CPSettings();
  CPConfig config;
  // The file was saved as "Config.cfg", so this load passes only if the name matches regardless of
  // case.
  config.Load("config.cfg");  // the same file whatever the case
  EXPECT_EQ(g_Settings.screenWidth, 1024);
  EXPECT_EQ(g_Settings.fullScreen, 1);
  EXPECT_EQ(g_Settings.soundVolume, 0.25f);
  EXPECT_EQ(g_Settings.texlod, -3);
  EXPECT_EQ(g_Settings.aniso, 8.0f);
  EXPECT_EQ(g_Settings.screenHeight, 480);
}

// Comments, unknown keys and section headers are skipped, a bare '\n' also ends a line, and the
// last line counts without a line end.
TEST_F(ConfigTest, LoadReadsSwitchLinesAndIgnoresTheRest) {
  TempDir::WriteFile("config.cfg",
                     "+fullScreen\r\n"
                     "-startmenu\r\n"
                     "// a comment names no key\r\n"
                     "screenWidth = 800\r\n"
                     "\r\n"
                     "somethingElse = 3\r\n"
                     "[section]\n"
                     "screenHeight = 600");  // no final line end
  CPConfig config;
  config.Load("CONFIG.CFG");
  EXPECT_EQ(g_Settings.fullScreen, 1);
  EXPECT_EQ(g_Settings.startmenu, 0);
  EXPECT_EQ(g_Settings.screenWidth, 800);
  EXPECT_EQ(g_Settings.screenHeight, 600);

  ASSERT_EQ(config.Save("config.cfg"), S_OK);
  const std::string text = TempDir::ReadFile("config.cfg");
  // Save writes only registered keys, so the 34 lines hold the loaded values and "somethingElse"
  // from the file is gone.
  EXPECT_EQ(SavedLines(text).size(), 34u);
  EXPECT_EQ(text.find("somethingElse"), std::string::npos);
  EXPECT_NE(text.find("fullScreen = 1\r\n"), std::string::npos);
}

// The shell writes the file as soon as a setting changes; a UTF-16 file,
// which may hold the player's settings, waits for a change.
TEST_F(ConfigTest, ChangesSinceTheLastReadOrWriteAreKnown) {
  TempDir::WriteFile("config.cfg", "screenWidth = 800\r\n");
  CPConfig config;
  EXPECT_FALSE(config.HasUnsavedChanges());
  config.Load("config.cfg");
  EXPECT_FALSE(config.HasUnsavedChanges());
  // The change goes straight to g_Settings, not through the store, so the store must compare
  // current values with those at its last load or save.
  g_Settings.soundVolume = 0.25f;
  EXPECT_TRUE(config.HasUnsavedChanges());
  ASSERT_EQ(config.Save("config.cfg"), S_OK);
  EXPECT_FALSE(config.HasUnsavedChanges());
  g_Settings.soundVolume = std::nanf("");
  ASSERT_EQ(config.Save("config.cfg"), S_OK);
  // NaN never equals itself, so a plain comparison would report this saved NaN as changed forever.
  EXPECT_FALSE(config.HasUnsavedChanges()) << "a NaN is unchanged once saved";

  // A big-endian UTF-16 mark is refused like the little-endian one.
  TempDir::WriteFile("config.cfg", std::string("\xFE\xFF\0s", 4));
  CPConfig refused;
  refused.Load("config.cfg");
  EXPECT_TRUE(refused.IsFileRefused());
  // Nothing was read, yet the refusal alone does not count as a change, so the file is left alone
  // until a setting changes.
  EXPECT_FALSE(refused.HasUnsavedChanges());
  g_Settings.bloom = 0;
  ASSERT_EQ(refused.Save("config.cfg"), S_OK);
  // Saving after a change overwrites the refused file and clears the refusal.
  EXPECT_FALSE(refused.IsFileRefused());
}

TEST_F(ConfigTest, MissingFileKeepsTheDefaults) {
  CPConfig config;
  config.Load("config.cfg");
  EXPECT_EQ(g_Settings.startmenu, 1);
  EXPECT_EQ(g_Settings.screenWidth, 640);
}

// Each case must leave screenWidth and screenHeight at their defaults. A key after a NUL, a key in
// the tail of an overlong line, an overlong line at the end of the file, and a directory named
// config.cfg must all apply nothing.
TEST_F(ConfigTest, MalformedFilesChangeOnlyWhatTheyNameCleanly) {
  const std::string longValue(2000, '7');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"binary garbage", std::string("\0\xff\x01=\n=\n+\n-\n==\n\x80screenWidth", 24)},
      {"overlong line with a key in its tail",
       "screenHeight = " + longValue + std::string(1100, ' ') + "screenWidth = 1\n"},
      {"overlong line at the end", "screenWidth=" + longValue},
      {"NUL in a key", std::string("screen\0Width = 1\n", 17)},
      {"directory instead of a file", ""},
  };
  for (const auto& c : cases) {
    g_Settings = CPSettings();
    // Clears the previous case's file or directory before this case writes its own.
    std::filesystem::remove_all("config.cfg");
    if (std::string(c.name) == "directory instead of a file") {
      std::filesystem::create_directory("config.cfg");
    } else {
      TempDir::WriteFile("config.cfg", c.text);
    }
    CPConfig config;
    config.Load("config.cfg");
    EXPECT_EQ(g_Settings.screenWidth, 640) << c.name;
    EXPECT_EQ(g_Settings.screenHeight, 480) << c.name;
  }
}

TEST_F(ConfigTest, ReleaseKeysKeepsTheBindings) {
  CPConfig config;
  CPDator* width = config.GetDator("screenWidth");
  ASSERT_NE(width, nullptr);
  // The dator for screenWidth has a counter above zero while the store holds it.
  EXPECT_GT(width->GetCounter(), 0);
  // ReleaseKeys leaves every key bound. The same dator comes back afterwards and still writes into
  // g_Settings.
  config.ReleaseKeys();
  config.ParseLine("screenWidth = 320");
  EXPECT_EQ(g_Settings.screenWidth, 320);
  EXPECT_EQ(config.GetDator("screenWidth"), width);
}

TEST_F(ConfigTest, StoresComeAndGoWithoutLeaking) {
  const size_t before = GetLiveObjectCount();
  for (int i = 0; i < 20; ++i) {
    CPConfig config;
    config.ParseLine("+fullScreen");
  }
  // Twenty stores made and destroyed leave the live object count where it started. Once the last
  // one is gone, GetConfig returns null.
  EXPECT_EQ(GetLiveObjectCount(), before);
  EXPECT_EQ(GetConfig(), nullptr);
}
