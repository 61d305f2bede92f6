#include "engine/PXmlDocument.h"

#include <gtest/gtest.h>

#include "engine/files/PFileReader.h"
#include "pack/PackWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { g_PackArchives.clear(); }
  void TearDown() override { g_PackArchives.clear(); }

  TempDir dir;
  LogCapture log;
};

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "<a>";
  }
  for (int i = 0; i < depth; ++i) {
    text += "</a>";
  }
  return text;
}

}  // namespace

TEST_F(XmlDocumentTest, DiskAndPackDescriptionsLoad) {
  TempDir::WriteFile("data/descriptions/crate.xml",
                     "<?xml version=\"1.0\"?>\r\n<object name=\"crate\" mass=\"12.5\"/>\r\n");
  const std::string car = "<car><engine power=\"300\"/></car>";
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(BuildPackArchive(
      PackTreeFromFiles("Data", {{"Descriptions/car.xml", {car.begin(), car.end()}}}), archive,
      error));
  TempDir::WriteFile("data/game1.dat", archive);
  ASSERT_EQ(MountPackFiles(), S_OK);

  CPXmlDocument document;
  ASSERT_TRUE(document.LoadFile("Data\\Descriptions\\Crate.xml"));
  double mass = 0;
  EXPECT_EQ(document.RootElement()->QueryDoubleAttribute("mass", &mass), TIXML_SUCCESS);
  EXPECT_EQ(mass, 12.5);

  // Pack only, named with capitals: found, and the document keeps the capitals.
  ASSERT_TRUE(document.LoadFile("Data\\Descriptions\\CAR.xml"));
  EXPECT_STREQ(document.Value(), "Data\\Descriptions\\CAR.xml");
  EXPECT_STREQ(document.RootElement()->Value(), "car");
  EXPECT_EQ(document.RootElement()->NextSiblingElement(), nullptr);  // the crate is gone
  int power = 0;
  document.RootElement()->FirstChildElement("engine")->QueryIntAttribute("power", &power);
  EXPECT_EQ(power, 300);
}

TEST_F(XmlDocumentTest, FailuresLeaveTheRightError) {
  TempDir::WriteFile("empty.xml", "");
  TempDir::WriteFile("broken.xml", "<a><b></a>");
  TempDir::WriteFile("good.xml", "<a/>");
  CPXmlDocument document;

  EXPECT_FALSE(document.LoadFile("broken.xml"));
  EXPECT_TRUE(document.Error());
  EXPECT_NE(document.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);

  EXPECT_FALSE(document.LoadFile("missing.xml"));
  EXPECT_EQ(document.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
  EXPECT_EQ(document.FirstChild(), nullptr);

  ASSERT_TRUE(document.LoadFile("good.xml"));
  EXPECT_FALSE(document.LoadFile("empty.xml"));
  EXPECT_FALSE(document.Error());
  EXPECT_EQ(document.FirstChild(), nullptr);
  EXPECT_STREQ(document.Value(), "empty.xml");

  // An empty file sets no error of its own, and does not hide the last one.
  EXPECT_FALSE(document.LoadFile("broken.xml"));
  const int brokenError = document.ErrorId();
  EXPECT_FALSE(document.LoadFile("empty.xml"));
  EXPECT_TRUE(document.Error());
  EXPECT_EQ(document.ErrorId(), brokenError);
  // The location is reset to row and column -1, which TinyXML shows one-based.
  EXPECT_EQ(document.Row(), 0);
  EXPECT_EQ(document.Column(), 0);
}

// Descriptions saved by Windows editors: a UTF-8 byte-order mark reads as
// nothing; UTF-16 is refused by name.
TEST_F(XmlDocumentTest, DescriptionsSavedByWindowsEditors) {
  TempDir::WriteFile("marked.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?><car power=\"3\"/>");
  TempDir::WriteFile("wide.xml", std::string("\xFF\xFE<\0c\0/\0>\0", 10));
  CPXmlDocument document;
  ASSERT_TRUE(document.LoadFile("marked.xml"));
  EXPECT_STREQ(document.RootElement()->Value(), "car");
  EXPECT_EQ(log.Text(), "");
  EXPECT_FALSE(document.LoadFile("wide.xml"));
  EXPECT_TRUE(document.Error());
  EXPECT_TRUE(log.Contains("wide.xml is UTF-16 text, which the game does not read")) << log.Text();
}

// Every failure says which file and, for a parse error, where: a car
// description cut in half used to fail without a word.
TEST_F(XmlDocumentTest, EveryFailureIsLoggedWithFileRowAndColumn) {
  const struct {
    const char* file;
    const char* text;  // null: no file
    const char* log;
  } cases[] = {
      {"missing.xml", nullptr, "XML document missing.xml cannot be read"},
      {"empty.xml", "", "XML document empty.xml is empty"},
      {"broken.xml", "<a>\n  <b></a>", "XML document broken.xml, row 2, column 6: "},
      {"half.xml",
       "<car>\n  <camera distance=\"8\" height=", "XML document half.xml, row 2, column 3: "},
      // Where the parser gives no position: the last element it began.
      {"attribute.xml",
       "<car>\n <physics>\n  <wheels a=\"1\" b=", "XML document attribute.xml, row 3, column 3: "},
      {"blank.xml", "  \n ", "XML document blank.xml, row 1, column 1: "},
  };
  for (const auto& c : cases) {
    if (c.text) {
      TempDir::WriteFile(c.file, c.text);
    }
    log.Clear();
    CPXmlDocument document;
    EXPECT_FALSE(document.LoadFile(c.file)) << c.file;
    EXPECT_TRUE(log.Contains(c.log)) << c.file << ": " << log.Text();
  }
}

// A text cut inside a UTF-8 character: the parser takes the character's
// bytes at once and reads one byte beyond them, past the end of the file; the
// text ends in four NULs so that this stays within the buffer. The parser is
// a system library the sanitizers do not see into, so this checks the outcome:
// a failure with its place in the log, and a whole character still read.
TEST_F(XmlDocumentTest, TextCutInsideACharacterFailsWithALogLine) {
  for (const char* text : {"<?xml><a>\xE5", "<?xml version=\"1.0\"?><a>\xE5", "<a>\xF0",
                           "<a b=\"\xE5", "<a>\xEF\xBB", "\xEF\xBB\xBF<a>\xF4\x8F"}) {
    TempDir::WriteFile("cut.xml", text);
    log.Clear();
    CPXmlDocument document;
    EXPECT_FALSE(document.LoadFile("cut.xml")) << text;
    EXPECT_TRUE(log.Contains("XML document cut.xml, row 1, column ")) << text << log.Text();
  }
  TempDir::WriteFile("whole.xml", "<a t=\"\xE5\xA5\xBD\">\xE5\xA5\xBD</a>");
  CPXmlDocument document;
  ASSERT_TRUE(document.LoadFile("whole.xml"));
  EXPECT_STREQ(document.RootElement()->Attribute("t"), "\xE5\xA5\xBD");
  EXPECT_STREQ(document.RootElement()->GetText(), "\xE5\xA5\xBD");
}

// Numbers in descriptions: the whole attribute, finite and within the range
// of data, or nothing with a line that says where.
TEST_F(XmlDocumentTest, AttributeNumbersAreReadWholeOrRefusedWithALogLine) {
  TempDir::WriteFile("numbers.xml",
                     "<car>\n<wheels a=\"1.5\" b=\" -2 \" c=\"12abc\" d=\"nan\" e=\"inf\""
                     " f=\"1e7\" g=\"\" h=\"4\" i=\"4.5\" j=\"99999999999\"/>\n</car>");
  CPXmlDocument document;
  ASSERT_TRUE(document.LoadFile("numbers.xml"));
  const TiXmlElement* wheels = document.RootElement()->FirstChildElement("wheels");
  const struct {
    const char* name;
    bool read;
    float value;
  } floats[] = {
      {"a", true, 1.5f}, {"b", true, -2}, {"c", false, 7}, {"d", false, 7}, {"e", false, 7},
      {"f", false, 7},   {"g", false, 7}, {"h", true, 4},  {"z", false, 7},
  };
  for (const auto& c : floats) {
    log.Clear();
    float value = 7;
    EXPECT_EQ(ReadXmlFloat(wheels, c.name, value), c.read) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    // Only an attribute that is there and does not read is logged.
    EXPECT_EQ(log.Contains("XML document numbers.xml, row 2, column 1: attribute " +
                           std::string(c.name) + "="),
              !c.read && std::string(c.name) != "z")
        << c.name << ": " << log.Text();
  }
  const struct {
    const char* name;
    bool read;
    int32_t value;
  } ints[] = {{"h", true, 4}, {"b", true, -2}, {"i", false, 7}, {"j", false, 7}, {"c", false, 7}};
  for (const auto& c : ints) {
    int32_t value = 7;
    EXPECT_EQ(ReadXmlInt(wheels, c.name, value), c.read) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  float untouched = 3;
  EXPECT_FALSE(ReadXmlFloat(nullptr, "a", untouched));
  EXPECT_EQ(untouched, 3);
}

TEST_F(XmlDocumentTest, DeepNestingFailsInsteadOfExhaustingTheStack) {
  TempDir::WriteFile("deep.xml", Nested(200000));
  std::string unclosed;
  for (int i = 0; i < 100000; ++i) {
    unclosed += "<a x='/>'>";
  }
  TempDir::WriteFile("unclosed.xml", unclosed);
  TempDir::WriteFile("fine.xml", Nested(200));

  CPXmlDocument document;
  for (const char* name : {"deep.xml", "unclosed.xml"}) {
    log.Clear();
    EXPECT_FALSE(document.LoadFile(name)) << name;
    EXPECT_TRUE(document.Error()) << name;
    EXPECT_TRUE(log.Contains("nested too deep")) << name;
  }
  EXPECT_TRUE(document.LoadFile("fine.xml"));
}

TEST(XmlDepth, FollowsTheParsersReading) {
  const struct {
    const char* text;
    int depth;
  } cases[] = {
      {"<a><b/><c></c></a>", 2},
      {"<?xml version=\"1.0\"?><a/>", 0},
      {"<a x=\"/>\" y='>'><b/></a>", 1},
      {"<!-- <a><b><c> --><a/>", 0},
      {"<a><![CDATA[<b><c>]]></a>", 1},
      {"<!DOCTYPE a><a>", 1},
      {"<1 '<a><b><c>'>", 2},  // not an element: it ends at the first ">"
      {"<a><b></b></a><c><d><e>", 3},
      {"</a></a><a>", 1},
      {"<_x><\xd0\xb4>", 2},
      {"text < more", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeasureXmlDepth(c.text, 1000), c.depth) << c.text;
  }
  EXPECT_LE(MeasureXmlDepth(Nested(100000).c_str(), 10), 11);
}
