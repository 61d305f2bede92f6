// The layout reader: what a good layout gives, a bad header refused with its
// line, and a bad line after it costing one element at most, noted with its
// line.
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
  ASSERT_EQ(layout.notes.size(), 1u);
  EXPECT_EQ(layout.notes[0].line, 15);
  EXPECT_NE(layout.notes[0].text.find("no block keyword"), std::string::npos);
  EXPECT_EQ(layout.elements[4].looks[0].visibility, CPWindowLine::Visibility::kHide);
}

TEST(LayoutFile, LightLineAndEffect) {
  const struct {
    const char* line;
    bool on;
    bool smooth;
    const char* note;  // "" for none
  } cases[] = {
      {"off, 1, 2, 3, 4, 5, 6, smooth", false, true, ""},
      {"OFF, x, y, z, r, g, b, smooth", false, true, ""},
      {"off", false, false, ""},
      {"on, 0, 0, 1, 1, 1, 1", true, false, ""},
      {"on, 0, 0, 1, 1, 1, 1, Smooth", true, false, ""},
      {"on, 0, 0, 1, 1, 1, 1, smooth", true, true, ""},
      // A light whose numbers are bad is off; the screen stays.
      {"on, 0, 0, 1, 1, 1", false, false, "the light is off"},
      {"on, 0, 0, 1, 1, 1, nan, smooth", false, true, "the light is off"},
      {"off,1,2,3,4,5,6,smooth,more", false, true, "more than 8 fields"},
  };
  for (const auto& c : cases) {
    CPLayout layout;
    int line = 0;
    std::string why;
    ASSERT_TRUE(Read(std::string("s\nt.tga,8,8\n") + c.line + "\nwindow\nw 0,0,1,1,0,0,1,1\n",
                     layout, &line, &why))
        << c.line << ": " << why;
    EXPECT_EQ(layout.lightOn, c.on) << c.line;
    EXPECT_EQ(layout.smooth, c.smooth) << c.line;
    EXPECT_EQ(layout.elements.size(), 1u) << c.line;
    if (c.on) {
      EXPECT_EQ(layout.lightDirection.z, 1);
      EXPECT_EQ(layout.lightRed, 1);
    }
    if (*c.note) {
      ASSERT_EQ(layout.notes.size(), 1u) << c.line;
      EXPECT_EQ(layout.notes[0].line, 3);
      EXPECT_NE(layout.notes[0].text.find(c.note), std::string::npos) << layout.notes[0].text;
    } else {
      EXPECT_TRUE(layout.notes.empty()) << c.line;
    }
  }
}

// Without its first three lines or a usable texture size nothing on the
// screen could be placed.
TEST(LayoutFile, BadHeadersNameTheirLine) {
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
      {"s\nt.tga, 256, 20000\noff\n", 2, "texture line"},
      {"s\n, 256, 256\noff\n", 2, "texture line"},
      {"s\nt.tga, 256, 256\n", 3, "light line is missing"},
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
  // A texture line with more fields reads its first three.
  CPLayout layout;
  int line = 0;
  std::string why;
  ASSERT_TRUE(Read("s\nt.tga, 256, 128, 4\noff\n", layout, &line, &why)) << why;
  EXPECT_EQ(layout.textureHeight, 128);
  ASSERT_EQ(layout.notes.size(), 1u);
  EXPECT_EQ(layout.notes[0].line, 2);
}

// Each block is followed by the window "ok", which must survive it: a bad
// line skips its own element at most, and the note names its line.
TEST(LayoutFile, OneBadLineCostsOneElementAtMost) {
  const std::string ok = "window\nok 0,0,1,1,0,0,1,1\n";
  const struct {
    std::string block;
    std::vector<std::string> names;  // the elements read, "ok" last
    int noteLine;
    const char* note;
  } cases[] = {
      // Short lines and text where numbers belong skip the element.
      {"window\nw 1,2,3,4,5,6,7\n", {"ok"}, 5, "\"w\" is skipped: a window line"},
      {"window\nw\n", {"ok"}, 5, "\"w\" is skipped"},
      {"window\nw 1, 2,3,4,5,6,7,8\n", {"ok"}, 5, "\"w\" is skipped"},
      {"window\nw 1,2,3,4,5,6,7,eight\n", {"ok"}, 5, "its field 8 is no number"},
      {"window\nw 1,2,,4,5,6,7,8\n", {"ok"}, 5, "its field 3 is no number"},
      {"window\nw 1,2,3,4,5,6,inf,8\n", {"ok"}, 5, "its field 7 is no number"},
      // A bad look skips the button, whose three lines are still taken.
      {"button\nb 0,0,1,1,0,0,1,1\nb 0,0,1,1\nb 0,0,1,1,0,0,1,1\n", {"ok"}, 6, "is skipped"},
      {"textedit\nplayer\n", {"ok"}, 5, "\"player\" is skipped: a textedit line"},
      {"textedit\nplayer 1,2,small\n", {"ok"}, 5, "is skipped: a textedit line"},
      {"textedit\nplayer 1,y,small,10\n", {"ok"}, 5, "its position is no number"},
      {"textedit\nplayer 1,2,small,ten\n", {"ok"}, 5, "its length is no number"},
      {"text\ntitle small,1\n", {"ok"}, 5, "\"title\" is skipped: a text line"},
      {"text\ntitle small,1,y,key\n", {"ok"}, 5, "its position is no number"},
      {"text\ntitle\n", {"ok"}, 5, "is skipped"},
      // Extra fields are not read; the element stays.
      {"window\nw 1,2,3,4,5,6,7,8,false,9\n", {"w", "ok"}, 5, "more than 9 fields"},
      {"text\ntitle small,1,2,key,more\n", {"title", "ok"}, 5, "more than 4 fields"},
      {"textedit\nplayer 1,2,small,10,Hello, world\n",
       {"player", "ok"},
       5,
       "a text holding a comma is written in double quotes"},
      // Numbers out of range are brought in; the element stays.
      {"window\nw 40000,2,3,4,5,6,7,8\n", {"w", "ok"}, 5, "brought within"},
      {"window\nw 1,2,3,4,250,0,10,8\n", {"w", "ok"}, 5, "leaves the texture"},
      {"textedit\nplayer 1,2,small,16.5\n", {"player", "ok"}, 5, "whole number 16"},
      {"textedit\nplayer 1,2,small,2000\n", {"player", "ok"}, 5, "within 0 to 1024"},
      {"text\ntitle small,1,-90000,key\n", {"title", "ok"}, 5, "brought within"},
      // A line between blocks that is no keyword.
      {"window again\n", {"ok"}, 4, "no block keyword"},
  };
  for (const auto& c : cases) {
    CPLayout layout;
    int line = 0;
    std::string why;
    ASSERT_TRUE(Read(kHeader + c.block + ok, layout, &line, &why)) << c.block << ": " << why;
    std::vector<std::string> names;
    for (const CPLayoutElement& element : layout.elements) {
      names.push_back(element.name);
    }
    EXPECT_EQ(names, c.names) << c.block;
    ASSERT_EQ(layout.notes.size(), 1u) << c.block;
    EXPECT_EQ(layout.notes[0].line, c.noteLine) << c.block;
    EXPECT_NE(layout.notes[0].text.find(c.note), std::string::npos)
        << c.block << " -> " << layout.notes[0].text;
  }

  // A block the file ends inside is skipped; what came before stays.
  for (const char* cut : {"window\n", "button\nb 0,0,1,1,0,0,1,1\nb 0,0,1,1,0,0,1,1\n", "text\n"}) {
    CPLayout layout;
    int line = 0;
    std::string why;
    ASSERT_TRUE(Read(kHeader + ok + cut, layout, &line, &why)) << cut << ": " << why;
    ASSERT_EQ(layout.elements.size(), 1u) << cut;
    ASSERT_EQ(layout.notes.size(), 1u) << cut;
    EXPECT_NE(layout.notes[0].text.find("the file ends inside"), std::string::npos);
  }
}

// What a value out of its range is read as.
TEST(LayoutFile, ValuesAreBroughtIntoTheirRange) {
  CPLayout layout;
  int line = 0;
  std::string why;
  ASSERT_TRUE(Read(std::string(kHeader) + "window\nfar 40000,-40000,-3,50000,0,0,8,8\n"
                                          "window\npast 0,0,8,8,250,-1,10,129\n"
                                          "textedit\nfraction 1,2,small,16.9\n"
                                          "textedit\nnegative 1,2,small,-4\n"
                                          "textedit\nquoted 1,2,small,3,\"Hello, world\"\n"
                                          "text\nkeyless small,90000,2\n",
                   layout, &line, &why))
      << why;
  ASSERT_EQ(layout.elements.size(), 6u);
  const CPWindowLine& far = layout.elements[0].looks[0];
  EXPECT_EQ(far.x, 32768);
  EXPECT_EQ(far.y, -32768);
  EXPECT_EQ(far.w, 0);
  EXPECT_EQ(far.h, 32768);
  // The texture is 256 by 128.
  const CPWindowLine& past = layout.elements[1].looks[0];
  EXPECT_EQ(past.u, 250);
  EXPECT_EQ(past.du, 6);
  EXPECT_EQ(past.v, 0);
  EXPECT_EQ(past.dv, 128);
  EXPECT_EQ(layout.elements[2].maxLength, 16);
  EXPECT_EQ(layout.elements[3].maxLength, 0);
  // In double quotes a comma is text; an initial text longer than the
  // length stays whole.
  EXPECT_EQ(layout.elements[4].text, "Hello, world");
  EXPECT_EQ(layout.elements[4].maxLength, 3);
  // A text without a key shows nothing until a script sets one.
  EXPECT_EQ(layout.elements[5].x, 32768.5f);
  EXPECT_EQ(layout.elements[5].text, "");
  std::vector<int> noted;
  for (const CPLineNote& note : layout.notes) {
    noted.push_back(note.line);
  }
  EXPECT_EQ(noted, (std::vector<int>{5, 7, 9, 11, 15}));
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
