// The layout reader: what a good layout gives, and every bad one refused
// with the line that is wrong.
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "ui/PLayoutFile.h"

namespace {

constexpr const char* kHeader =
    "screen_a\n"
    "menu.tga, 256, 128\n"
    "off, 0, 0, 0, 0, 0, 0\n";

bool Read(const std::string& text, CPLayout& layout, int* line, std::string* why) {
  return ReadLayout(text.data(), text.size(), "test.int", layout, line, why);
}

}  // namespace

TEST(LayoutFile, GoodLayout) {
  const std::string text =
      "// the menu\n"
      "screen_a\n"
      "menu.tga, 256, 128\n"
      "off, 0, 0, 0, 0, 0, 0, smooth\n"
      "WINDOW\n"
      "panel 10,20,100,50,0,0,64,32\n"
      "button\n"
      "play 270,200,100,30,0,32,100,30\n"
      "play_over 0,0,110,30,0,64,100,30\n"
      "play_down 0,0,100,30,0,96,100,30,false\n"
      "textedit\n"
      "player 260,300,small,12,Anon Y. Mous\n"
      "text\n"
      "title small,260.5,100,title\n"
      "window again\n"
      "window\n"
      "hidden 0,0,1,1,0,0,1,1,false\n";
  CPLayout layout;
  int line = 0;
  std::string why;
  ASSERT_TRUE(Read(text, layout, &line, &why)) << line << ": " << why;
  EXPECT_EQ(layout.script, "screen_a");
  EXPECT_EQ(layout.texture, "menu.tga");
  EXPECT_EQ(layout.textureWidth, 256);
  EXPECT_EQ(layout.textureHeight, 128);
  EXPECT_FALSE(layout.lightOn);
  EXPECT_TRUE(layout.smooth);
  ASSERT_EQ(layout.elements.size(), 5u);

  const CPLayoutElement& panel = layout.elements[0];
  EXPECT_EQ(panel.kind, CPLayoutElement::Kind::kWindow);
  ASSERT_EQ(panel.looks.size(), 1u);
  EXPECT_EQ(panel.looks[0].name, "panel");
  EXPECT_EQ(panel.looks[0].x, 10);
  EXPECT_EQ(panel.looks[0].dv, 32);
  EXPECT_EQ(panel.looks[0].visibility, CPWindowLine::Visibility::kKeep);

  const CPLayoutElement& play = layout.elements[1];
  EXPECT_EQ(play.kind, CPLayoutElement::Kind::kButton);
  EXPECT_EQ(play.name, "play");
  ASSERT_EQ(play.looks.size(), 3u);
  EXPECT_EQ(play.looks[1].w, 110);
  EXPECT_EQ(play.looks[2].visibility, CPWindowLine::Visibility::kHide);

  // Positions of texts sit half a pixel in; the rest of the line after the
  // name is the fields, blanks and all.
  const CPLayoutElement& player = layout.elements[2];
  EXPECT_EQ(player.kind, CPLayoutElement::Kind::kEditBox);
  EXPECT_EQ(player.name, "player");
  EXPECT_EQ(player.x, 260.5f);
  EXPECT_EQ(player.font, "small");
  EXPECT_EQ(player.maxLength, 12);
  EXPECT_TRUE(player.hasText);
  EXPECT_EQ(player.text, "Anon Y. Mous");

  const CPLayoutElement& title = layout.elements[3];
  EXPECT_EQ(title.kind, CPLayoutElement::Kind::kText);
  EXPECT_EQ(title.x, 261);
  EXPECT_EQ(title.y, 100.5f);
  EXPECT_EQ(title.text, "title");

  // A keyword line with more on it is no keyword: skipped.
  EXPECT_EQ(layout.skippedLines, std::vector<int>{15});
  EXPECT_EQ(layout.elements[4].looks[0].visibility, CPWindowLine::Visibility::kHide);
}

TEST(LayoutFile, LightLineAndEffect) {
  const struct {
    const char* line;
    bool on;
    bool smooth;
  } cases[] = {
      {"off, 1, 2, 3, 4, 5, 6, smooth", false, true},
      {"OFF, x, y, z, r, g, b, smooth", false, true},
      {"off", false, false},
      {"on, 0, 0, 1, 1, 1, 1", true, false},
      {"on, 0, 0, 1, 1, 1, 1, Smooth", true, false},
      {"on, 0, 0, 1, 1, 1, 1, smooth", true, true},
  };
  for (const auto& c : cases) {
    CPLayout layout;
    int line = 0;
    std::string why;
    ASSERT_TRUE(Read(std::string("s\nt.tga,8,8\n") + c.line + "\n", layout, &line, &why))
        << c.line << ": " << why;
    EXPECT_EQ(layout.lightOn, c.on) << c.line;
    EXPECT_EQ(layout.smooth, c.smooth) << c.line;
    if (c.on) {
      EXPECT_EQ(layout.lightDirection.z, 1);
      EXPECT_EQ(layout.lightRed, 1);
    }
  }
}

TEST(LayoutFile, BadLayoutsNameTheirLine) {
  const std::string header = kHeader;
  const struct {
    std::string text;
    int line;
    const char* why;
  } cases[] = {
      {"", 1, "script"},
      {std::string("\xFF\xFEs\0\n\0", 6), 1, "UTF-16"},
      {"s\n", 2, "texture line is missing"},
      {"s\nt.tga, 256\noff\n", 2, "texture line"},
      {"s\nt.tga, 0, 256\noff\n", 2, "texture line"},
      {"s\nt.tga, 256, wide\noff\n", 2, "texture line"},
      {"s\n, 256, 256\noff\n", 2, "texture line"},
      {"s\nt.tga, 256, 256\n", 3, "light line is missing"},
      {"s\nt.tga, 256, 256\non, 0, 0, 1, 1, 1\n", 3, "six numbers"},
      {"s\nt.tga, 256, 256\non, 0, 0, 1, 1, 1, nan\n", 3, "six numbers"},
      {"s\nt.tga, 256, 256\noff,1,2,3,4,5,6,smooth,more\n", 3, "eight"},
      // Short lines and missing numbers.
      {header + "window\n", 5, "ends inside a \"window\""},
      {header + "window\nw 1,2,3,4,5,6,7\n", 5, "window line"},
      {header + "window\nw\n", 5, "window line"},
      {header + "window\nw 1,2,3,4,5,6,7,\n", 5, "window line"},
      {header + "window\nw 1, 2,3,4,5,6,7,8\n", 5, "window line"},
      {header + "window\nw 1,2,3,4,5,6,7,eight\n", 5, "field 8"},
      {header + "window\nw 1,2,,4,5,6,7,8\n", 5, "field 3"},
      {header + "window\nw 1,2,3,4,5,6,7,8,false,9\n", 5, "window line"},
      // Coordinates out of range.
      {header + "window\nw 40000,2,3,4,5,6,7,8\n", 5, "outside"},
      {header + "window\nw 1,2,-3,4,5,6,7,8\n", 5, "negative size"},
      {header + "window\nw 1,2,3,4,250,0,10,8\n", 5, "leaves the texture"},
      {header + "window\nw 1,2,3,4,0,-1,10,8\n", 5, "leaves the texture"},
      {header + "window\nw 1,2,3,4,0,0,10,129\n", 5, "leaves the texture"},
      {header + "window\nw 1,2,3,4,0,0,inf,8\n", 5, "field 7"},
      {header + "button\nb 0,0,1,1,0,0,1,1\nb 0,0,1,1,0,0,1,1\n", 7, "ends inside a \"button\""},
      {header + "button\nb 0,0,1,1,0,0,1,1\nb 0,0,1,1\nb 0,0,1,1,0,0,1,1\n", 6, "window line"},
      {header + "textedit\nplayer\n", 5, "textedit line"},
      {header + "textedit\nplayer 1,2,small\n", 5, "textedit line"},
      {header + "textedit\nplayer 1,2,small,-1\n", 5, "length of 0 to 1024"},
      {header + "textedit\nplayer 1,2,small,2000\n", 5, "length of 0 to 1024"},
      {header + "textedit\nplayer 1,2,small,ten\n", 5, "length of 0 to 1024"},
      {header + "textedit\nplayer 1,2,,10\n", 5, "length of 0 to 1024"},
      {header + "textedit\nplayer 1,2,small,10,a,b\n", 5, "textedit line"},
      {header + "text\ntitle small,1,2\n", 5, "text line"},
      {header + "text\ntitle small,1,y,key\n", 5, "text key"},
      {header + "text\ntitle small,1,2,\n", 5, "text line"},
      {header + "text\ntitle\n", 5, "text line"},
      {header + "window\nok 0,0,1,1,0,0,1,1\n\ntext\n", 8, "ends inside a \"text\""},
  };
  for (const auto& c : cases) {
    CPLayout layout;
    int line = 0;
    std::string why;
    EXPECT_FALSE(Read(c.text, layout, &line, &why)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
    EXPECT_TRUE(layout.elements.empty());
  }
}

TEST(LayoutFile, ElementCountsAreBounded) {
  std::string windows = kHeader;
  for (size_t i = 0; i < CPLayout::kMaxElements; ++i) {
    windows += "window\nw 0,0,1,1,0,0,1,1\n";
  }
  CPLayout layout;
  int line = 0;
  std::string why;
  EXPECT_TRUE(Read(windows, layout, &line, &why)) << why;
  windows += "window\nw 0,0,1,1,0,0,1,1\n";
  EXPECT_FALSE(Read(windows, layout, &line, &why));
  EXPECT_NE(why.find("16384"), std::string::npos);

  std::string texts = kHeader;
  for (size_t i = 0; i <= CPLayout::kMaxTexts; ++i) {
    texts += "text\nt small,0,0,key\n";
  }
  EXPECT_FALSE(Read(texts, layout, &line, &why));
  EXPECT_NE(why.find("4096"), std::string::npos);
}

// The line reader's own refusal of UTF-16 names the layout file too.
TEST(LayoutFile, AUtf16LayoutIsNamedInTheLog) {
  LogCapture log;
  const std::string utf16("\xFF\xFEs\0\n\0", 6);
  CPLayout layout;
  int line = 0;
  std::string why;
  EXPECT_FALSE(
      ReadLayout(utf16.data(), utf16.size(), "Data\\Interface\\menu1024.int", layout, &line, &why));
  EXPECT_TRUE(log.Contains("Data\\Interface\\menu1024.int is UTF-16 text")) << log.Text();
}
