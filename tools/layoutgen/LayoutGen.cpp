// Writes the layout files of the demo's interface screens, one per screen and
// screen width, from one description:
//
//   layoutgen <description> <fonts folder> <string table> <output folder>
//
// The description places everything in a frame of 640 x 480 pixels, which
// each layout centres on its screen (4:3, so 800 x 600 and 1024 x 768 too).
// Labels and centred texts are measured with the fonts' metrics and the
// string table's texts. Statements ("#" starts a comment):
//   widths <width>...                         the screen widths to write
//   screen <name> <script>                    starts a screen and its listener
//   veil                                      a dark veil over the whole screen
//   panel <name> <x> <y> <w> <h>              a translucent panel with a border
//   text <name> <font> <x> <y> <key> [centre [<n>]]
//                                             a text slot; "centre": x is the
//                                             middle of its text, or of n
//                                             characters as wide as "M"
//   button <name> <x> <y> <label key> [left]  a button and its centred label;
//                                             "left": the label starts near
//                                             the button's left edge (for
//                                             texts the game sets, which
//                                             cannot be centred here)
//   edit <name> <font> <x> <y> <length>       an edit box of up to length
//                                             characters, empty at first
//   cursor                                    the mouse pointer
//   icon <name> <art> <x> <y>                 a panel icon (texgen/InterfaceArt.h;
//                                             "<art>_off" its dimmed copy),
//                                             hidden until the game shows it
//   bar <prefix> <count> <x> <y> <art>        a bar's dark back and its
//                                             segments <prefix>1..<count> from
//                                             the left, art "ammunition" or "heat"
//   crosshairs                                the cursors "cursor_<crosshair>"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "statements/StatementReader.h"
#include "texgen/InterfaceArt.h"
#include "ui/PFont.h"

namespace {

namespace art = interface_art;

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kBorder = 2;
constexpr const char* kLabelFont = "menu";
// Where a left-aligned label starts inside its button.
constexpr int kLabelInset = 12;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What measuring a text needs of a font.
struct Font {
  SPFontMetrics metrics;
  float step = 0;  // extra width + spacing / 2: what the pen gives back per character
};

class Measures {
 public:
  bool Load(const std::filesystem::path& fonts, const std::filesystem::path& strings) {
    const std::string list = ReadFile(fonts / "fonts.dat");
    CPTextReader lines(list.data(), list.size(), (fonts / "fonts.dat").string());
    std::string line;
    while (lines.ReadLine(line)) {
      const std::vector<std::string> fields = SplitFields(line, "\t");
      if (fields.size() != 4) {
        std::fprintf(stderr, "layoutgen: fonts.dat: bad line \"%s\"\n", line.c_str());
        return false;
      }
      const float extra = std::stof(fields[1]);
      const int spacing = std::stoi(fields[3]);
      const std::filesystem::path metricsFile = fonts / (fields[0] + ".fnt");
      const std::string text = ReadFile(metricsFile);
      Font& font = m_fonts[fields[0]];
      int bad = 0;
      std::string why;
      if (!ReadFontMetrics(text.data(), text.size(), metricsFile.string(), extra, spacing,
                           font.metrics, &bad, &why)) {
        std::fprintf(stderr, "layoutgen: %s.fnt line %d: %s\n", fields[0].c_str(), bad,
                     why.c_str());
        return false;
      }
      font.step = extra + float(spacing) * 0.5f;
    }
    const std::string table = ReadFile(strings);
    CPTextReader entries(table.data(), table.size(), strings.string());
    while (entries.ReadLine(line)) {
      const std::vector<std::string> fields = SplitFields(line, "~");
      m_strings[fields[0]] = fields.size() > 1 ? fields[1] : std::string();
    }
    return !m_fonts.empty();
  }

  const Font* FindFont(const std::string& name) const {
    const auto found = m_fonts.find(name);
    return found == m_fonts.end() ? nullptr : &found->second;
  }
  // How far the pen moves over the key's text; false for an unknown key.
  bool Width(const Font& font, const std::string& key, float* width) const {
    const auto found = m_strings.find(key);
    if (found == m_strings.end()) {
      return false;
    }
    *width = 0;
    for (const char c : found->second) {
      *width += font.metrics.advances[uint8_t(c)] - font.step;
    }
    return true;
  }

 private:
  std::map<std::string, Font> m_fonts;
  std::map<std::string, std::string> m_strings;
};

// One screen's layout text for one screen width.
class Layout {
 public:
  Layout(const std::string& script, int width)
      : m_width(width),
        m_height(width * 3 / 4),
        m_left((width - kFrameWidth) / 2),
        m_top((m_height - kFrameHeight) / 2) {
    m_text = script + "\n" + art::kTexture + ", " + std::to_string(art::kTextureSize) + ", " +
             std::to_string(art::kTextureSize) + "\noff\n";
  }

  void Window(const std::string& name, int x, int y, int w, int h, const art::Rect& rect) {
    m_text += "window\n";
    WindowLine(name, x, y, w, h, rect);
  }
  void Button(const std::string& name, int x, int y) {
    m_text += "button\n";
    WindowLine(name, FrameX(x), FrameY(y), art::kButtonWidth, art::kButtonHeight,
               art::kButtonNormal);
    WindowLine(name + "_over", 0, 0, art::kButtonWidth, art::kButtonHeight, art::kButtonOver);
    WindowLine(name + "_down", 0, 0, art::kButtonWidth, art::kButtonHeight, art::kButtonPressed);
  }
  void Text(const std::string& name, const std::string& font, int x, int y,
            const std::string& key) {
    m_text += "text\n" + name + " " + font + "," + std::to_string(FrameX(x)) + "," +
              std::to_string(FrameY(y)) + "," + key + "\n";
  }
  void EditBox(const std::string& name, const std::string& font, int x, int y, int length) {
    m_text += "textedit\n" + name + " " + std::to_string(FrameX(x)) + "," +
              std::to_string(FrameY(y)) + "," + font + "," + std::to_string(length) + "\n";
  }
  void Veil() { Window("veil", 0, 0, m_width, m_height, art::kVeil); }
  void Panel(const std::string& name, int x, int y, int w, int h) {
    x = FrameX(x);
    y = FrameY(y);
    Window(name, x, y, w, h, art::kPanelFill);
    Window(name + "_top", x, y, w, kBorder, art::kPanelBorder);
    Window(name + "_bottom", x, y + h - kBorder, w, kBorder, art::kPanelBorder);
    Window(name + "_left", x, y, kBorder, h, art::kPanelBorder);
    Window(name + "_right", x + w - kBorder, y, kBorder, h, art::kPanelBorder);
  }
  void Cursor() { Window("cursor", 0, 0, art::kCursor.du, art::kCursor.dv, art::kCursor); }
  void Icon(const std::string& name, const art::Rect& rect, int x, int y) {
    m_text += "window\n";
    WindowLine(name, FrameX(x), FrameY(y), rect.du, rect.dv, rect, ",false");
  }
  void Bar(const std::string& prefix, int count, int x, int y, const art::Rect& segment) {
    const int step = segment.du + 2;
    Window(prefix + "_back", FrameX(x) - 2, FrameY(y) - 2, count * step + 2, segment.dv + 4,
           art::kBarBack);
    for (int i = 0; i < count; ++i) {
      Window(prefix + std::to_string(i + 1), FrameX(x + i * step), FrameY(y), segment.du,
             segment.dv, segment);
    }
  }
  void Crosshairs() {
    for (size_t i = 0; i < std::size(art::kCrosshairs); ++i) {
      const art::Rect& r = art::kCrosshair[i];
      Window(std::string("cursor_") + art::kCrosshairs[i], 0, 0, r.du, r.dv, r);
    }
  }

  const std::string& Text() const { return m_text; }

 private:
  int FrameX(int x) const { return x + m_left; }
  int FrameY(int y) const { return y + m_top; }
  void WindowLine(const std::string& name, int x, int y, int w, int h, const art::Rect& r,
                  const char* visibility = "") {
    m_text += name + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
              "," + std::to_string(h) + "," + std::to_string(r.u) + "," + std::to_string(r.v) +
              "," + std::to_string(r.du) + "," + std::to_string(r.dv) + visibility + "\n";
  }

  int m_width;
  int m_height;
  int m_left;
  int m_top;
  std::string m_text;
};

struct Screen {
  std::string name;
  std::vector<Layout> layouts;
};

// The texture cell of a panel icon's art name ("<name>" or "<name>_off").
bool FindIcon(const std::string& art, art::Rect* rect) {
  const bool off = art.size() > 4 && art.ends_with("_off");
  const std::string name = off ? art.substr(0, art.size() - 4) : art;
  for (int i = 0; i < art::kPanelIconCount; ++i) {
    if (name == art::kPanelIcons[i].name) {
      *rect = art::IconCell(off ? i + art::kPanelIconCount : i);
      return true;
    }
  }
  return false;
}

bool Fail(const StatementReader& reader, const std::string& what) {
  std::fprintf(stderr, "layoutgen: %s\n", reader.Where(what).c_str());
  return false;
}

// A text slot; "centre [<n>]" after the key centres it on x. Empty, or what
// is wrong.
std::string PlaceText(const std::string& name, const std::string& font, int x, int y,
                      const std::string& key, std::istringstream& words, const Measures& measures,
                      std::vector<Layout>& layouts) {
  const Font* measured = measures.FindFont(font);
  float width = 0;
  if (!measured || !measures.Width(*measured, key, &width)) {
    return "unknown font \"" + font + "\" or text key \"" + key + "\"";
  }
  std::string centre;
  if (words >> centre && centre == "centre") {
    int characters = 0;
    if (words >> characters) {
      width = float(characters) * (measured->metrics.advances['M'] - measured->step);
    }
    x -= int(std::lround(width / 2));
  }
  for (Layout& layout : layouts) {
    layout.Text(name, font, x, y, key);
  }
  return {};
}

// A button and its label, centred or ("left" after the key) near its left
// edge. Empty, or what is wrong.
std::string PlaceButton(const std::string& name, int x, int y, const std::string& key,
                        std::istringstream& words, const Measures& measures,
                        std::vector<Layout>& layouts) {
  const Font* label = measures.FindFont(kLabelFont);
  float width = 0;
  if (!label || !measures.Width(*label, key, &width)) {
    return "unknown label font or text key \"" + key + "\"";
  }
  std::string align;
  if (words >> align && align != "left") {
    return "a button's label is centred or \"left\"";
  }
  const int labelX =
      align == "left" ? x + kLabelInset : x + int(std::lround((art::kButtonWidth - width) / 2));
  const int labelY = y + (art::kButtonHeight - label->metrics.cellHeight) / 2;
  for (Layout& layout : layouts) {
    layout.Button(name, x, y);
    layout.Text(name + "_label", kLabelFont, labelX, labelY, key);
  }
  return {};
}

// One statement of a screen, placed on each of its layouts. Empty, or what
// is wrong.
std::string PlaceStatement(const std::string& word, std::istringstream& words,
                           const Measures& measures, const std::string& line,
                           std::vector<Layout>& layouts) {
  std::string name, font, key;
  int x = 0, y = 0, w = 0, h = 0;
  if (word == "veil") {
    for (Layout& layout : layouts) {
      layout.Veil();
    }
  } else if (word == "cursor") {
    for (Layout& layout : layouts) {
      layout.Cursor();
    }
  } else if (word == "crosshairs") {
    for (Layout& layout : layouts) {
      layout.Crosshairs();
    }
  } else if (word == "icon" && words >> name >> key >> x >> y) {
    art::Rect rect{};
    if (!FindIcon(key, &rect)) {
      return "no icon \"" + key + "\"";
    }
    for (Layout& layout : layouts) {
      layout.Icon(name, rect, x, y);
    }
  } else if (word == "bar" && words >> name >> w >> x >> y >> key && w > 0) {
    if (key != "ammunition" && key != "heat") {
      return "a bar's art is \"ammunition\" or \"heat\"";
    }
    for (Layout& layout : layouts) {
      layout.Bar(name, w, x, y, key == "heat" ? art::kHeatSegment : art::kAmmunitionSegment);
    }
  } else if (word == "panel" && words >> name >> x >> y >> w >> h) {
    for (Layout& layout : layouts) {
      layout.Panel(name, x, y, w, h);
    }
  } else if (word == "text" && words >> name >> font >> x >> y >> key) {
    return PlaceText(name, font, x, y, key, words, measures, layouts);
  } else if (word == "button" && words >> name >> x >> y >> key) {
    return PlaceButton(name, x, y, key, words, measures, layouts);
  } else if (word == "edit" && words >> name >> font >> x >> y >> w && w > 0) {
    if (!measures.FindFont(font)) {
      return "unknown font \"" + font + "\"";
    }
    for (Layout& layout : layouts) {
      layout.EditBox(name, font, x, y, w);
    }
  } else {
    return "cannot read \"" + line + "\"";
  }
  return {};
}

// Every statement of the description; false, with the line named, at the
// first that is wrong.
bool ReadDescription(StatementReader& reader, const Measures& measures, std::vector<int>& widths,
                     std::vector<Screen>& screens) {
  std::string word;
  std::istringstream words;
  while (reader.Next(word, words)) {
    if (word == "widths") {
      for (int width = 0; words >> width;) {
        widths.push_back(width);
      }
      continue;
    }
    if (word == "screen") {
      std::string name, script;
      if (!(words >> name >> script) || widths.empty()) {
        return Fail(reader, "expected \"screen name script\" after \"widths\"");
      }
      screens.push_back({name, {}});
      for (int width : widths) {
        screens.back().layouts.emplace_back(script, width);
      }
      continue;
    }
    if (screens.empty()) {
      return Fail(reader, "\"" + word + "\" outside a screen");
    }
    const std::string error =
        PlaceStatement(word, words, measures, reader.Line(), screens.back().layouts);
    if (!error.empty()) {
      return Fail(reader, error);
    }
  }
  return true;
}

// "<screen><width>.int" for each screen and width.
bool WriteLayouts(const std::filesystem::path& output, const std::vector<int>& widths,
                  const std::vector<Screen>& screens) {
  std::error_code error;
  std::filesystem::create_directories(output, error);
  for (const Screen& screen : screens) {
    for (size_t i = 0; i < widths.size(); ++i) {
      const std::filesystem::path path =
          output / (screen.name + std::to_string(widths[i]) + ".int");
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "// The screen \"" << screen.name << "\" for a screen " << widths[i]
          << " pixels wide, written by layoutgen.\n"
          << screen.layouts[i].Text();
      if (!out) {
        std::fprintf(stderr, "layoutgen: cannot write %s\n", path.string().c_str());
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: layoutgen <description> <fonts folder> <string table> <output folder>\n");
    return 2;
  }
  Measures measures;
  if (!measures.Load(argv[2], argv[3])) {
    std::fprintf(stderr, "layoutgen: no fonts in %s\n", argv[2]);
    return 1;
  }
  StatementReader reader(ReadFile(argv[1]));
  std::vector<int> widths;
  std::vector<Screen> screens;
  if (!ReadDescription(reader, measures, widths, screens)) {
    return 1;
  }
  return WriteLayouts(argv[4], widths, screens) ? 0 : 1;
}
