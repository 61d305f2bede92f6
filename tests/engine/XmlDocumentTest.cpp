#include "engine/PXmlDocument.h"

#include <gtest/gtest.h>

#include "engine/PFileReader.h"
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
